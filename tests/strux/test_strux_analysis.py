"""The structural analysis: its enumerations, declarations, job body, worker errors and results."""
import base64
import inspect
import json
from io import BufferedReader, BytesIO, StringIO
from unittest import mock

import pytest

from ostrel.core import File
from ostrel.errors import ExecutionError
from ostrel.external import _worker
from ostrel.external.external_program import ExternalProgram
from ostrel.external.strux import strux
from ostrel.external.strux.strux import CalcSetting, OutputFileParser, ResultType, StruxAnalysis
from leakcheck import assert_no_leak, raising

NS = OutputFileParser._NS["strux"]
INPUT = f'<project xmlns:s="{NS}"><s:def uri="model.def"/><node/></project>'.encode()


def files(input_xml=INPUT):
    return dict(input_file=BytesIO(input_xml), xml_def_file=BytesIO(b"DEF"), strux_model=BytesIO(b"ESA"))


def job_body(analysis):
    w = StringIO()
    analysis._write_job_content(w)
    return w.getvalue()


# ---- declarations -------------------------------------------------------------------------------

def test_module_classes_in_order():
    own = [n for n, v in vars(strux).items() if isinstance(v, type) and v.__module__ == strux.__name__]
    assert [n for n in own if n != "Model"] == ["CalcSetting", "ResultType", "StruxAnalysis", "OutputFileParser"]
    assert list(vars(strux))[-1] == "__test__"


def test_enumerations():
    assert [(m.name, m.value) for m in CalcSetting] == [(n, n) for n in (
        "NONE", "NOC", "LIN", "NEL", "EIG", "STB", "INF", "MOB", "TDA", "SLN", "PHA", "NPH", "CSS", "NST", "TID")]
    assert [(m.name, m.value) for m in ResultType] == [
        ("NONE", "XML"), ("MODEL", "MODEL"), ("ENGINEERING_REPORT", "ENGINEERING_REPORT")]
    assert CalcSetting("LIN") is CalcSetting.LIN and ResultType("XML") is ResultType.NONE
    with pytest.raises(ValueError):
        ResultType("NONE")
    assert CalcSetting.__annotations__ == {m.name: "'CalcSetting'" for m in CalcSetting}
    assert ResultType.__annotations__ == {m.name: "'ResultType'" for m in ResultType}
    assert CalcSetting.__bases__ == ResultType.__bases__ == (strux.Enum,)
    assert CalcSetting.__doc__.strip().startswith("Enumeration of calculation settings:")
    assert ResultType.__doc__.strip().startswith("Enumeration of result types:")
    assert (CalcSetting.__module__, CalcSetting.__qualname__) == (strux.__name__, "CalcSetting")
    assert [n for n in vars(CalcSetting) if not n.startswith("_")] == [m.name for m in CalcSetting]


def test_analysis_declaration():
    assert StruxAnalysis.__bases__ == (ExternalProgram,)
    assert vars(StruxAnalysis)["_multipart_job_content"] is True
    assert [n for n in vars(StruxAnalysis) if not n.startswith("__") or n == "__init__"] == [
        "_multipart_job_content", "__init__", "_handle_execution_error", "get_xml_def_name", "_write_job_content",
        "get_xml_output_file", "get_updated_esa_model", "get_engineering_report"]
    init = StruxAnalysis.__init__
    assert str(inspect.signature(init)) == (
        "(self, input_file: 'Union[BytesIO, File]', xml_def_file: 'Union[BytesIO, File]', "
        "strux_model: 'Union[BytesIO, File]', calculation_setting: 'CalcSetting' = <CalcSetting.LIN: 'LIN'>, "
        "xml_doc_name: 'str' = 'output', *, result_type: 'ResultType' = <ResultType.MODEL: 'MODEL'>, "
        "output_document: 'str' = '')")
    assert init.__defaults__[0] is CalcSetting.LIN and init.__kwdefaults__["result_type"] is ResultType.MODEL
    assert "return" not in init.__annotations__ and len(init.__annotations__) == 7
    assert isinstance(vars(StruxAnalysis)["get_xml_def_name"], staticmethod)
    assert StruxAnalysis.get_xml_def_name.__annotations__ == {"input_file": "BinaryIO", "return": "str"}
    assert StruxAnalysis._handle_execution_error.__annotations__ == {"message": "str", "return": "None"}
    assert StruxAnalysis._write_job_content.__annotations__ == {"w": "TextIO", "return": "None"}
    for name in ("get_xml_output_file", "get_updated_esa_model", "get_engineering_report"):
        getter = getattr(StruxAnalysis, name)
        assert str(inspect.signature(getter)) == "(self, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'"
        assert getter.__doc__ and getter.__qualname__ == f"StruxAnalysis.{name}"
    for phrase in ("execute", "get_xml_output_file", "get_updated_esa_model", "get_engineering_report",
                   "ResultType.MODEL", "ResultType.ENGINEERING_REPORT", "output_document", "ExecutionError"):
        assert phrase in StruxAnalysis.__doc__


