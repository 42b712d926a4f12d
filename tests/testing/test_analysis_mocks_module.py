"""The analysis mocks as functions (names, signatures, decorators), with the runners, and their references."""
import importlib.util
import inspect
import unittest
from io import BytesIO
from pathlib import Path

import pytest

import ostrel.testing as testing
from ostrel import _testing
from ostrel.core import File
from ostrel.external import GenericAnalysis
from ostrel.external.calvex import CalvexAnalysis
from analysis_support import prepared  # noqa: F401
from leakcheck import assert_no_leak, raising

FILE_METHOD = "(*, as_file: 'bool' = False) -> 'Union[BytesIO, File]'"
BY_EXTENSION = "(extension: 'str' = '{}', *, as_file: 'bool' = False, **kwargs: 'Any') -> 'Union[BytesIO, File]'"
BY_NAME = "(filename: 'str', *, as_file: 'bool' = False, **kwargs: 'Any') -> 'Union[BytesIO, File]'"
FILE_ONLY_BY_NAME = "(filename: 'str', **kwargs: 'Any') -> 'Union[BytesIO, File]'"
STRUX_METHOD = "(as_file: 'bool' = False) -> 'Optional[type_]'"

# factory: (qualified-name prefix of its closures, [(mocked method, signature), ...])
MOCKED_METHODS = {
    "mock_StruxAnalysis": ("mock_StruxAnalysis", [("mocked_get_engineering_report", STRUX_METHOD),
                                                  ("mocked_get_updated_esa_model", STRUX_METHOD),
                                                  ("mocked_get_xml_output_file", STRUX_METHOD)]),
    "mock_DSettlementAnalysis": ("mock_DSettlementAnalysis", [
        ("mocked_get_output_file", BY_EXTENSION.format(".sld")),
        ("mocked_get_sld_file", "(*, as_file: 'bool' = False) -> 'Union[StringIO, File]'")]),
    "mock_DSheetPilingAnalysis": ("mock_DSheetPilingAnalysis", [("mocked_get_output_file", BY_EXTENSION.format(".shd"))]),
    "mock_DStabilityAnalysis": ("mock_DStabilityAnalysis", [
        ("mocked_get_output_file", "(extension: 'str' = '.stix', **kwargs: 'Any') -> 'File'")]),
    "mock_DGeoStabilityAnalysis": ("mock_DGeoStabilityAnalysis", [
        ("mocked_get_output_file", BY_EXTENSION.format(".sto"))]),
    "mock_DFoundationsAnalysis": ("mock_DFoundationsAnalysis", [
        ("mocked_get_output_file", BY_EXTENSION.format(".fod"))]),
    "mock_GRLWeapAnalysis": ("mock_GRLWeapAnalysis", [("mocked_get_output_file", FILE_METHOD)]),
    "mock_KeldaXscAnalysis": ("mock_KeldaXscAnalysis", [("mocked_get_output_file", FILE_METHOD),
                                                        ("mocked_get_kelda_xsc_file", FILE_METHOD)]),
    "mock_RobotAnalysis": ("mock_RobotAnalysis", [("mocked_get_model_file", "() -> 'File'"),
                                                  ("mocked_get_results", "() -> 'dict'")]),
    "mock_AxisVMAnalysis": ("mock_AxisVMAnalysis", [("mocked_get_model_file", FILE_METHOD),
                                                    ("mocked_get_result_file", FILE_METHOD),
                                                    ("mocked_get_results", "() -> 'dict'")]),
    "mock_GenericAnalysis": ("_mock_GenericTypeAnalysis", [("mocked_get_output_file", BY_NAME)]),
    "mock_CalvexAnalysis": ("_mock_GenericTypeAnalysis", [("mocked_get_output_file", BY_NAME)]),
    "mock_DynamoAnalysis": ("_mock_GenericTypeAnalysis", [("mocked_get_output_file", BY_NAME)]),
    **{name: ("_mock_PythonTypeAnalysis", [("mocked_get_output_file", FILE_ONLY_BY_NAME)])
       for name in ("mock_PythonAnalysis", "mock_ETABSAnalysis", "mock_PlaxisAnalysis", "mock_RevitAnalysis",
                    "mock_SAP2000Analysis", "mock_TeklaAnalysis")},
    "mock_Excel": ("mock_Excel", [("mocked_named_cell_result", "(name: 'str') -> 'CellValue'"),
                                  ("mocked_direct_cell_result",
                                   "(sheet_name: 'str', column: 'str', row: 'int') -> 'CellValue'"),
                                  ("mocked_get_filled_template", "() -> 'File'")]),
    "mock_RFEMAnalysis": ("mock_RFEMAnalysis", [
        ("mocked_get_model", "(*args: 'Any', as_file: 'bool' = False, **kwargs: 'Any') -> 'Union[BytesIO, File]'"),
        ("mocked_get_result",
         "(load_case: 'int', *, as_file: 'bool' = False, **kwargs: 'Any') -> 'Union[BytesIO, File]'")]),
}


