"""Section prototypes, member handles and the design model."""
from unittest import mock

import pytest

from model_fixtures import B500, C30, RECT
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc.objects import (CrossSectionComponent, CrossSectionType, LoadingULS, MemberType,
                                               ReinfType, TwoWaySlabType)

OUTLINE = [(0.0, 0.0), (0.4, 0.0), (0.2, 0.5)]


# ---- prototypes ----------------------------------------------------------------------------------

def test_rect_section():
    section = kx.RectSection(width=0.5, height=1.0)
    assert section._type is CrossSectionType.RECT
    first = section._parameters
    assert list(first.items()) == [("Width", 0.5), ("Height", 1.0)]
    first["Width"] = 9
    assert section._parameters == {"Width": 0.5, "Height": 1.0} and section._parameters is not first
    assert kx.RectSection(-1, 0)._parameters == {"Width": -1, "Height": 0}


def test_general_shape_keeps_what_it_is_given():
    outline = [(0.0, 0.0)]
    shape = kx.GeneralShape(outline)
    assert shape._outline is outline and shape._openings is None
    assert shape._type is CrossSectionType.GENERAL and shape._parameters == {}
    with pytest.raises(TypeError):
        kx.GeneralShape(outline, [])


def test_abstract_bases_when_called_from_subclasses():
    class Own(kx.SectionPrototype1D):
        def __init__(self):
            super().__init__()
        _type = _parameters = None

    with pytest.raises(NotImplementedError):
        Own()
    assert kx._SectionPrototype.__init__(object.__new__(Own)) is None
    for name in ("_type", "_parameters"):
        with pytest.raises(NotImplementedError):
            vars(kx._SectionPrototype)[name].fget(None)
    plate = type("Plate", (), {})()
    assert kx._SectionPrototype2D.__init__(plate, 0.25) is None and plate._thickness == 0.25


# ---- members -------------------------------------------------------------------------------------

def test_member_forwards_and_returns_none():
    xsc, section = mock.Mock(), mock.Mock()
    member = kx.Member(xsc, section)
    assert member.create_bar((0, 1), 0.01, "steel") is None
    assert member.create_bar_layer(origin=(0, 0), diameter=0.01, material="steel", number_of_bars=3) is None
    assert member.create_stirrup([(0, 0)], 0.008, "steel", 0.15) is None
    assert member.create_extreme() is None
    xsc.create_bar.assert_called_once_with((0, 1), 0.01, "steel")
    assert xsc.create_bar_layer.call_args == mock.call(origin=(0, 0), diameter=0.01, material="steel",
                                                       number_of_bars=3, delta_y=None, delta_z=None)
    assert xsc.create_stirrup.call_args == mock.call([(0, 0)], 0.008, "steel", 0.15, None, None, None, None)
    assert section.create_extreme.call_args == mock.call(
        description=None, accidental=None, fatigue=None, frequent=None, fundamental=None, characteristic=None,
        quasi_permanent=None)
    with pytest.raises(TypeError):
        member.create_bar_layer((0, 0), 0.01, "steel", 3)
    with pytest.raises(TypeError):
        member.create_stirrup(*range(9))


def test_member_collections_are_copies():
    xsc = mock.Mock(bars=("bar",), stirrups=iter(["stirrup"]))
    member = kx.Beam(xsc, mock.Mock(extremes=["extreme"]))
    bars = member.bars
    bars.append("more")
    assert member.bars == ["bar"] and member.bars is not bars
    assert member.stirrups == ["stirrup"] and member.extremes == ["extreme"]
    with pytest.raises(AttributeError):
        member.bars = []


# ---- design model --------------------------------------------------------------------------------

@pytest.mark.parametrize("factory, kind, member_type", [
    ("create_beam", kx.Beam, MemberType.BEAM),
    ("create_compression_member", kx.CompressionMember, MemberType.COLUMN),
    ("create_one_way_slab", kx.OneWaySlab, MemberType.BEAM_SLAB),
])
def test_member_factory_builds_the_whole_member(factory, kind, member_type):
    model = kx.Model()
    concrete = model.create_concrete_material(C30)
    steel = model.create_reinforcement_material(B500)
    member = getattr(model, factory)(kx.RectSection(0.5, 1.0), concrete, name="Mid", relative_humidity=70)
    assert type(member) is kind
    (section,) = model._cross_section_list
    assert (section.id, section.name, section.cross_section_type, section.parameters) == (
        1, "", RECT, {"Width": 0.5, "Height": 1.0})
    assert [o.name for o in model._reinforced_cross_section_list] == ["R1"]
    assert [o.name for o in model._check_member_list] == ["M 1"]
    (check_section,) = model._check_section_list
    assert check_section.description == "Mid" and check_section.reinf_section.id == 1
    assert member._xsc is model._reinforced_cross_section_list[0] and member._check_section is check_section
    data = vars(model._attribute_list[0])
    assert (data["member_type"], data["two_way_slab_type"], data["relative_humidity"]) == (
        member_type, TwoWaySlabType.SLAB, 70)
    assert [data[k] for k in ("calculation_setup", "coeff_kx_for_wmax", "exposure_class_data",
                              "creep_coefficient")] == [None] * 4
    member.create_bar((0.1, 0.2), 0.016, steel)
    member.create_extreme(fundamental=LoadingULS())
    assert len(model._reinforced_cross_section_list[0].bars) == 1 and len(check_section.extremes) == 1