@pytest.mark.parametrize("args, kwargs", [
    ((1, 2), {}),
    ((1, 2, 3, CalcSetting.LIN, "out", ResultType.NONE), {}),
    ((1, 2, 3), {"unknown": 1}),
])
def test_constructor_binding_errors(args, kwargs):
    with pytest.raises(TypeError):
        StruxAnalysis(*args, **kwargs)


def test_output_parser_declaration():
    assert OutputFileParser.__bases__ == (object,)
    assert list(OutputFileParser._NS) == ["strux"]
    assert [n for n in vars(OutputFileParser) if not n.startswith("__")] == [
        "_NS", "get_result", "_get_table_element", "_result_element_to_dict", "_tag_without_ns"]
    members = vars(OutputFileParser)
    assert [type(members[n]) for n in ("get_result", "_get_table_element", "_result_element_to_dict",
                                       "_tag_without_ns")] == [classmethod] * 3 + [staticmethod]
    assert str(inspect.signature(OutputFileParser.get_result)) == (
        "(file: 'BinaryIO', table_name: 'str', *, parent: 'str' = None) -> 'Dict[str, dict]'")
    assert str(inspect.signature(OutputFileParser._get_table_element)) == (
        "(file: 'BinaryIO', table_name: 'str', parent: 'str' = None) -> 'ET.Element'")
    assert str(inspect.signature(OutputFileParser._result_element_to_dict)) == (
        "(element: 'ET.Element') -> 'Dict[str, list]'")
    assert str(inspect.signature(OutputFileParser._tag_without_ns)) == "(elem: 'ET.Element') -> 'str'"
    assert OutputFileParser._tag_without_ns.__doc__ is None
    assert [(members[n].__name__, members[n].__qualname__) for n in ("get_result", "_tag_without_ns")] == [
        ("get_result", "OutputFileParser.get_result"), ("_tag_without_ns", "OutputFileParser._tag_without_ns")]
    assert members["get_result"].__doc__ == OutputFileParser.get_result.__doc__
    for name in ("get_result", "_get_table_element", "_result_element_to_dict"):
        assert getattr(OutputFileParser, name).__doc__
        assert getattr(OutputFileParser, name).__qualname__ == f"OutputFileParser.{name}"
    assert "get_result" in OutputFileParser.__doc__ and "open_binary()" in OutputFileParser.__doc__
    with pytest.raises(TypeError):
        OutputFileParser.get_result(BytesIO(), "T", "parent")


# ---- constructor --------------------------------------------------------------------------------

def test_constructor_calls_the_base_and_stores_the_settings():
    calls = []
    with mock.patch.object(ExternalProgram, "__init__", lambda self, *a, **k: calls.append((a, k))):
        f = files()
        analysis = StruxAnalysis(f["input_file"], f["xml_def_file"], f["strux_model"], CalcSetting.EIG, "doc",
                                 result_type=ResultType.ENGINEERING_REPORT, output_document="report1")
    assert calls == [(("strux",), {"version": 2})]
    assert (analysis.input_file, analysis.xml_def_file, analysis.strux_model) == (
        f["input_file"], f["xml_def_file"], f["strux_model"])
    assert (analysis.calculation_setting, analysis.xml_doc_name, analysis._result_type,
            analysis._output_document) == (CalcSetting.EIG, "doc", ResultType.ENGINEERING_REPORT, "report1")


