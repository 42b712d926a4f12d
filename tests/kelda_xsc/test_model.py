"""The check model and the open model: numbering, default names, units, references and forwarding."""
import pytest

from model_fixtures import B500, C30, RECT, recorder  # noqa: F401 (fixture)
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc.objects import (CodeSettings, ConcCementClass, ConcreteMaterial, MemberType,
                                               ProjectData, ThermalState, TwoWaySlabType)


def test_new_model_is_empty_with_new_settings():
    model = kx.OpenModel()
    lists = ["_mat_concrete_list", "_mat_reinforcement_list", "_cross_section_list", "_reinforced_cross_section_list",
             "_check_member_list", "_check_section_list", "_attribute_list"]
    assert [n for n in vars(model)] == [*lists, "_project_data", "_code_settings"]
    assert all(getattr(model, n) == [] for n in lists)
    assert type(model.project_data) is ProjectData and type(model.code_settings) is CodeSettings
    assert kx.OpenModel().project_data is not model.project_data
    given = ProjectData()
    assert kx.OpenModel(project_data=given).project_data is given
    falsy = type("Falsy", (), {"__bool__": lambda self: False})()
    assert kx._Model(falsy).project_data is not falsy
    with pytest.raises(TypeError):
        kx.OpenModel(given)
    with pytest.raises(AttributeError):
        model.project_data = given


def test_numbering_and_default_names():
    model = kx.OpenModel()
    concrete = model.create_matconcrete_ec2(C30)
    steel = model.create_matreinforcement_ec2(B500)
    parametric = model.create_cross_section_parameter(RECT, concrete, Width=1, Height=2)
    component = model.create_cross_section_component()
    xsc1 = model.create_reinforced_cross_section(parametric)
    xsc2 = model.create_reinforced_cross_section(component, "")
    named = model.create_reinforced_cross_section(component, "Mine")
    member = model.create_check_member1d()
    section = model.add_check_section(member, xsc1)
    assert [(o.id, o.name) for o in (concrete, steel, parametric, component, xsc1, xsc2, named, member)] == [
        (1, "C30/37"), (1, "B 500B"), (1, ""), (2, ""), (1, "R1"), (2, "R2"), (3, "Mine"), (1, "M 1")]
    assert (section.id, section.description) == (1, "S1")
    assert model._reinforced_cross_section_list == [xsc1, xsc2, named]
    assert model.add_member_data_ec2(member, MemberType.BEAM, TwoWaySlabType.SLAB) is None
    (data,) = model._attribute_list
    assert not hasattr(data, "id") and data.member.id == 1
    other = kx.OpenModel()
    assert other.create_check_member1d().name == "M 1"


def test_concrete_material_arguments(recorder):
    made = recorder("MatConcreteEc2")
    model = kx._Model()
    state = ThermalState()
    model._create_matconcrete_ec2(C30, "C", 30000, 12000, 0.3, 2400, 0.7, 2e-5, 40, True, 3, state, 35, 0.02,
                                  "cement", "aggregate", "diagram", True, True, "dep")
    model._create_matconcrete_ec2(C30, fck_28=0)
    first, second = made.calls
    assert first.args == (1, "C", 30000 * 1e6, 12000 * 1e6, 0.3, 2400, 0.7, 2e-5, 40, True, 3, state, 35 * 1e6,
                          0.02, "cement", "aggregate", "diagram", True, True, "dep")
    assert type(first.args[2]) is float and type(first.args[12]) is float
    assert second.args[:3] == (2, "C30/37", 32800 * 1e6) and second.args[12] == 30 * 1e6
    assert second.args[14] is ConcCementClass.R and second.args[19] is None
    assert type(second.args[11]) is ThermalState and second.args[11] is not state
    assert model._mat_concrete_list == [first, second]


def test_reinforcement_material_arguments(recorder):
    made = recorder("MatReinforcementEc2")
    model = kx._Model()
    model._create_matreinforcement_ec2(B500, fyk=600)
    model._create_matreinforcement_ec2(B500, "S", 1, 2, 3, 4, 5, 6, 7, 8, 9, None, "surface", 10, 1.2, 30, 700,
                                       "class", "type", "fabrication", "diagram")
    defaults, given = made.calls
    assert defaults.args[:3] == (1, "B 500B", 200000 * 1e6)
    # fyk given, tensile strength still the base material's own: 500 * 1.08
    assert defaults.args[13:17] == (600 * 1e6, 1.08, 50 * 0.0001, 500 * 1.08 * 1e6)
    assert given.args == (2, "S", 1e6, 2e6, 3, 4, 5, 6, 7, 8, 9, given.args[11], "surface", 10e6, 1.2, 30 * 0.0001,
                          700e6, "class", "type", "fabrication", "diagram")


