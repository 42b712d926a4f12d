"""The design-model example runs and writes the beam it designs."""
import runpy
from pathlib import Path

EXAMPLE = Path(__file__).resolve().parents[2] / "examples" / "kelda_xsc_demo.py"


def test_example_designs_one_beam(capsys, monkeypatch):
    monkeypatch.syspath_prepend(str(EXAMPLE.parent))
    design_beam = runpy.run_path(str(EXAMPLE))["design_beam"]
    document = design_beam()._serialize()
    assert capsys.readouterr().out == "5 bars, 1 stirrup, 1 extreme\n"
    assert [len(document[k]) for k in ("mat_concrete_list", "mat_reinforcement_list", "cross_section_list",
                                       "reinforced_cross_section_list", "check_member_list", "check_section_list",
                                       "attribute_list")] == [1, 1, 1, 1, 1, 1, 1]
    (_, xsc), = document["reinforced_cross_section_list"]
    assert len(xsc["bars"]) == 5 and xsc["stirrups"][0]["shear_check"] is True
    assert document["check_member_list"][0][1]["name"] == "Beam 1"