@pytest.mark.parametrize("factory", MOCKED_METHODS)
def test_closures_are_named_and_declared_as_nested_functions(prepared, factory):
    prefix, methods = MOCKED_METHODS[factory]
    mocked = prepared(factory)
    assert [(m.__name__, str(inspect.signature(m))) for m in mocked] == methods
    for m in mocked:
        assert (m.__qualname__, m.__module__) == (f"{prefix}.<locals>.{m.__name__}", "ostrel.testing")
    decorator = getattr(testing, factory)()
    assert decorator.__qualname__ == f"{prefix}.<locals>.decorator" and decorator.__module__ == "ostrel.testing"
    assert str(inspect.signature(decorator)) == "(func: 'Callable') -> 'Callable'"

    def test_case(self):
        """A test."""

    wrapper = decorator(test_case)
    if factory == "mock_StruxAnalysis":  # handed out bare
        assert (wrapper.__name__, wrapper.__qualname__, wrapper.__doc__) == (
            "wrapper", "mock_StruxAnalysis.<locals>.decorator.<locals>.wrapper", None)
        assert str(inspect.signature(wrapper)) == "(*args: 'Any', **kwargs: 'Any') -> 'Any'"
        assert not hasattr(wrapper, "__wrapped__")
    else:
        assert (wrapper.__name__, wrapper.__doc__, wrapper.__wrapped__) == ("test_case", "A test.", test_case)
    assert decorator(test_case) is not wrapper


def test_default_functions_are_lambdas_of_their_factory(prepared):
    (grlweap,) = prepared("mock_GRLWeapAnalysis")
    default = grlweap.__closure__[1].cell_contents.side_effect
    assert (default.__qualname__, str(inspect.signature(default))) == ("mock_GRLWeapAnalysis.<locals>.<lambda>",
                                                                       "(as_file)")
    for factory, inner in (("mock_PythonAnalysis", "()"), ("mock_GenericAnalysis", "(as_file)"),
                           ("mock_RFEMAnalysis", "(as_file)")):
        table = prepared(factory)[-1].__closure__[1].cell_contents
        outer = table.default_factory
        shared = factory if factory == "mock_RFEMAnalysis" else \
            {"mock_PythonAnalysis": "_mock_PythonTypeAnalysis", "mock_GenericAnalysis": "_mock_GenericTypeAnalysis"}[factory]
        assert outer.__qualname__ == f"{shared}.<locals>.<lambda>" and str(inspect.signature(outer)) == "()"
        side_effect = outer().side_effect
        assert side_effect.__qualname__ == f"{shared}.<locals>.<lambda>.<locals>.<lambda>"
        assert str(inspect.signature(side_effect)) == inner and side_effect is not outer().side_effect


def test_factory_documentation():
    public = [name for name in MOCKED_METHODS]
    for name in public:
        doc = getattr(testing, name).__doc__
        assert "to facilitate easier testing" in doc and "Example::" in doc and "(endlessly)" in doc, name
        assert f"@{name}(" in doc, name
    assert ":param get_xml_output_file: Return value of StruxAnalysis.get_xml_output_file." in \
        testing.mock_StruxAnalysis.__doc__
    assert ":param get_output_file: Return value of CalvexAnalysis.get_output_file." in \
        testing.mock_CalvexAnalysis.__doc__
    assert testing._mock_GenericTypeAnalysis.__doc__ is None and testing._mock_PythonTypeAnalysis.__doc__ is None


def test_wrapper_hands_the_call_to_the_runner_looked_up_at_each_call(monkeypatch):
    received = []

    def runner(func, args, kwargs, *mocked):
        received.append((func, args, kwargs, len(mocked)))
        kwargs["changed"] = True
        return "result"

    decorator = testing.mock_RFEMAnalysis()

    def test_case(*args, **kwargs):
        pass

    wrapper = decorator(test_case)
    monkeypatch.setattr(testing, "_mock_RFEMAnalysis", runner)
    keywords = {"a": 1}
    assert wrapper("case", **keywords) == "result" and wrapper() == "result"
    assert received == [(test_case, ("case",), {"a": 1, "changed": True}, 2), (test_case, (), {"changed": True}, 2)]
    assert keywords == {"a": 1}


# ---- with the runners ---------------------------------------------------------------------------------------------

