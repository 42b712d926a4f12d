"""The functions of the five modules as an app's tools see them: Python functions.

pytest collects the tests that the testing module's decorators wrap, `unittest.mock`
specs them, `inspect` lists and describes them, and their generators are Python
generators. The behaviour behind each function stays safe when it is reached from
Python and called with anything, and when an app replaces a function's code,
cells or defaults."""
import inspect
import io
import xml.etree.ElementTree as ET
import subprocess
import sys
import textwrap
import warnings
from pathlib import Path
from unittest import mock

import pytest

import ostrel.testing as testing
from module_functions import describe, functions
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.strux.strux import Model
from subprocess_run import run_python

HERE = Path(__file__).resolve().parent


def test_every_function_is_a_python_function_with_its_declared_signature():
    found = list(functions())
    assert [describe(m, f) for m, f in found if not inspect.isfunction(f)] == []
    # super() reaches a method's class without a closure cell: only captured variables are cells.
    assert [describe(m, f) for m, f in found if "__class__" in f.__code__.co_freevars] == []
    assert [describe(m, f) for m, f in found] == (HERE / "function_signatures.txt").read_text().splitlines()
    assert len(inspect.getmembers(Model, inspect.isfunction)) > 50


# ---- pytest --------------------------------------------------------------------------------------

def decorators():
    """Every decorator of the testing module, as an app's test applies it."""
    names = sorted(n for n, v in vars(testing).items()
                   if n.startswith("mock_") and inspect.isfunction(v) and v.__module__ == "ostrel.testing")
    on_controller = {"mock_ParamsFromFile", "mock_View"}
    assert on_controller < set(names) and "mock_StruxAnalysis" in names
    return [f"{n}(BeamController)" if n in on_controller else f"{n}()" for n in names if n != "mock_params"]