def test_member_factory_passes_its_options_on():
    model = kx.Model()
    with mock.patch.object(kx.Model, "_create_1d_section", return_value=("xsc", "section")) as made:
        beam = model.create_beam("cs", "mat", calculation_control="cc", name="n", xsc_name="x",
                                 design_member_name="d", exposure_classes="e", coeff_kx=1.1,
                                 creep_coefficient=2.0, relative_humidity=60)
    assert made.call_args == mock.call(MemberType.BEAM, "cs", "mat", "cc", "n", "x", "e", 1.1, 2.0, 60,
                                       design_member_name="d")
    assert (beam._xsc, beam._check_section) == ("xsc", "section")
    with mock.patch.object(kx.Model, "_create_1d_section", return_value=("only one",)):
        with pytest.raises(ValueError, match="not enough values to unpack"):
            model.create_beam("cs", "mat")
    with pytest.raises(TypeError):
        model.create_beam("cs", "mat", "cc")


def test_general_shape_becomes_a_component_and_each_member_its_own_section():
    model = kx.Model()
    concrete = model.create_concrete_material(C30)
    shape = kx.GeneralShape(OUTLINE)
    with mock.patch.object(CrossSectionComponent, "create_component") as create_component:
        model.create_beam(shape, concrete, xsc_name="", design_member_name="")
        model.create_beam(shape, concrete)
    assert create_component.call_args_list == [mock.call(OUTLINE, concrete, openings=None)] * 2
    first, second = model._cross_section_list
    assert (first.id, first.name, second.id) == (1, "", 2)
    assert [o.name for o in model._reinforced_cross_section_list] == ["R1", "R2"]
    assert [o.name for o in model._check_member_list] == ["M 1", "M 2"]


@pytest.mark.parametrize("prototype, error, message", [
    (object(), AttributeError, "_type"),
    (type("NoMapping", (), {"_type": RECT, "_parameters": None})(), TypeError,
     r"^ostrel\.external\.kelda_xsc\.kelda_xsc\._Model\._create_cross_section_parameter\(\) argument after \*\* "
     r"must be a mapping, not NoneType$"),
])
def test_unusable_prototype_fails_before_anything_is_added(prototype, error, message):
    model = kx.Model()
    concrete = model.create_concrete_material(C30)
    with pytest.raises(error, match=message):
        model.create_beam(prototype, concrete)
    assert model._cross_section_list == [] and model._check_member_list == []


def test_material_factories_hand_on_to_the_check_model():
    model = kx.Model()
    with mock.patch.object(kx.Model, "_create_matconcrete_ec2", return_value="concrete") as concrete:
        assert model.create_concrete_material(C30, fck=30) == "concrete"
    assert concrete.call_args.args == (C30, None)
    assert list(concrete.call_args.kwargs.items())[:2] == [("unit_mass", 2500), ("fck_28", 30)]
    assert len(concrete.call_args.kwargs) == 9
    with mock.patch.object(kx.Model, "_create_matreinforcement_ec2") as steel:
        model.create_reinforcement_material(B500)
        model.create_reinforcement_material(B500, "S", fyk=0, ftk_by_fyk=1.2, type_=ReinfType.BARS)
        model.create_reinforcement_material(B500, fyk=400)
    defaults, table_fyk, given = (c.kwargs for c in steel.call_args_list)
    assert list(defaults) == ["unit_mass", "e_modulus", "fyk", "ftk_by_fyk", "ftk", "epsuk", "type_", "bar_surface",
                              "class_", "fabrication", "diagram_type"]
    assert [defaults[k] for k in ("fyk", "ftk_by_fyk", "ftk", "epsuk")] == [500, 1.08, 500 * 1.08, None]
    assert [table_fyk[k] for k in ("fyk", "ftk_by_fyk", "ftk")] == [500, 1.2, 500 * 1.2]
    assert [given[k] for k in ("fyk", "ftk")] == [400, 400 * 1.08]
    with pytest.raises(KeyError):
        model.create_reinforcement_material(C30)
    assert model._mat_reinforcement_list == []
