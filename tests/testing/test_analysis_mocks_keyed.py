"""Analysis mocks that choose their value by a key: extension, file name, cell or load case."""
from io import BytesIO, StringIO
from unittest import mock

import pytest

import ostrel.testing as testing
from ostrel.core import File
from analysis_support import (FILE_CLASS, NEW_FILE, NEW_STREAM, STREAM_CLASS, Raises, check_calls, exhausted,
                              mismatch, prepared)  # noqa: F401

F1, F2, F3 = File.from_data("first"), File.from_data("second"), File.from_data("third")
STREAM, STREAM_2 = BytesIO(b"one\ntwo\n"), BytesIO(b"other")
TEXT = StringIO("sld")
MOCK_CLASS = "<class 'unittest.mock.Mock'>"
NO_LEN_STREAM = Raises(TypeError, "object of type '_io.BytesIO' has no len()")


def output(owner, count, entry="get_output_file"):
    return Raises(ValueError, exhausted(owner, entry, count))


def each(extensions, kwargs, expected):
    return [((extension,), kwargs, expected) for extension in extensions]


SETTLEMENT, SHEET, STABILITY, GEO, FOUNDATIONS = ("DSettlementAnalysis", "DSheetPilingAnalysis", "DStabilityAnalysis",
                                                  "DGeoStabilityAnalysis", "DFoundationsAnalysis")

