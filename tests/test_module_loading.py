"""Loading protocol of the extension modules, each case in a fresh process."""
import pytest

from subprocess_run import run_python


@pytest.mark.parametrize("package, name", [("ostrel.core", "File"), ("ostrel.external", "GenericAnalysis")])
def test_failed_import_reports_the_name_and_can_be_retried(package, name):
    out = run_python(f"""
        import sys, traceback
        import ostrel.external
        import {package} as source
        saved = source.{name}
        del source.{name}
        try:
            import ostrel.external.calvex
        except ImportError as error:
            print(error)
            print(traceback.extract_tb(error.__traceback__)[-1].name)
        print('ostrel.external.calvex' in sys.modules)
        source.{name} = saved
        from ostrel.external.calvex import CalvexAnalysis
        print(CalvexAnalysis.__bases__[0].__name__, CalvexAnalysis().executable_key)
    """)
    assert out.splitlines() == [f"cannot import name {name}", "init ostrel.external.calvex", "False",
                                "GenericAnalysis calvex"]


# Extension modules, their short names and a class of each.
MODULES = [("ostrel.external.calvex", "calvex", "CalvexAnalysis"), ("ostrel.external.strux.strux", "strux", "Model")]


@pytest.mark.parametrize("module, short, cls", MODULES)
def test_second_import_gives_the_same_objects(module, short, cls):
    out = run_python(f"""
        import importlib, sys
        import {module} as first
        cls = first.{cls}
        del sys.modules['{module}']
        import {module} as second
        again = importlib.reload(second)
        print(second is first, again is first, second.{cls} is cls)
    """)
    assert out.split() == ["True", "True", "True"]


@pytest.mark.parametrize("module, short, cls", MODULES)
def test_module_object_is_initialised_once(module, short, cls):
    out = run_python(f"""
        import _imp, importlib.util
        spec = importlib.util.find_spec('{module}')
        first = _imp.create_dynamic(spec)
        second = _imp.create_dynamic(spec)
        print(first is second)
        _imp.exec_dynamic(first)
        try:
            _imp.exec_dynamic(second)
        except RuntimeError as error:
            print(error)
        print(_imp.create_dynamic(spec) is first, first.{cls}.__name__)
    """)
    assert out.splitlines() == [
        "False",
        f"Module '{short}' has already been imported. Re-initialisation is not supported.",
        f"True {cls}",
    ]


@pytest.mark.parametrize("module, short, cls", MODULES)
def test_second_interpreter_is_refused(module, short, cls):
    out = run_python(f"""
        import _testcapi
        import {module}
        _testcapi.run_in_subinterp('''if True:
            try:
                import {module}
            except ImportError as error:
                print(error)
        ''')
    """)
    assert out.strip() == ("Interpreter change detected - this module can only be loaded into one interpreter "
                           "per process.")