def structural_case():
    """A test case of an app (made anew: the mocks' sequences are made once per class body)."""

    class StructuralCase(unittest.TestCase):
        results = []

        @testing.mock_CalvexAnalysis(get_output_file={"result.csv": [File.from_data("1,2")]})
        def test_calvex(self):
            analysis = CalvexAnalysis(files=[], executable_key="calvex", output_filenames=["result.csv"])
            analysis.execute(timeout=1)  # sends nothing to a worker
            self.results.append(analysis.get_output_file("result.csv", as_file=True).getvalue())
            self.results.append(type(analysis.get_output_file("other.csv")))

        @testing.mock_GRLWeapAnalysis(get_output_file=BytesIO(b"pile"))
        def test_stand_in(self):
            self.results.append(_testing.analysis_class("GRLWeapAnalysis")().get_output_file().getvalue())

        @testing.mock_StruxAnalysis(get_xml_output_file=[File.from_data("<xml/>")])
        def test_strux(self):
            analysis = _testing.analysis_class("StruxAnalysis")(BytesIO(), BytesIO(), File.from_data(""))
            analysis.execute(timeout=1)
            self.results.append(analysis.get_xml_output_file(as_file=True).getvalue())

    return StructuralCase


def test_runners_put_the_mocked_methods_in_place_while_the_test_runs():
    original = GenericAnalysis.get_output_file
    StructuralCase = structural_case()
    suite = unittest.TestSuite(StructuralCase(name) for name in ("test_calvex", "test_stand_in", "test_strux"))
    outcome = unittest.TestResult()
    suite.run(outcome)
    assert outcome.wasSuccessful(), outcome.errors + outcome.failures
    assert StructuralCase.results == ["1,2", BytesIO, b"pile", "<xml/>"]
    assert GenericAnalysis.get_output_file is original and "get_output_file" not in vars(CalvexAnalysis)
    assert "execute" not in vars(CalvexAnalysis)
    with pytest.raises(RuntimeError, match="mock_GRLWeapAnalysis"):
        _testing.analysis_class("GRLWeapAnalysis")().get_output_file()
    rerun = unittest.TestResult()
    StructuralCase("test_calvex").run(rerun)  # the one file of the sequence is used up
    assert "more often than the amount of items" in str(rerun.errors)


def test_every_runner_patches_its_class():
    for runner_name in ("_mock_DSettlementAnalysis", "_mock_Excel", "_mock_RFEMAnalysis", "_mock_TeklaAnalysis"):
        class_name = runner_name.removeprefix("_mock_")
        cls = _testing.analysis_class(class_name)
        assert cls is _testing.analysis_class(class_name) and cls.__name__ == class_name
        methods = _testing._ANALYSIS_MODULES[class_name][1]
        calls = []
        mocked = [lambda *a, n=n, **k: calls.append((n, a, k)) for n in methods]
        getattr(_testing, runner_name)(lambda: [getattr(cls(), n)(1, key=2) for n in methods], (), {}, *mocked)
        assert calls == [(n, (1,), {"key": 2}) for n in methods]


def test_demonstration_runs():
    path = Path(__file__).parents[2] / "examples" / "testing_analysis_demo.py"
    spec = importlib.util.spec_from_file_location("testing_analysis_demo", path)
    demo = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(demo)
    outcome = unittest.TestResult()
    unittest.defaultTestLoader.loadTestsFromTestCase(demo.TestLargestDeflection).run(outcome)
    assert outcome.wasSuccessful() and outcome.testsRun == 2, outcome.errors + outcome.failures


# ---- references ---------------------------------------------------------------------------------------------------

def test_no_leaks(prepared):
    file = File.from_data("x")

    def every_family():
        for factory, arguments, calls in (
                ("mock_GRLWeapAnalysis", ([file],), [{"as_file": True}, {}]),
                ("mock_StruxAnalysis", (None, [file, BytesIO()], 5), [{"as_file": True}]),
                ("mock_DSettlementAnalysis", ({".sld": file},), [{"as_file": True}, {}]),
                ("mock_GenericAnalysis", ({"a": [file]},), [{"filename": "a"}, {"filename": "b"}]),
                ("mock_PythonAnalysis", ({"a": file},), [{"filename": "a"}]),
                ("mock_Excel", ({"a": [1]}, {("s", "A", 1): 2}), [{"name": "a"}, {"name": "a"}]),
                ("mock_RFEMAnalysis", (None, {1: file}), [{}])):
            for method in prepared(factory, *arguments):
                for kwargs in calls:
                    try:
                        method(**kwargs)
                    except (TypeError, ValueError):
                        pass

    assert_no_leak(every_family, per_round=20)
    (strux_xml,) = prepared("mock_StruxAnalysis", get_xml_output_file=[])[2:]
    assert_no_leak(raising(strux_xml, ValueError))
    # A Mock records its calls: each round uses mocks of its own.
    assert_no_leak(raising(lambda: prepared("mock_CalvexAnalysis", {"a": []})[0]("a"), ValueError))
    assert_no_leak(raising(lambda: prepared("mock_KeldaXscAnalysis", file)[0](), TypeError))
