"""The whole road: a model built through the factories, its input files from the template service, the
analysis on the local worker (running the stub program of the examples) and result tables read from the XML
output that comes back."""
import sys
from io import BytesIO
from pathlib import Path

import pytest

from ostrel.core import File
from ostrel.errors import ExecutionError
from ostrel.external.strux import object as so
from ostrel.external.strux.strux import CalcSetting, Model, OutputFileParser, StruxAnalysis

STUB = Path(__file__).resolve().parents[2] / "examples" / "strux_stub.py"
LL = so.LineLoad


@pytest.fixture
def worker(configure):
    configure(strux=[sys.executable, str(STUB)])


def beam_on_two_supports(as_file=False):
    """A 6 m beam under 10 kN/m over its whole length and 8 kN at its end: the input files."""
    model = Model()
    a, b = model.create_node("A", 0.0, 0.0, 0.0), model.create_node("B", 6.0, 0.0, 0.0)
    section = model.create_rectangular_cross_section("R", so.Material(1, "C30/37"), 0.3, 0.5)
    beam = model.create_beam(a, b, section)
    for node in (a, b):
        model.create_point_support(f"S{node.name}", node, so.PointSupport.Type.STANDARD,
                                   [so.PointSupport.Freedom.RIGID] * 6, [0.0] * 6, so.PointSupport.CSys.GLOBAL)
    group = model.create_load_group("G", so.LoadGroup.LoadOption.PERMANENT)
    case = model.create_permanent_load_case("dead", "dead", group, so.LoadCase.PermanentLoadType.STANDARD)
    model.create_line_load("q", case, beam, LL.Type.FORCE, LL.Distribution.UNIFORM, -10e3, -10e3, LL.Direction.Z,
                           0.0, 1.0, LL.CDef.RELATIVE, LL.CSys.GLOBAL, LL.Origin.FROM_START, 0.0, 0.0)
    model.create_point_load_node(b, case, -8e3)
    return model.generate_xml_input(as_file=as_file)


@pytest.mark.parametrize("as_file", [False, True])
def test_model_to_result_tables(worker, as_file):
    input_file, definition_file = beam_on_two_supports(as_file)
    project = File.from_data(b"project") if as_file else BytesIO(b"project")
    analysis = StruxAnalysis(input_file, definition_file, project)
    analysis.execute(timeout=60)
    output = analysis.get_xml_output_file()
    assert OutputFileParser.get_result(output, "Nodes") == {
        "Nodes": {"Name": ["A", "B"], "X": ["0.0", "6.0"], "Y": ["0.0", "0.0"], "Z": ["0.0", "0.0"]}}
    assert OutputFileParser.get_result(output, "Reactions", parent="Load case - dead") == {
        "Reactions": {"Support": ["SA", "SB"], "Node": ["A", "B"], "Rz [kN]": ["34.00", "34.00"]}}
    assert analysis.get_updated_esa_model().getvalue() == b"project"


@pytest.mark.parametrize("change, text", [
    ({"calculation_setting": CalcSetting.EIG}, "cannot perform calculation with current settings and input"),
    ({"strux_model": BytesIO()}, "cannot open project file"),
])
def test_the_programs_refusal_comes_as_its_error(worker, change, text):
    input_file, definition_file = beam_on_two_supports()
    files = dict(input_file=input_file, xml_def_file=definition_file, strux_model=BytesIO(b"project"))
    with pytest.raises(ExecutionError, match=f"^Error running STRUX analysis, {text}$"):
        StruxAnalysis(**{**files, **change}).execute(timeout=60)
