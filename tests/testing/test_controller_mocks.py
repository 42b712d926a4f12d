"""mock_ParamsFromFile and mock_View: the controller's module and the test's module, found when the
decorator is made and handed to the runner with the test at each call."""
import inspect
import sys
import textwrap
import unittest
from unittest import mock

import pytest

import ostrel.testing as testing
import sample_app
from sample_app import BeamController
from leakcheck import assert_no_leak
from recording import Recorder
from subprocess_run import run_python

FACTORIES = [("mock_ParamsFromFile", "_mock_ParamsFromFile"), ("mock_View", "_mock_View")]


class DecoratedInAClassBody(unittest.TestCase):
    @testing.mock_ParamsFromFile(BeamController)
    def test_params_from_file(self):
        pass

    @testing.mock_View(BeamController)
    def test_view(self):
        pass


@pytest.mark.parametrize("factory, runner", FACTORIES)
def test_a_decorated_test_method_hands_itself_and_both_modules_to_the_runner(factory, runner):
    name = "test_params_from_file" if factory == "mock_ParamsFromFile" else "test_view"
    case = DecoratedInAClassBody(name)
    wrapper = getattr(DecoratedInAClassBody, name)
    recorder = Recorder()
    with mock.patch.object(testing, runner, recorder):
        assert getattr(case, name)() == "runner result"
    [(func, args, kwargs, controller_module, testing_module)] = recorder.calls
    assert func.__name__ == name and args == (case,) and kwargs == {}
    assert controller_module is sample_app and testing_module is sys.modules[__name__]
    assert (wrapper.__name__, wrapper.__doc__, wrapper.__qualname__) == (
        "wrapper", None, f"{factory}.<locals>.decorator.<locals>.wrapper")
    assert str(inspect.signature(wrapper)) == "(*args: 'Any', **kwargs: 'Any') -> 'Any'"


@pytest.mark.parametrize("factory, runner", FACTORIES)
def test_one_decorator_serves_several_functions_with_one_pair_of_modules(factory, runner):
    decorator = helper_decorate(factory)
    assert decorator.__qualname__ == f"{factory}.<locals>.decorator"
    assert str(inspect.signature(decorator)) == "(func: 'Callable') -> 'Callable'"
    first, second = decorator(len), decorator(func=abs)
    recorder = Recorder()
    keywords = {"a": 1}
    with mock.patch.object(testing, runner, recorder):
        first(1, **keywords)
        second()
    (f1, a1, k1, c1, t1), (f2, a2, k2, c2, t2) = recorder.calls
    assert (f1, a1, k1, f2, a2, k2) == (len, (1,), {"a": 1}, abs, (), {})
    assert k1 is not keywords and c1 is c2 is sample_app and t1 is t2 is sys.modules[__name__]
    assert helper_decorate(factory) is not decorator


def helper_decorate(factory):
    return getattr(testing, factory)(BeamController)


def test_called_in_a_function_the_factory_takes_the_module_of_that_function_s_caller(tmp_path, monkeypatch):
    (tmp_path / "calling_module.py").write_text("def run(function, *args):\n    return function(*args)\n")
    monkeypatch.syspath_prepend(str(tmp_path))
    import calling_module
    decorator = calling_module.run(helper_decorate, "mock_View")
    recorder = Recorder()
    with mock.patch.object(testing, "_mock_View", recorder):
        decorator(print)()
    assert recorder.calls[0][4] is calling_module


CALLING_MODULE = """
import enum, functools

class Key(enum.StrEnum):
    controller = "controller"

def make(factory, path, controller):
    if path == "str-subclass keyword":  # a call that the interpreter binds
        return factory(**{Key.controller: controller})
    if path == "partial":
        return functools.partial(factory, controller)()
    if path == "*args":
        return factory(*[controller])
    return factory(controller)
"""


@pytest.mark.parametrize("path", ["plain", "str-subclass keyword", "partial", "*args", "code replaced by a copy"])
@pytest.mark.parametrize("factory, runner", FACTORIES)
def test_the_module_found_does_not_depend_on_the_path_of_the_call(factory, runner, path, tmp_path, monkeypatch):
    (tmp_path / "calling_helpers.py").write_text(CALLING_MODULE)
    monkeypatch.syspath_prepend(str(tmp_path))
    import calling_helpers
    made = getattr(testing, factory)
    if path == "code replaced by a copy":
        monkeypatch.setattr(made, "__code__", made.__code__.replace())
    decorator = calling_helpers.make(made, path, BeamController)
    recorder = Recorder()
    with mock.patch.object(testing, runner, recorder):
        decorator(print)()
    assert recorder.calls[0][4] is sys.modules[__name__]


def test_factory_refusals():
    class Gone:
        pass
    Gone.__module__ = "no_such_module_anywhere"
    with pytest.raises(KeyError, match="no_such_module_anywhere"):
        testing.mock_View(Gone)
    with pytest.raises(AttributeError):
        testing.mock_ParamsFromFile(5)
    with pytest.raises(TypeError):
        testing.mock_View()
    with pytest.raises(TypeError):
        testing.mock_View(BeamController, BeamController)
    assert testing.mock_View(controller=sample_app.BeamController())


def test_without_a_module_of_the_caller_assertions_fail_and_an_optimised_run_hands_on_none():
    code = textwrap.dedent("""
        import ostrel.testing as testing
        from ostrel.core import OstrelController
        class Controller(OstrelController):
            pass
        testing._mock_View = lambda *args: print(args[4])
        def decorate():
            return testing.mock_View(Controller)
        try:
            exec('decorate()(print)()', {'decorate': decorate})
        except AssertionError as error:
            print('AssertionError', error.args)
    """)
    assert run_python(code).strip() == "AssertionError ()"
    out = run_python(f"""
        import subprocess, sys
        done = subprocess.run([sys.executable, '-O', '-c', {code!r}], capture_output=True, text=True)
        print(done.stdout, done.stderr)
    """)
    assert out.strip() == "None"


def test_no_leaks():
    recorder = Recorder()

    def decorate_and_run():
        helper_decorate("mock_View")(print)(1, key=2)
        recorder.calls.clear()

    with mock.patch.object(testing, "_mock_View", recorder):
        assert_no_leak(decorate_and_run, rounds=4, per_round=60)
