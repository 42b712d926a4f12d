"""Loading protocol of the extension modules, each case in a fresh process."""
import pytest

from subprocess_run import run_python


CALVEX_WORKS = ("f'{loaded.CalvexAnalysis.__bases__[0].__name__} {loaded.CalvexAnalysis().executable_key}'",
                "GenericAnalysis calvex")
STRUX_BINDS = ("getattr(loaded, name) is saved", "True")

# A module that a loading module imports, a name taken from it, the loading module, and what shows that
# the retried load worked (an expression and its printed value).
MISSING_NAMES = [
    ("ostrel.core", "File", "ostrel.external.calvex", CALVEX_WORKS),
    ("ostrel.external", "GenericAnalysis", "ostrel.external.calvex", CALVEX_WORKS),
    ("ostrel.external.strux.object", "Layer", "ostrel.external.strux.strux", STRUX_BINDS),
    ("ostrel.external.strux.object", "GeneralCrossSectionElement", "ostrel.external.strux.strux", STRUX_BINDS),
    ("ostrel.geometry", "Vector", "ostrel.external.strux.strux", STRUX_BINDS),
    ("ostrel.core", "_post_on_addon_endpoint", "ostrel.external.strux.strux", STRUX_BINDS),
]


@pytest.mark.parametrize("package, name, module, probe", MISSING_NAMES)
def test_failed_import_reports_the_name_and_can_be_retried(package, name, module, probe):
    expression, expected = probe
    out = run_python(f"""
        import sys, traceback
        import ostrel.external
        import {package} as source
        name = '{name}'
        saved = getattr(source, name)
        delattr(source, name)
        try:
            import {module}
        except ImportError as error:
            print(error)
            print(traceback.extract_tb(error.__traceback__)[-1].name)
        print('{module}' in sys.modules)
        setattr(source, name, saved)
        import {module} as loaded
        print({expression})
    """)
    assert out.splitlines() == [f"cannot import name {name}", f"init {module}", "False", expected]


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