@pytest.mark.parametrize("output_document", ["", None])
def test_engineering_report_needs_a_document(output_document):
    with mock.patch.object(ExternalProgram, "__init__", autospec=True) as base:
        with pytest.raises(ValueError, match=r"^Engineering Report is selected as result type, but no output "
                                             r"document is specified\.$"):
            StruxAnalysis(**files(), result_type=ResultType.ENGINEERING_REPORT, output_document=output_document)
    assert base.called


# ---- worker errors ------------------------------------------------------------------------------

ERRORS = {
    1: "Error running STRUX analysis, unable to initialize MFC",
    2: "Error running STRUX analysis",
    3: "Error running STRUX analysis",
    4: "Error running STRUX analysis, cannot open project file",
    5: "Error running STRUX analysis, cannot perform calculation with current settings and input",
    7: "Error running STRUX analysis, cannot update the project file with the given input XML file",
    8: "Error running STRUX analysis, cannot generate exports",
    9: "Error running STRUX analysis, cannot create output XML file",
}


@pytest.mark.parametrize("status, text", ERRORS.items())
def test_listed_worker_messages_raise_their_error(status, text):
    analysis = StruxAnalysis(**files())
    with pytest.raises(ExecutionError) as caught:
        analysis._handle_execution_error(f"Strux execution error: exit status {status}")
    assert caught.value.args == (text,)


@pytest.mark.parametrize("message", [
    "Strux execution error: exit status 10", "Strux execution error: exit status 6",
    "Strux execution error: exit status 1 ", "strux execution error: exit status 1", "", b"x", None, "\ud800",
])
def test_other_worker_messages_are_left_to_the_base(message):
    assert StruxAnalysis(**files())._handle_execution_error(message) is None


# ---- definition file name ------------------------------------------------------------------------

@pytest.mark.parametrize("xml, name", [
    (INPUT, "model.def"),
    (f'<a xmlns="{NS}"><def uri="first.def"/><b><def uri="second.def"/></b></a>'.encode(), "second.def"),
    (f'<a xmlns="{NS}"><def uri="first.def"/><def/></a>'.encode(), ""),
    (f'<a xmlns="{NS}"><def uri="outer.def"><def uri="inner.def"/></def></a>'.encode(), "outer.def"),
    (b'<a><def uri="other.def"/></a>', ""),
    (f'<a xmlns:o="urn:other"><o:def uri="x.def"/></a>'.encode(), ""),
    (f'<a xmlns:s="{NS}" uri="no"><s:def uri="q&quot;&#233;\\.def"/></a>'.encode(), 'q"\u00e9\\.def'),
])
def test_definition_name(xml, name):
    stream = BytesIO(b"  " + xml)
    stream.read()
    assert StruxAnalysis.get_xml_def_name(stream) == name
    assert stream.tell() == len(xml) + 2


def test_definition_name_of_a_malformed_input_raises_the_parser_error():
    stream = BytesIO(b"<a><b></a>")
    with pytest.raises(strux.ET.ParseError, match="mismatched tag: line 1, column 8"):
        StruxAnalysis.get_xml_def_name(stream)


# ---- job body ------------------------------------------------------------------------------------

def b64(data):
    return base64.b64encode(data).decode()


def expected_body(def_name_json='"model.def"', setting="LIN", doc="output", result="MODEL", extension="esa",
                  document=""):
    return ('"files": [{"filename": "strux_input.xml", "type": "xml", "body": "' + b64(INPUT) + '"}, '
            '{"filename": ' + def_name_json + ', "type": "def", "body": "' + b64(b"DEF") + '"}, '
            '{"filename": "strux_model.esa", "type": "esa", "body": "' + b64(b"ESA") + '"}], '
            f'"calculation_setting": "{setting}", "xml_doc_name": {json.dumps(doc)}, "result_type": "{result}", '
            f'"result_extension": "{extension}", "output_document": {json.dumps(document)}')


