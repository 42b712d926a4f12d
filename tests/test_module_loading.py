"""Loading protocol of the extension modules, each case in a fresh process."""
import os
import shlex
import shutil
import subprocess
import sys
import sysconfig
import textwrap
from pathlib import Path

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


EMBEDDING_PROGRAM = r"""
#include <Python.h>

/* Runs argv[1] in a first interpreter, finalises it, then argv[2] in a new one. */
int main(int argc, char** argv) {
    if (argc != 3) return 2;
    for (int round = 1; round <= 2; ++round) {
        Py_Initialize();
        if (PyRun_SimpleString(argv[round]) != 0) return 1;
        if (Py_FinalizeEx() != 0) return 1;
    }
    return 0;
}
"""


def embedding_program(directory):
    """Builds EMBEDDING_PROGRAM against this interpreter's library; None without the tools."""
    config = Path(sysconfig.get_config_var("BINDIR")) / f"python{sysconfig.get_python_version()}-config"
    compiler = shutil.which("cc") or shutil.which("gcc")
    if not compiler or not config.exists():
        return None
    flags = subprocess.run([str(config), "--cflags", "--ldflags", "--embed"], capture_output=True, text=True)
    if flags.returncode:
        return None
    source, program = directory / "embed.c", directory / "embed"
    source.write_text(EMBEDDING_PROGRAM)
    # Linked as the interpreter's own executable is, so that extension modules find its symbols.
    linking = shlex.split(sysconfig.get_config_var("LINKFORSHARED") or "")
    built = subprocess.run([compiler, str(source), "-o", str(program), *shlex.split(flags.stdout), *linking,
                            f"-Wl,-rpath,{sysconfig.get_config_var('LIBDIR')}"], capture_output=True, text=True)
    return program if built.returncode == 0 else None


def test_interpreter_made_after_finalisation_is_refused(tmp_path):
    program = embedding_program(tmp_path)
    if program is None:
        pytest.skip("no compiler or embedding flags for this interpreter")
    load = textwrap.dedent("""
        import importlib
        for name in {names}:
            try:
                module = importlib.import_module(name)
            except ImportError as error:
                print(name, error)
            else:
                print(name, ", ".join(sorted(module.__all__)[:2]))
    """)
    # The object module was loaded by the finished interpreter; Calvex was not.
    first = load.format(names=["ostrel.external.strux.object"])
    second = load.format(names=["ostrel.external.strux.object", "ostrel.external.strux.object",
                                "ostrel.external.calvex"])
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path), PYTHONHOME=sys.base_prefix)
    done = subprocess.run([str(program), first, second], capture_output=True, text=True, env=env, timeout=120)
    assert done.returncode == 0, done.stderr
    refused = ("ostrel.external.strux.object Interpreter change detected - this module can only be loaded into "
               "one interpreter per process.")
    assert done.stdout.splitlines() == ["ostrel.external.strux.object ArbitraryProfile, ArbitraryProfileSpan",
                                        refused, refused, "ostrel.external.calvex CalvexAnalysis"]