def test_material_tables_are_read_at_call_time_and_only_when_needed(monkeypatch):
    model = kx._Model()
    monkeypatch.setattr(kx, "_MATERIAL_NAMES", {"base": {"name": "Base"}})
    monkeypatch.setattr(kx, "_MATERIAL_PROPERTIES", {"base": {"fck": 20}})
    material = model._create_matconcrete_ec2("base")
    assert (material.name, material.fck) == ("Base", 20e6)
    monkeypatch.setattr(kx, "_MATERIAL_NAMES", {})
    monkeypatch.setattr(kx, "_MATERIAL_PROPERTIES", {})
    steel = model._create_matreinforcement_ec2("unknown", "S", fyk=500, ftk_by_fyk=1.1, epsuk=25, ftk=550)
    assert steel.ftk == 550e6
    with pytest.raises(KeyError):
        model._create_matreinforcement_ec2("unknown", "S", fyk=500, ftk_by_fyk=1.1, epsuk=25)


@pytest.mark.parametrize("make, error", [
    (lambda m: m._create_matconcrete_ec2(ConcreteMaterial.C12_15, e_modulus=None), TypeError),
    (lambda m: m._create_matconcrete_ec2("no such material"), KeyError),
    (lambda m: m._create_matreinforcement_ec2(C30), KeyError),
    (lambda m: m._create_cross_section_parameter(RECT, object()), AttributeError),
    (lambda m: m._add_check_section(object(), object()), AttributeError),
    (lambda m: m._create_check_member1d("a", "b"), TypeError),
])
def test_failed_factory_keeps_nothing_and_the_next_gets_the_same_number(make, error):
    model = kx._Model()
    with pytest.raises(error):
        make(model)
    assert all(getattr(model, n) == [] for n in vars(model) if n.endswith("_list"))
    assert model._create_check_member1d().id == 1 and model._create_matconcrete_ec2(C30).id == 1


def test_references_carry_the_id_and_type_text(recorder):
    made = recorder("_ReferenceElement")
    model = kx._Model()
    concrete = model._create_matconcrete_ec2(C30)
    concrete.id = 7   # read when the reference is made
    caller_parameters = {"Width": 2.0, "Height": 2.0}
    section = model._create_cross_section_parameter(RECT, concrete, "cs", **caller_parameters)
    xsc = model._create_reinforced_cross_section(section)
    member = model._create_check_member1d()
    model._add_check_section(member, xsc, "middle")
    model._add_member_data_ec2(member, MemberType.BEAM, TwoWaySlabType.SLAB)
    assert [c.args for c in made.calls] == [(7, "MatConcrete"), (1, "CrossSection"), (1, "CheckMember"),
                                            (1, "ReinforcedCrossSection"), (1, "CheckMember")]
    assert section.material is made.calls[0] and section.parameters == caller_parameters
    assert (section.name, section.cross_section_type) == ("cs", RECT)
    data = model._attribute_list[0]
    assert (data.member, data.member_type, data.calculation_setup, data.relative_humidity) == (
        made.calls[4], MemberType.BEAM, None, None)


def test_cross_section_parameters_are_handed_on_as_a_new_dictionary(recorder):
    made = recorder("CrossSectionParameter")
    model = kx.OpenModel()
    parameters = {"Width": 0.3}
    model.create_cross_section_parameter(RECT, model.create_matconcrete_ec2(C30), None, **parameters)
    model._create_cross_section_parameter(RECT, model._mat_concrete_list[0])
    assert made.calls[0].args[:3] == (1, "", RECT) and made.calls[0].kwargs == {"Width": 0.3}
    assert made.calls[0].kwargs is not parameters and made.calls[1].kwargs == {}


def test_open_model_forwards_to_the_factory_found_on_the_object():
    calls = []

    class Traced(kx.OpenModel):
        def _create_matconcrete_ec2(self, *args, **kwargs):
            calls.append(("concrete", args, kwargs))
            return "made"

        def _add_member_data_ec2(self, *args, **kwargs):
            calls.append(("data", args, kwargs))
            return "ignored"

        def _create_cross_section_parameter(self, *args, **kwargs):
            calls.append(("section", args, kwargs))
            return "section"

    model = Traced()
    assert model.create_matconcrete_ec2(C30, "C", e_modulus=30000) == "made"
    assert model.add_member_data_ec2("m", "t", "s", relative_humidity=70) is None
    assert model.create_cross_section_parameter(RECT, "mat", Width=1) == "section"
    concrete, data, section = calls
    assert concrete[1][:3] == (C30, "C", 30000) and len(concrete[1]) == 20 and concrete[2] == {}
    assert data[1] == ("m", "t", "s", None, None, None, None, 70) and data[2] == {}
    assert section[1:] == ((RECT, "mat", None), {"Width": 1})
    with pytest.raises(TypeError):
        model.create_matconcrete_ec2(C30, "C", 30000)
    with pytest.raises(TypeError):
        model.add_member_data_ec2("m", "t", "s", None)