@pytest.mark.parametrize("kwargs, expected", [
    ({}, {}),
    ({"result_type": ResultType.NONE}, {"result": "XML", "extension": "xml"}),
    ({"result_type": ResultType.ENGINEERING_REPORT, "output_document": "Rapport \u00e9"},
     {"result": "ENGINEERING_REPORT", "extension": "pdf", "document": "Rapport \u00e9"}),
    ({"calculation_setting": CalcSetting.NEL, "xml_doc_name": 'out"put'}, {"setting": "NEL", "doc": 'out"put'}),
])
def test_job_body(kwargs, expected):
    body = job_body(StruxAnalysis(**files(), **kwargs))
    assert body == expected_body(**expected)
    assert json.loads("{" + body + "}")["files"][1]["filename"] == "model.def"


@pytest.mark.parametrize("name", ['a"b.def', 'back\\slash.def', 'x", "type": "esa', "caf\u00e9.def", ""])
def test_definition_name_is_written_as_a_json_text(name):
    escaped = name.replace("&", "&amp;").replace('"', "&quot;")
    xml = f'<project xmlns:s="{NS}"><s:def uri="{escaped}"/></project>'.encode()
    body = job_body(StruxAnalysis(**files(xml)))
    job = json.loads("{" + body + "}")
    assert [f["filename"] for f in job["files"]] == ["strux_input.xml", name, "strux_model.esa"]
    assert [f["type"] for f in job["files"]] == ["xml", "def", "esa"]
    assert '{"filename": ' + json.dumps(name) + ', "type": "def", "body": "' in body


def test_files_reach_the_writer_as_handed_over_and_stay_open():
    f = files()
    f["input_file"].seek(3)
    seen = []
    write = ExternalProgram._write_file_content_to_file

    def record(self, w, stream, base64_encoding=False):
        seen.append((stream, stream.tell(), base64_encoding))
        return write(self, w, stream, base64_encoding=base64_encoding)

    with mock.patch.object(ExternalProgram, "_write_file_content_to_file", record):
        job_body(StruxAnalysis(**f))
    assert seen == [(f["input_file"], 3, True), (f["xml_def_file"], 0, True), (f["strux_model"], 0, True)]
    assert not any(s.closed for s in f.values())


class TrackedFile(File):
    """A File whose opened streams (buffered readers, not BytesIO) are recorded."""
    opened = []

    def open_binary(self):
        stream = BufferedReader(super().open_binary())
        TrackedFile.opened.append(stream)
        return stream


@pytest.fixture
def tracked():
    TrackedFile.opened = []
    return TrackedFile.opened


def test_streams_opened_from_files_are_closed(tracked):
    analysis = StruxAnalysis(TrackedFile.from_data(INPUT), BytesIO(b"DEF"), TrackedFile.from_data(b"ESA"))
    assert job_body(analysis) == expected_body()
    assert len(tracked) == 2 and all(s.closed for s in tracked)
    assert not analysis.xml_def_file.closed


def test_a_file_that_hands_out_a_bytesio_keeps_it_open():
    shared = BytesIO(b"DEF")

    class SharedStream(File):
        def open_binary(self):
            shared.seek(0)
            return shared

    for _ in range(2):
        assert job_body(StruxAnalysis(BytesIO(INPUT), SharedStream.from_data(b""), BytesIO(b"ESA"))) == expected_body()
    assert not shared.closed


@pytest.mark.parametrize("bad", [0, 1, 2])
def test_unsupported_file_kind_closes_what_was_opened(tracked, bad):
    args = [TrackedFile.from_data(INPUT), TrackedFile.from_data(b"DEF"), TrackedFile.from_data(b"ESA")]
    args[bad] = "not a file"
    w = StringIO()
    with pytest.raises(NotImplementedError) as caught:
        StruxAnalysis(*args)._write_job_content(w)
    assert caught.value.args == () and w.getvalue() == ""
    assert len(tracked) == bad and all(s.closed for s in tracked)


