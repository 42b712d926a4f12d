"""The Calvex script analysis module."""
import inspect
from io import BytesIO
from unittest import mock

import pytest

import ostrel.external as external
from ostrel.core import File
from ostrel.external import GenericAnalysis
from ostrel.external import calvex
from ostrel.external.calvex import CalvexAnalysis
from leakcheck import assert_no_leak, raising


@pytest.fixture
def base_calls():
    """Records the calls of the generic analysis's constructor."""
    calls = []

    def record(self, *args, **kwargs):
        calls.append((self, args, list(kwargs.items())))

    with mock.patch.object(GenericAnalysis, "__init__", record):
        yield calls


def test_module_namespace_in_loading_order():
    names = [n for n in vars(calvex) if n not in
             ("__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__builtins__")]
    assert names == ["BytesIO", "List", "Tuple", "Union", "Optional", "GenericAnalysis", "File", "__all__",
                     "CalvexAnalysis"]
    assert calvex.__all__ == ["CalvexAnalysis"]
    assert calvex.__doc__ is None
    assert calvex.BytesIO is BytesIO and calvex.File is File and calvex.GenericAnalysis is GenericAnalysis
    assert not [v for v in vars(calvex).values() if callable(v) and not isinstance(v, type)
                and getattr(v, "__module__", None) == "ostrel.external.calvex"]


def test_class_declaration():
    assert CalvexAnalysis.__bases__ == (GenericAnalysis,)
    assert type(CalvexAnalysis) is type(GenericAnalysis)
    assert (CalvexAnalysis.__module__, CalvexAnalysis.__qualname__) == ("ostrel.external.calvex", "CalvexAnalysis")
    assert CalvexAnalysis._integration == "calvex" and "_integration" in vars(CalvexAnalysis)
    assert [n for n in vars(CalvexAnalysis) if not n.startswith("__") or n == "__init__"] == ["_integration", "__init__"]
    doc = CalvexAnalysis.__doc__
    for phrase in ("execute(timeout=", "get_output_file(", "ostrel.errors.ExecutionError", "executable_key",
                   "output_filenames"):
        assert phrase in doc


def test_constructor_declaration():
    init = CalvexAnalysis.__init__
    assert str(inspect.signature(init)) == (
        "(self, files: 'Optional[List[Tuple[str, Union[BytesIO, File]]]]' = None, "
        "executable_key: 'str' = 'calvex', output_filenames: 'List[str]' = None)")
    assert init.__defaults__ == (None, "calvex", None) and init.__kwdefaults__ is None
    assert init.__annotations__ == {"files": "Optional[List[Tuple[str, Union[BytesIO, File]]]]",
                                    "executable_key": "str", "output_filenames": "List[str]"}
    assert (init.__name__, init.__qualname__, init.__module__) == (
        "__init__", "CalvexAnalysis.__init__", "ostrel.external.calvex")
    for parameter in ("files", "executable_key", "output_filenames"):
        assert f":param {parameter}:" in init.__doc__


@pytest.mark.parametrize("args, kwargs, expected", [
    ((), {}, [None, "calvex", None]),
    (("f", "k", "o"), {}, ["f", "k", "o"]),
    ((), {"output_filenames": "o", "files": "f"}, ["f", "calvex", "o"]),
    (("f",), {"executable_key": "k"}, ["f", "k", None]),
])
def test_base_receives_three_keywords_as_given(base_calls, args, kwargs, expected):
    analysis = CalvexAnalysis(*args, **kwargs)
    [(self, positional, keywords)] = base_calls
    assert self is analysis and positional == ()
    assert keywords == list(zip(["files", "executable_key", "output_filenames"], expected))


def test_values_reach_the_base_unchanged(base_calls):
    files = [("a.txt", BytesIO(b"a"))]
    names = ["out.txt"]
    CalvexAnalysis(files, "key", names)
    [(_, _, keywords)] = base_calls
    assert keywords[0][1] is files and keywords[2][1] is names


def test_subclass_reaches_the_base_through_this_constructor(base_calls):
    class Scripted(CalvexAnalysis):
        def __init__(self):
            super().__init__(files=[], output_filenames=["x"])

    analysis = Scripted()
    assert base_calls == [(analysis, (), [("files", []), ("executable_key", "calvex"), ("output_filenames", ["x"])])]


def test_base_errors_propagate_unchanged():
    error = ValueError("from the base")
    with mock.patch.object(GenericAnalysis, "__init__", side_effect=error):
        with pytest.raises(ValueError) as raised:
            CalvexAnalysis()
    assert raised.value is error


class PythonTwin:
    def __init__(self, files=None, executable_key="calvex", output_filenames=None):
        pass


PythonTwin.__init__.__qualname__ = "CalvexAnalysis.__init__"


@pytest.mark.parametrize("args, kwargs", [
    ((1, 2, 3, 4), {}),
    ((1,), {"files": 2}),
    ((), {"file": 1}),
    ((1, 2, 3), {"output_filenames": 4}),
])
def test_argument_errors_are_those_of_a_python_function(args, kwargs):
    with pytest.raises(TypeError) as ours:
        CalvexAnalysis(*args, **kwargs)
    with pytest.raises(TypeError) as theirs:
        PythonTwin(*args, **kwargs)
    assert str(ours.value) == str(theirs.value)


def test_the_analysis_keeps_what_the_base_makes_of_the_values():
    files = [("input.cvx", BytesIO(b"x = 1"))]
    analysis = CalvexAnalysis(files=files, output_filenames=["result.csv"])
    assert analysis.executable_key == "calvex" and analysis.files == files
    assert analysis.output_filenames == ["result.csv"]
    assert isinstance(analysis, external.GenericAnalysis)


def test_construction_does_not_leak():
    assert_no_leak(lambda: CalvexAnalysis(files=[], output_filenames=["a"]))
    assert_no_leak(raising(lambda: CalvexAnalysis(1, 2, 3, 4), TypeError))
