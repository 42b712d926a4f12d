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


def test_second_import_gives_the_same_objects():
    out = run_python("""
        import sys
        import ostrel.external.calvex as first
        cls = first.CalvexAnalysis
        del sys.modules['ostrel.external.calvex']
        import ostrel.external.calvex as second
        print(second is first, second.CalvexAnalysis is cls)
    """)
    assert out.split() == ["True", "True"]


def test_module_object_is_initialised_once():
    out = run_python("""
        import _imp, importlib.util
        spec = importlib.util.find_spec('ostrel.external.calvex')
        first = _imp.create_dynamic(spec)
        second = _imp.create_dynamic(spec)
        print(first is second)
        _imp.exec_dynamic(first)
        try:
            _imp.exec_dynamic(second)
        except RuntimeError as error:
            print(error)
        print(_imp.create_dynamic(spec) is first, first.CalvexAnalysis.__name__)
    """)
    assert out.splitlines() == [
        "False",
        "Module 'calvex' has already been imported. Re-initialisation is not supported.",
        "True CalvexAnalysis",
    ]


def test_second_interpreter_is_refused():
    out = run_python("""
        import _testcapi
        import ostrel.external.calvex
        _testcapi.run_in_subinterp('''if True:
            try:
                import ostrel.external.calvex
            except ImportError as error:
                print(error)
        ''')
    """)
    assert out.strip() == ("Interpreter change detected - this module can only be loaded into one interpreter "
                           "per process.")


@pytest.mark.parametrize("module, name", [("ostrel.external.strux.object", "object"),
                                          ("ostrel.external.calvex", "calvex")])
def test_exec_on_a_foreign_module_object_is_refused(module, name):
    # A module object that the create step did not make carries no definition.
    out = run_python(f"""
        import ctypes, types, importlib
        loaded = importlib.import_module('{module}')
        library = ctypes.PyDLL(loaded.__file__)
        init = getattr(library, 'PyInit_{name}')
        init.restype = ctypes.c_void_p  # a static definition, not an object to own
        definition = init()
        execute = ctypes.pythonapi.PyModule_ExecDef
        execute.argtypes = [ctypes.py_object, ctypes.c_void_p]
        stranger = types.ModuleType('{module}')
        try:
            execute(stranger, definition)
        except RuntimeError as error:
            print(error)
        print(sorted(vars(stranger)))
    """)
    assert out.splitlines() == [
        f"Module '{name}' has already been imported. Re-initialisation is not supported.",
        "['__doc__', '__loader__', '__name__', '__package__', '__spec__']",
    ]