def test_pytest_runs_the_tests_that_the_mocks_decorate(tmp_path):
    lines = ["import unittest", "from ostrel.testing import *", "from sample_app import BeamController", ""]
    plain, case = ["class TestPlain:"], ["class TestCase(unittest.TestCase):"]
    for i, decorator in enumerate(decorators()):
        lines += [f"@{decorator}", f"def test_function_{i}():", "    assert False", ""]
        plain += [f"    @{decorator}", f"    def test_method_{i}(self):", "        assert False", ""]
        case += [f"    @{decorator}", f"    def test_method_{i}(self):", "        assert False", ""]
    (tmp_path / "test_app.py").write_text("\n".join(lines + plain + case) + "\n")
    done = subprocess.run([sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-rN", "test_app.py"],
                          cwd=tmp_path, capture_output=True, text=True, timeout=300,
                          env={**__import__("os").environ, "PYTHONPATH": str(HERE / "testing")})
    count = 3 * len(decorators())
    assert done.returncode == 1, done.stdout + done.stderr
    assert done.stdout.splitlines()[-1].startswith(f"{count} failed in"), done.stdout
    assert "warning" not in done.stdout.lower() and "cannot collect" not in done.stdout


# ---- unittest.mock -------------------------------------------------------------------------------

def test_autospec_checks_calls_and_records_self():
    with mock.patch.object(Model, "generate_xml_input", autospec=True) as patched:
        model = Model()
        model.generate_xml_input(as_file=True)
        patched.assert_called_once_with(model, as_file=True)
        with pytest.raises(TypeError):
            model.generate_xml_input(1, 2, 3, 4, 5)
    spec = mock.create_autospec(Model, instance=True)
    spec.create_node("n", 0.0, 0.0, 0.0)
    spec.create_node.assert_called_once_with("n", 0.0, 0.0, 0.0)
    with pytest.raises(TypeError):
        spec.create_node("a", 0, 0)
    with pytest.raises(TypeError):
        spec.create_node("a", 0, 0, 0, w=1)


# ---- generators ----------------------------------------------------------------------------------

SECTION = ("<SectionConcreteCheckResult><SectionId>{}</SectionId><ExtremeResults><Extreme><Results/></Extreme>"
           "<Extreme><Results/></Extreme></ExtremeResults></SectionConcreteCheckResult>")


def result_file(*ids):
    return io.BytesIO(f"<CheckResults>{''.join(SECTION.format(i) for i in ids)}</CheckResults>".encode())


class TrackedParse:
    """The element tree module as the cross-section reader finds it, with a parse that notes when it is closed."""
    closed = 0

    def __getattr__(self, name):
        return getattr(ET, name)

    def iterparse(self, source, events):
        def parse():
            try:
                yield from ET.iterparse(source, events=events)
            finally:
                TrackedParse.closed += 1
        return parse()


def section_results():
    return kx.XscOutputFileParser(result_file(1, 2, 3)).section_results()


def extreme_results():
    return next(kx.XscOutputFileParser(result_file(7)).section_results())._iter_extreme_results()


GENERATORS = [(section_results, 3), (extreme_results, 2)]


def test_generator_methods_are_generator_functions():
    assert inspect.isgeneratorfunction(kx.XscOutputFileParser.section_results)
    assert inspect.isgeneratorfunction(kx.XscOutputFileParser.SectionResult._iter_extreme_results)
    sections = section_results()
    assert inspect.isgenerator(sections) and inspect.getgeneratorstate(sections) == inspect.GEN_CREATED
    assert sections.send(None).id_ == 1 and inspect.getgeneratorstate(sections) == inspect.GEN_SUSPENDED
    # Suspended at a yield of its own, as a generator function written in Python is.
    assert sections.gi_frame.f_code.co_name == "section_results" and sections.gi_yieldfrom is None


@pytest.mark.parametrize("make, count", GENERATORS)
def test_send_resumes_as_at_a_yield_whose_value_is_unused(make, count):
    items = make()
    first, second = items.send(None), items.send("ignored")
    assert first is not second and inspect.getgeneratorstate(items) == inspect.GEN_SUSPENDED
    assert len([first, second, *items]) == count
    with pytest.raises(StopIteration):
        items.send(1)


@pytest.mark.parametrize("make, count", GENERATORS)
@pytest.mark.parametrize("stop", ["close", "throw"])
def test_throw_and_close_stop_the_reader_as_they_stop_a_generator(make, count, stop, monkeypatch):
    monkeypatch.setattr(kx, "ET", TrackedParse())
    closed, items = TrackedParse.closed, make()
    next(items)
    if stop == "close":
        items.close()
    else:
        with pytest.raises(KeyError, match="thrown"):
            items.throw(KeyError("thrown"))
    assert inspect.getgeneratorstate(items) == inspect.GEN_CLOSED and list(items) == []
    if make is section_results:
        assert TrackedParse.closed == closed + 1  # the parse was closed before the generator was dropped
    assert len(list(make())) == count


# ---- behaviours reached from Python --------------------------------------------------------------

def own_functions():
    """The functions whose code is the modules' own (a decorator may return the test it wraps)."""
    return [f for _, f in functions() if f.__code__.co_filename.endswith(".cpp>")]


COLLECT = f"""
    import os, sys, tempfile
    sys.path.insert(0, {str(HERE)!r})
    from module_functions import functions
    os.chdir(tempfile.mkdtemp())
    FUNCTIONS = [f for _, f in functions() if f.__code__.co_filename.endswith(".cpp>")]
    JUNK = [None, 0, "", (), {{}}, object(), b"x", 1.5, [None], type]

    def attempt(call, *args, **kwargs):
        try:
            call(*args, **kwargs)
        except Exception:
            pass

    def arity(code):
        return (code.co_argcount + code.co_kwonlyargcount + bool(code.co_flags & 4) + bool(code.co_flags & 8)
                + len(code.co_freevars))
"""


def test_behaviours_called_directly_raise_and_never_crash():
    out = run_python(textwrap.dedent(COLLECT) + textwrap.dedent("""
        counted = 0
        for f in FUNCTIONS:
            behaviour, n = f.__code__.co_consts[1], arity(f.__code__)
            for args in ((), (None,) * (n + 1), *((junk,) * n for junk in JUNK)):
                attempt(behaviour, *args)
            try:
                behaviour(*(None,) * n, key=1)
            except TypeError as error:
                assert "keyword" in str(error), error
            counted += 1
        print(counted)
    """))
    assert int(out) == len(own_functions())


def test_replaced_code_cells_and_defaults_raise_and_never_crash():
    out = run_python(textwrap.dedent(COLLECT) + textwrap.dedent("""
        import types
        by_free = {}
        for f in FUNCTIONS:
            by_free.setdefault(len(f.__code__.co_freevars), []).append(f.__code__)
        counted = 0
        for i, f in enumerate(FUNCTIONS):
            code, defaults, kwdefaults = f.__code__, f.__defaults__, f.__kwdefaults__
            others = by_free[len(code.co_freevars)]
            for other in (others[(i + 1) % len(others)], others[(i * 7 + 3) % len(others)]):
                f.__code__ = other
                for junk in JUNK[:4]:
                    attempt(f, *(junk,) * other.co_argcount)
            f.__code__ = code
            for junk_defaults in ((), (object(),), (None,) * 40):
                f.__defaults__ = junk_defaults
                f.__kwdefaults__ = {"unknown": 1}
                attempt(f)
                attempt(f, None)
            f.__defaults__, f.__kwdefaults__ = defaults, kwdefaults
            for cell in f.__closure__ or ():
                try:
                    saved = cell.cell_contents
                except ValueError:
                    continue
                for junk in JUNK:
                    cell.cell_contents = junk
                    attempt(f, *(junk,) * code.co_argcount)
                del cell.cell_contents
                attempt(f, *(None,) * code.co_argcount)
                cell.cell_contents = saved
            counted += 1
        print(counted)
    """))
    assert int(out) == len(own_functions())


# ---- bodies ----------------------------------------------------------------------------------------

def compiled_body(code):
    """What the compiler makes of the body that `code` stands for (a generator's over two lines)."""
    count = (code.co_argcount + code.co_kwonlyargcount + bool(code.co_flags & inspect.CO_VARARGS)
             + bool(code.co_flags & inspect.CO_VARKEYWORDS))
    params = [f"a{i}" for i in range(count)]
    frees = [f"c{i:03}" for i in range(len(code.co_freevars))]
    call = f"0({', '.join(params + frees)})"
    body = f"\n  for item in {call}: yield item" if code.co_flags & inspect.CO_GENERATOR else f" return {call}"
    line = f" def f({', '.join(params)}):{body}\n"
    source = f"def o():\n {' = '.join(frees)} = None\n{line}" if frees else textwrap.dedent(line)
    with warnings.catch_warnings(action="ignore"):
        module = compile(source, "<body>", "exec")
    outer = module if not frees else next(c for c in module.co_consts if inspect.iscode(c))
    return next(c for c in outer.co_consts if inspect.iscode(c))


def located(code):
    """For each instruction, whether it has a line."""
    return [line is not None for line, *_ in code.co_positions()]


def test_bodies_are_what_the_compiler_makes_of_them():
    shapes = set()
    for f in own_functions():
        ours, theirs = f.__code__, compiled_body(f.__code__)
        assert (ours.co_code, ours.co_stacksize, ours.co_exceptiontable) \
            == (theirs.co_code, theirs.co_stacksize, theirs.co_exceptiontable), f.__qualname__
        assert located(ours) == located(theirs), f.__qualname__
        assert {line for line, *_ in ours.co_positions()} <= {ours.co_firstlineno, None}, f.__qualname__
        shapes.add((ours.co_nlocals, len(ours.co_freevars)))
    assert len(shapes) > 30