def test_failures_while_writing_close_the_streams(tracked):
    bad_input = StruxAnalysis(TrackedFile.from_data(b"<a>"), TrackedFile.from_data(b"D"), TrackedFile.from_data(b"E"))
    w = StringIO()
    with pytest.raises(strux.ET.ParseError):
        bad_input._write_job_content(w)
    assert w.getvalue() == "" and len(tracked) == 3 and all(s.closed for s in tracked)

    no_value = StruxAnalysis(TrackedFile.from_data(INPUT), BytesIO(b"DEF"), BytesIO(b"ESA"), "LIN")
    w = StringIO()
    with pytest.raises(AttributeError):
        no_value._write_job_content(w)
    assert w.getvalue().endswith("], ") and all(s.closed for s in tracked)


def test_error_while_closing_keeps_the_first_error_as_context():
    class BadClose(BufferedReader):
        def close(self):
            if not self.closed:
                super().close()
                raise OSError("close failed")

    class OddFile(File):
        def open_binary(self):
            return BadClose(BytesIO(b"<a>"))

    with pytest.raises(OSError) as caught:
        StruxAnalysis(OddFile.from_data(b""), BytesIO(), BytesIO())._write_job_content(StringIO())
    assert isinstance(caught.value.__context__, strux.ET.ParseError)


# ---- the run on the worker -------------------------------------------------------------------------

@pytest.fixture
def program():
    runs = []

    def run(version, job):
        runs.append((version, job))
        return {"output_xml": b"<out/>", "esa_model": b"ESA2", "engineering_report": b"%PDF"}

    _worker.register_program("strux", run)
    yield runs
    _worker._programs.pop("strux", None)


def test_execute_sends_the_job_and_results_come_by_key(program):
    analysis = StruxAnalysis(**files())
    analysis.execute(timeout=600)
    assert program == [(2, expected_body())]
    assert analysis.get_xml_output_file().getvalue() == b"<out/>"
    assert analysis.get_updated_esa_model(as_file=True).getvalue_binary() == b"ESA2"
    assert analysis.get_engineering_report(True).getvalue_binary() == b"%PDF"
    assert isinstance(analysis.get_engineering_report(), BytesIO)


def test_result_getters_pass_the_key_and_as_file():
    analysis = StruxAnalysis(**files())
    with mock.patch.object(ExternalProgram, "_get_result", autospec=True, return_value="r") as get:
        assert analysis.get_xml_output_file() == "r"
        analysis.get_updated_esa_model(as_file=1)
        analysis.get_engineering_report()
    assert [c.args[1:] + tuple(c.kwargs.items()) for c in get.call_args_list] == [
        ("output_xml", ("as_file", False)), ("esa_model", ("as_file", 1)), ("engineering_report", ("as_file", False))]


def test_worker_error_is_mapped(program):
    def fail(version, job):
        raise _worker.ProgramError("Strux execution error: exit status 4")

    _worker.register_program("strux", fail)
    with pytest.raises(ExecutionError, match="^Error running STRUX analysis, cannot open project file$"):
        StruxAnalysis(**files()).execute(timeout=10)


def test_no_leaks():
    f = files()
    analysis = StruxAnalysis(**f)
    assert_no_leak(lambda: StruxAnalysis(**files()))
    assert_no_leak(lambda: job_body(analysis))
    assert_no_leak(lambda: StruxAnalysis.get_xml_def_name(BytesIO(INPUT)))
    assert_no_leak(raising(lambda: analysis._handle_execution_error("Strux execution error: exit status 5"),
                           ExecutionError))
    assert_no_leak(raising(lambda: StruxAnalysis(1, 2, "x")._write_job_content(StringIO()), NotImplementedError))


def test_demonstration_runs():
    import subprocess
    import sys
    from pathlib import Path

    demo = Path(__file__).resolve().parents[2] / "examples" / "strux_analysis_demo.py"
    done = subprocess.run([sys.executable, str(demo)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "'Reactions' after 'Load case - finishes':" in done.stdout
    assert "'Rz [kN]': ['60.50', '60.50']" in done.stdout
    assert "ExecutionError: Error running STRUX analysis, cannot perform calculation" in done.stdout