# (factory, arguments, index of the mocked method, [(args, kwargs, expected), ...])
EXTENSION_CASES = {
    "settlement defaults": ("mock_DSettlementAnalysis", {}, 0, [
        ((), {}, NEW_STREAM), ((), {"as_file": True}, NEW_FILE), *each((".slo", ".error.log", ".err"), {}, NEW_STREAM),
        ((".txt",), {}, Raises(KeyError, "'.txt'")), (("sld",), {}, Raises(KeyError)),
        ((), {"unknown": 1}, NEW_STREAM)]),
    "settlement sequence for one extension": ("mock_DSettlementAnalysis", {"get_output_file": {".slo": [F1, F2]}}, 0, [
        ((".slo",), {"as_file": True}, F1), ((), {"extension": ".slo", "as_file": True}, F2),
        ((".slo",), {"as_file": True}, output(SETTLEMENT, 2)), ((".slo",), {}, output(SETTLEMENT, 2)),
        ((".sld",), {}, NEW_STREAM)]),
    "settlement single stream": ("mock_DSettlementAnalysis", {"get_output_file": {".sld": STREAM_2}}, 0, [
        ((), {}, STREAM_2), ((), {"as_file": None}, STREAM_2),
        ((), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", STREAM_CLASS, "File")))]),
    "settlement single file": ("mock_DSettlementAnalysis", {"get_output_file": {".err": F1}}, 0, [
        ((".err",), {"as_file": 1}, F1), ((".err",), {}, Raises(TypeError, mismatch("get_output_file", FILE_CLASS, "BytesIO")))]),
    "settlement text is stepped": ("mock_DSettlementAnalysis", {"get_output_file": {".own": "ab"}}, 0, [
        ((".own",), {}, "a"), ((".own",), {}, "b"), ((".own",), {}, output(SETTLEMENT, 2))]),
    "settlement sld default": ("mock_DSettlementAnalysis", {}, 1, [
        ((), {}, NEW_STREAM), ((), {"as_file": True}, NEW_FILE), ((), {"extension": ".sld"}, Raises(TypeError)),
        ((".sld",), {}, Raises(TypeError))]),
    "settlement sld text stream": ("mock_DSettlementAnalysis", {"get_sld_file": TEXT}, 1, [
        ((), {}, TEXT), ((), {}, TEXT),
        ((), {"as_file": True}, Raises(TypeError, mismatch("get_sld_file", "<class '_io.StringIO'>", "File")))]),
    "settlement sld file": ("mock_DSettlementAnalysis", {"get_sld_file": F1}, 1, [
        ((), {"as_file": True}, F1), ((), {}, Raises(TypeError, mismatch("get_sld_file", FILE_CLASS, "StringIO")))]),
    "settlement sld sequence": ("mock_DSettlementAnalysis", {"get_sld_file": [TEXT, F1]}, 1, [
        ((), {}, TEXT), ((), {"as_file": True}, F1), ((), {}, output(SETTLEMENT, 2, "get_sld_file"))]),
    "settlement sld bytes stream is stepped": ("mock_DSettlementAnalysis", {"get_sld_file": BytesIO(b"a\nb")}, 1, [
        ((), {}, b"a\n"), ((), {}, b"b"), ((), {}, NO_LEN_STREAM)]),
    "sheet piling defaults": ("mock_DSheetPilingAnalysis", {"get_output_file": {}}, 0, [
        ((), {}, NEW_STREAM), *each((".shl", ".shs", ".sho", ".error.log", ".err"), {"as_file": True}, NEW_FILE),
        ((".sld",), {}, Raises(KeyError))]),
    "sheet piling replaces one default": ("mock_DSheetPilingAnalysis", {"get_output_file": {".shd": [F1]}}, 0, [
        ((), {"as_file": True}, F1), ((), {}, output(SHEET, 1)), ((".shl",), {}, NEW_STREAM)]),
    "stability default file is shared": ("mock_DStabilityAnalysis", {}, 0, [
        ((".err",), {}, Raises(KeyError)), ((".error.log",), {}, Raises(KeyError))]),
    "stability stream is stepped": ("mock_DStabilityAnalysis", {"get_output_file": {".stix": STREAM}}, 0, [
        ((), {}, b"one\n"), ((), {"as_file": True}, b"two\n"), ((), {}, NO_LEN_STREAM)]),
    "stability files are unchecked": ("mock_DStabilityAnalysis", {"get_output_file": {".stix": [F1, "text"]}}, 0, [
        ((), {}, F1), ((), {"as_file": True}, "text"), ((), {}, output(STABILITY, 2))]),
    "geo stability defaults": ("mock_DGeoStabilityAnalysis", {}, 0, [
        ((), {}, NEW_STREAM), ((".error.log",), {"as_file": True}, NEW_FILE), ((".err",), {}, NEW_STREAM),
        ((".fod",), {}, Raises(KeyError))]),
    "geo stability single stream": ("mock_DGeoStabilityAnalysis", {"get_output_file": {".sto": STREAM_2}}, 0, [
        ((), {}, STREAM_2), ((), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", STREAM_CLASS, "File")))]),
    "geo stability empty list": ("mock_DGeoStabilityAnalysis", {"get_output_file": {".sto": []}}, 0, [
        ((), {}, output(GEO, 0))]),
    "foundations two files": ("mock_DFoundationsAnalysis", {"get_output_file": {".fod": [F1, F2]}}, 0, [
        ((), {"as_file": True}, F1), ((), {"as_file": True}, F2), ((), {"as_file": True}, output(FOUNDATIONS, 2)),
        ((), {}, output(FOUNDATIONS, 2)), ((".fos",), {}, NEW_STREAM), ((".sto",), {}, Raises(KeyError))]),
    "foundations failed check uses the item": ("mock_DFoundationsAnalysis", {"get_output_file": {".fod": [F1, F2]}}, 0, [
        ((), {}, Raises(TypeError, mismatch("get_output_file", FILE_CLASS, "BytesIO"))), ((), {"as_file": True}, F2)]),
    "foundations None is no default": ("mock_DFoundationsAnalysis", {"get_output_file": {".fos": None}}, 0, [
        ((".fos",), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", MOCK_CLASS, "File")))]),
}


@pytest.mark.parametrize("factory, arguments, index, calls", EXTENSION_CASES.values(), ids=EXTENSION_CASES.keys())
def test_extension_keyed_mocks(prepared, factory, arguments, index, calls):
    check_calls(prepared(factory, **arguments)[index], calls)


def test_extension_defaults_share_one_mock(prepared):
    (stability,) = prepared("mock_DStabilityAnalysis")
    assert stability() is stability(".stix", as_file=True) and stability().getvalue_binary() == b""
    settlement, sld = prepared("mock_DSettlementAnalysis", {".own": None})
    table, sld_mock = settlement.__closure__[1].cell_contents, sld.__closure__[1].cell_contents
    assert table[".sld"] is table[".err"] is sld_mock and list(table) == [".sld", ".slo", ".error.log", ".err", ".own"]
    assert settlement(".own") is settlement(".own", as_file=False)  # the Mock's own child, not a default file
    assert type(sld()) is BytesIO and type(sld(as_file=True)) is File


def test_extension_tables_leave_the_supplied_dict_alone_and_refuse_what_has_no_items(prepared):
    supplied = {".slo": [F1]}
    settlement, _ = prepared("mock_DSettlementAnalysis", supplied)
    settlement(".slo", as_file=True)
    assert supplied == {".slo": [F1]}
    for factory in ("mock_DSheetPilingAnalysis", "mock_DStabilityAnalysis", "mock_GenericAnalysis", "mock_Excel",
                    "mock_RFEMAnalysis"):
        with pytest.raises(AttributeError):
            prepared(factory, *([["x"]] if factory != "mock_RFEMAnalysis" else [None, ["x"]]))
    with pytest.raises(ValueError, match="not enough values to unpack"):
        prepared("mock_DGeoStabilityAnalysis", mock.Mock(items=lambda: [(".sto",)]))
    with pytest.raises(AttributeError):
        testing.mock_DFoundationsAnalysis(lambda: None)  # applied without being called


# ---- file-name-keyed ------------------------------------------------------------------------------------------

GENERIC = "GenericAnalysis"

# (factory, arguments, [(args, kwargs, expected), ...])
FILE_NAME_CASES = {
    "generic defaults": ("mock_GenericAnalysis", {}, [
        (("a.txt",), {}, NEW_STREAM), (("a.txt",), {}, NEW_STREAM), (("b.txt",), {"as_file": 1}, NEW_FILE),
        ((), {"filename": "c", "extra": 1}, NEW_STREAM), (("a.txt", True), {}, Raises(TypeError)),
        ((), {}, Raises(TypeError))]),
    "generic two files": ("mock_GenericAnalysis", {"get_output_file": {"data.out": [F1, F2]}}, [
        (("data.out",), {"as_file": True}, F1), (("data.out",), {"as_file": True}, F2),
        (("data.out",), {"as_file": True}, output(GENERIC, 2)), (("data.out",), {}, output(GENERIC, 2)),
        (("info.log",), {"as_file": True}, NEW_FILE)]),
    "calvex names the generic analysis": ("mock_CalvexAnalysis", {"get_output_file": {"out.txt": []}}, [
        (("out.txt",), {}, output(GENERIC, 0))]),
    "dynamo single stream": ("mock_DynamoAnalysis", {"get_output_file": {"data.out": STREAM_2}}, [
        (("data.out",), {}, STREAM_2), (("data.out",), {"as_file": None}, STREAM_2),
        (("data.out",), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", STREAM_CLASS, "File")))]),
    "generic mixed items": ("mock_GenericAnalysis", {"get_output_file": {"x": [F1, STREAM_2, KeyError("k"), F2]}}, [
        (("x",), {}, Raises(TypeError, mismatch("get_output_file", FILE_CLASS, "BytesIO"))), (("x",), {}, STREAM_2),
        (("x",), {}, Raises(KeyError)), (("x",), {"as_file": True}, F2)]),
    "generic None is no default": ("mock_GenericAnalysis", {"get_output_file": {"x": None}}, [
        (("x",), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", MOCK_CLASS, "File")))]),
    "python defaults are files": ("mock_PythonAnalysis", {"get_output_file": {}}, [
        (("a",), {}, NEW_FILE), (("a",), {"as_file": False}, NEW_FILE), (("b",), {"as_file": True}, NEW_FILE),
        (("a", "b"), {}, Raises(TypeError))]),
    "tekla names the generic analysis": ("mock_TeklaAnalysis", {"get_output_file": {"data.out": [F1, F2]}}, [
        (("data.out",), {}, F1), ((), {"filename": "data.out", "as_file": True}, F2),
        (("data.out",), {}, output(GENERIC, 2)), (("info.log",), {}, NEW_FILE)]),
    "etabs items are unchecked": ("mock_ETABSAnalysis", {"get_output_file": {"x": ["text", STREAM_2, F1]}}, [
        (("x",), {"as_file": True}, "text"), (("x",), {}, STREAM_2), (("x",), {}, F1), (("x",), {}, output(GENERIC, 3))]),
    "plaxis stream is stepped": ("mock_PlaxisAnalysis", {"get_output_file": {"x": BytesIO(b"l1\nl2")}}, [
        (("x",), {}, b"l1\n"), (("x",), {}, b"l2"), (("x",), {}, NO_LEN_STREAM)]),
    "revit single file": ("mock_RevitAnalysis", {"get_output_file": {"x": F1}}, [(("x",), {}, F1), (("x",), {}, F1)]),
    "sap2000 exception item": ("mock_SAP2000Analysis", {"get_output_file": {"x": [KeyError("k"), F1]}}, [
        (("x",), {}, Raises(KeyError)), (("x",), {}, F1)]),
}


@pytest.mark.parametrize("factory, arguments, calls", FILE_NAME_CASES.values(), ids=FILE_NAME_CASES.keys())
def test_file_name_keyed_mocks(prepared, factory, arguments, calls):
    (method,) = prepared(factory, **arguments)
    check_calls(method, calls)


def test_file_name_tables_grow_and_none_gives_one_mock(prepared):
    (python,) = prepared("mock_PythonAnalysis", {"x": None})
    assert python("x") is python("x") and isinstance(python("x"), mock.Mock)
    table = python.__closure__[1].cell_contents
    python("new")
    assert list(table) == ["x", "new"]


def test_shared_factory_runner_is_fixed_when_the_factory_is_called(monkeypatch):
    calls = []
    monkeypatch.setattr(testing, "_mock_CalvexAnalysis", lambda *a: calls.append(("first", a[3])) or "ran")
    decorator = testing.mock_CalvexAnalysis()
    monkeypatch.setattr(testing, "_mock_CalvexAnalysis", lambda *a: calls.append(("second",)))

    def test_something(self, *, flag):
        """Its documentation."""

    wrapped = decorator(test_something)
    assert wrapped("case", flag=1) == "ran" and calls[0][0] == "first"
    assert (wrapped.__name__, wrapped.__doc__, wrapped.__wrapped__) == ("test_something", "Its documentation.",
                                                                        test_something)
    monkeypatch.setattr(testing, "_mock_GenericTypeAnalysis", lambda mock_func, get_output_file=None:
                        (mock_func, get_output_file))
    assert testing.mock_CalvexAnalysis({"a": F1}) == (testing._mock_CalvexAnalysis, {"a": F1})


# ---- spreadsheet and load cases -----------------------------------------------------------------------------

EXCEL, RFEM = "Excel", "RFEMAnalysis"

# (factory, arguments, index of the mocked method, [(args, kwargs, expected), ...])
CELL_AND_LOAD_CASES = {
    "excel defaults": ("mock_Excel", {}, 0, [(("any",), {}, None), (("any",), {}, None), ((), {}, Raises(TypeError))]),
    "excel named sequence": ("mock_Excel", {"get_named_cell_result": {"a": [1, 2], "b": 7, "t": "text"}}, 0, [
        (("a",), {}, 1), (("a",), {}, 2), (("a",), {}, Raises(ValueError, exhausted(EXCEL, "get_named_cell_result", 2))),
        (("a",), {}, Raises(ValueError, exhausted(EXCEL, "get_named_cell_result", 2))), (("b",), {}, 7),
        (("missing",), {}, None)]),
    "excel single cell values": ("mock_Excel", {"get_named_cell_result": {"t": True, "z": 0, "e": []}}, 0, [
        (("t",), {}, True), (("t",), {}, True), (("z",), {}, 0),
        (("e",), {}, Raises(ValueError, exhausted(EXCEL, "get_named_cell_result", 0)))]),
    "excel bytes are stepped": ("mock_Excel", {"get_named_cell_result": {"b": b"\x01\x02"}}, 0, [
        (("b",), {}, 1), (("b",), {}, 2)]),
    "excel direct cells": ("mock_Excel", {"get_direct_cell_result": {("Sheet1", "A", 5): [4.5]}}, 1, [
        (("Sheet1", "A", 5), {}, 4.5), ((), {"sheet_name": "Sheet1", "column": "A", "row": 5},
                                        Raises(ValueError, exhausted(EXCEL, "get_direct_cell_result", 1))),
        (("Sheet1", "A", "5"), {}, None)]),
    "excel default template": ("mock_Excel", {}, 2, [((1,), {}, Raises(TypeError))]),
    "excel template files": ("mock_Excel", {"get_filled_template": [F1, F2]}, 2, [
        ((), {}, F1), ((), {}, F2), ((), {}, Raises(ValueError, exhausted(EXCEL, "get_filled_template", 2)))]),
    "excel single template": ("mock_Excel", {"get_filled_template": F1}, 2, [((), {}, F1), ((), {}, F1)]),
    "rfem defaults": ("mock_RFEMAnalysis", {}, 0, [
        ((), {}, NEW_STREAM), ((), {"as_file": True}, NEW_FILE), ((1, 2), {"as_file": 1, "other": 3}, NEW_FILE),
        ((), {"as_file": 0}, NEW_STREAM)]),
    "rfem model streams": ("mock_RFEMAnalysis", {"get_model": [STREAM_2, STREAM]}, 0, [
        ((), {}, STREAM_2), ((), {}, STREAM), ((), {}, Raises(ValueError, exhausted(RFEM, "get_model", 2)))]),
    "rfem load cases": ("mock_RFEMAnalysis", {"get_result": {3: [F1, F2, F3], 5: F1}}, 1, [
        ((3,), {"as_file": True}, F1), ((3,), {"as_file": True, "other": 1}, F2), ((), {"load_case": 3, "as_file": 1}, F3),
        ((3,), {"as_file": True}, Raises(ValueError, exhausted(RFEM, "get_result", 3))),
        ((5,), {"as_file": True}, F1), ((5,), {}, Raises(TypeError, mismatch("get_result", FILE_CLASS, "BytesIO"))),
        ((4,), {}, NEW_STREAM), ((4,), {"as_file": True}, NEW_FILE), (([],), {}, Raises(TypeError))]),
    "rfem None is no default": ("mock_RFEMAnalysis", {"get_result": {1: None}}, 1, [
        ((1,), {"as_file": True}, Raises(TypeError, mismatch("get_result", MOCK_CLASS, "File")))]),
}


@pytest.mark.parametrize("factory, arguments, index, calls", CELL_AND_LOAD_CASES.values(),
                         ids=CELL_AND_LOAD_CASES.keys())
def test_cell_and_load_case_mocks(prepared, factory, arguments, index, calls):
    check_calls(prepared(factory, **arguments)[index], calls)


def test_shared_defaults_of_cells_templates_and_load_cases(prepared):
    named, direct, template = prepared("mock_Excel", {"n": None})
    assert template() is template() and template().getvalue_binary() == b""
    assert named("n") is named("n") and isinstance(named("n"), mock.Mock)
    assert direct("S", "A", 1) is None and list(direct.__closure__[1].cell_contents) == [("S", "A", 1)]
    _, result = prepared("mock_RFEMAnalysis")
    result(1)
    result(2)
    assert list(result.__closure__[1].cell_contents) == [1, 2]


def test_callables_are_called_with_what_each_mock_passes(prepared):
    received = []

    def record(*args):
        received.append(args)
        return F1

    prepared("mock_RFEMAnalysis", record)[0](as_file=1)
    prepared("mock_GenericAnalysis", {"x": record})[0]("x", as_file=1)
    prepared("mock_DSettlementAnalysis", {".sld": record})[0](as_file=1)
    prepared("mock_DStabilityAnalysis", {".stix": record})[0](as_file=True)
    prepared("mock_PythonAnalysis", {"x": record})[0]("x", as_file=True)
    prepared("mock_Excel", None, None, record)[2]()
    assert received == [(1,), (1,), (1,), (), (), ()]
