"""The cross-section family and the elements of general cross sections."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
HEAD = "(self, object_id: 'int', name: 'str', material: 'Material'"
SECTION_VALUES = ["A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely", "Welz", "Wply",
                  "Wplz", "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y",
                  "beta_z"]

Element = so.GeneralCrossSectionElement
Section = so.LibraryCrossSection.Section


@pytest.fixture
def material():
    return so.Material(2, "S235")


# ---- declarations ---------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, base, rest, factory", [
    (so.CrossSection, so.StruxObject, ")", None),
    (so.RectangularCrossSection, so.CrossSection, ", width: 'float', height: 'float')",
     "create_rectangular_cross_section"),
    (so.CircularCrossSection, so.CrossSection, ", diameter: 'float')", "create_circular_cross_section"),
    (so.CircularHollowCrossSection, so.CrossSection, ", diameter: 'float', thickness: 'float')",
     "create_circular_hollow_cross_section"),
    (so.ComposedCrossSection, so.CrossSection, ", material_2: 'Material')", None),
    (so.CircularComposedCrossSection, so.ComposedCrossSection,
     ", material_2: 'Material', diameter: 'float', thickness: 'float')", "create_circular_composed_cross_section"),
    (so.NumericalCrossSection, so.CrossSection,
     ", *, " + ", ".join(f"{n}: 'float' = None" for n in SECTION_VALUES) + ")", "create_numerical_cross_section"),
    (so.LibraryCrossSection, so.CrossSection, ", section: 'Section', profile: 'str')", "create_library_cross_section"),
    (so.GeneralCrossSection, so.CrossSection, ", elements: 'Sequence[GeneralCrossSectionElement]')",
     "create_general_cross_section"),
])
def test_cross_section_declarations(cls, base, rest, factory):
    init = cls.__init__
    assert cls.__bases__ == (base,)
    assert str(inspect.signature(init)) == HEAD + rest
    assert init.__qualname__ == f"{cls.__name__}.__init__" and init.__defaults__ is None
    if factory is None:  # the two abstract bases
        assert init.__isabstractmethod__ and init.__doc__ is None
        assert cls.__abstractmethods__ == frozenset({"__init__", "_serialize_properties"})
        assert list(vars(cls))[:3] == ["__module__", "__doc__", "__init__"]
        with pytest.raises(TypeError, match="abstract"):
            cls(*range(5))
    else:
        assert init.__doc__ == FACTORY.format(factory) and cls.__doc__ is None
        assert cls.__abstractmethods__ == frozenset()
        assert list(vars(cls))[-5:-3] == ["__init__", "_serialize_properties"]
        assert cls._serialize_properties.__annotations__ == {"return": "dict"}
        assert cls._serialize_properties.__doc__ is None


def test_abstract_base_docstrings():
    assert so.CrossSection.__doc__ == " Abstract base class of all cross sections. "
    assert so.ComposedCrossSection.__doc__ == " Abstract base class of all cross sections, composed of two materials. "


def test_numerical_keyword_only_defaults():
    init = so.NumericalCrossSection.__init__
    assert init.__kwdefaults__ == dict.fromkeys(SECTION_VALUES)
    assert list(init.__kwdefaults__) == SECTION_VALUES
    with pytest.raises(TypeError):
        so.NumericalCrossSection(1, "n", None, 0.1)


def test_element_declaration():
    assert Element.__bases__ == (object,) and type(Element) is type
    assert not hasattr(Element, "object_id") and not hasattr(Element, "_serialize_properties")
    assert list(vars(Element))[:4] == ["__module__", "Type", "__init__", "_serialize"]
    init = Element.__init__
    assert str(inspect.signature(init)) == (
        "(self, name: 'str', element_type: 'Type', points: 'Sequence[Tuple[float, float]]', *, "
        "material: 'Material' = None)")
    assert init.__doc__ == FACTORY.format("create_general_cross_section_element")
    assert init.__defaults__ is None and init.__kwdefaults__ == {"material": None}
    assert Element._serialize.__annotations__ == {"return": "dict"}


def test_section_enumeration():
    members = [(m.name, m.value) for m in Section]
    assert len(members) == 40
    assert members[:9] == [("I", 1), ("RECTANGULAR_HOLLOW", 2), ("CIRCULAR_HOLLOW", 3), ("L", 4), ("CHANNEL", 5),
                           ("T", 6), ("FULL_RECTANGULAR", 7), ("FULL_CIRCULAR", 11), ("ASYMMETRIC_I", 101)]
    assert [v for _, v in members[9:31]] == [102] + list(range(110, 131))
    assert members[10:12] == [("GENERAL_COLD_FORMED", 110), ("COLD_FORMED_ANGLE", 111)]
    assert members[25:31] == [("COLD_FORMED_SIGMA_PLUS_EAVES_BEAM", 125), ("COLD_FORMED_ZED_BOTH_LIPS_INCLINED", 126),
                              ("COLD_FORMED_I_PLUS", 127), ("COLD_FORMED_IS_PLUS", 128),
                              ("COLD_FORMED_SIGMA_ASYMMETRIC", 129), ("COLD_FORMED_2C", 130)]
    assert members[31:] == [("RAIL_TYPE_KA", 150), ("RAIL_TYPE_KF", 151), ("RAIL_TYPE_KG", 152), ("SFB", 153),
                            ("IFBA", 154), ("IFBB", 155), ("THQ", 156), ("VIRTUAL_JOIST", 160), ("MINUS_L", 1002)]
    assert Section(1002) is Section.MINUS_L and Section(11) is Section.FULL_CIRCULAR
    with pytest.raises(ValueError):
        Section(8)
    assert Section.__qualname__ == "LibraryCrossSection.Section" and Section.__doc__ is None
    assert set(Section.__annotations__.values()) == {"'LibraryCrossSection.Section'"}
    assert list(Section.__annotations__) == [name for name, _ in members]


def test_element_type_enumeration():
    assert [(m.name, m.value) for m in Element.Type] == [("POLYGON", 0), ("OPENING", 1)]
    assert Element.Type.__qualname__ == "GeneralCrossSectionElement.Type"
    assert Element.Type.__annotations__ == {"POLYGON": "'GeneralCrossSectionElement.Type'",
                                            "OPENING": "'GeneralCrossSectionElement.Type'"}
    assert "Type" not in vars(so) and "Section" not in vars(so)


# ---- shape sections -------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, values", [
    (so.RectangularCrossSection, {"width": 0.3, "height": None}),
    (so.CircularCrossSection, {"diameter": 0.5}),
    (so.CircularHollowCrossSection, {"diameter": 0.5, "thickness": 0.0}),
])
def test_shape_sections(material, cls, values):
    section = cls(4, "css", material, *values.values())
    assert vars(section) == {"_object_id": 4, "_name": "css", "material": material, **values}
    result = section._serialize()
    assert list(result) == [cls.__name__]
    assert list(result[cls.__name__].items()) == [
        ("object_id", 4), ("name", "css"), ("material", material), *values.items()]
    assert result[cls.__name__]["material"] is material


def test_circular_composed_section(material):
    inner = so.Material(3, "C30/37")
    section = so.CircularComposedCrossSection(1, "c", material, inner, 0.6, 0.01)
    assert vars(section) == {"_object_id": 1, "_name": "c", "material": material, "material_2": inner,
                             "diameter": 0.6, "thickness": 0.01}
    assert list(section._serialize_properties().items()) == [
        ("material", material), ("material_2", inner), ("diameter", 0.6), ("thickness", 0.01)]
    section.material_2 = None
    section.diameter = 0.7
    assert section._serialize_properties() == {"material": material, "material_2": None, "diameter": 0.7,
                                               "thickness": 0.01}


def test_constructors_run_through_the_base_constructors(material):
    calls = []

    class Recording(so.CrossSection):
        def __init__(self, object_id, name, material):
            calls.append(("CrossSection", object_id, name, material))
            super().__init__(object_id, name, material)

    class Rectangle(so.RectangularCrossSection, Recording):
        pass

    class Composed(so.CircularComposedCrossSection, Recording):
        pass

    Rectangle(1, "r", material, 1, 2)
    Composed(2, "c", material, None, 1, 2)
    assert calls == [("CrossSection", 1, "r", material), ("CrossSection", 2, "c", material)]


# ---- numerical sections ---------------------------------------------------------------------------

def test_numerical_section_without_values(material):
    section = so.NumericalCrossSection(1, "n", material)
    assert all(getattr(section, n) is None for n in SECTION_VALUES)
    assert section._serialize() == {"NumericalCrossSection": {"object_id": 1, "name": "n", "material": material}}


def test_numerical_section_writes_set_values_in_fixed_order(material):
    given = {"beta_z": 9.0, "Iy": 0.0, "A": 0.02, "Mply_min": -1, "cYUCS": 0}
    section = so.NumericalCrossSection(1, "n", material, **given)
    assert list(vars(section)) == ["_object_id", "_name", "material", *SECTION_VALUES]
    assert list(section._serialize_properties().items()) == [
        ("material", material), ("A", 0.02), ("cYUCS", 0), ("Iy", 0.0), ("Mply_min", -1), ("beta_z", 9.0)]
    everything = so.NumericalCrossSection(1, "n", None, **{n: i for i, n in enumerate(SECTION_VALUES)})
    assert list(everything._serialize_properties().items()) == [
        ("material", None), *((n, i) for i, n in enumerate(SECTION_VALUES))]
    section.A = None
    section.Iw = 3.0
    assert list(section._serialize_properties()) == ["material", "cYUCS", "Iy", "Mply_min", "Iw", "beta_z"]


# ---- library sections -----------------------------------------------------------------------------

@pytest.mark.parametrize("section, value", [(Section.I, 1), (Section.FULL_CIRCULAR, 11), (Section.MINUS_L, 1002)])
def test_library_section(material, section, value):
    css = so.LibraryCrossSection(1, "lib", material, section, "SHS30/30/2.0")
    assert (css.section, css.profile) == (section, "SHS30/30/2.0")
    assert list(css._serialize_properties().items()) == [
        ("material", material), ("section", value), ("profile", "SHS30/30/2.0")]


def test_library_section_of_wrong_kind_fails_when_written(material):
    css = so.LibraryCrossSection(1, "lib", material, 1, None)
    with pytest.raises(AttributeError):
        css._serialize()


# ---- general sections and their elements -----------------------------------------------------------

@pytest.mark.parametrize("element_type, with_material, message", [
    (Element.Type.POLYGON, False, "GeneralCrossSectionElement of type Polygon should be assigned a material"),
    (Element.Type.OPENING, True, "GeneralCrossSectionElement of type Opening cannot have a material assigned"),
])
def test_element_refuses_wrong_material(material, element_type, with_material, message):
    element = Element.__new__(Element)
    kwargs = {"material": material} if with_material else {}
    with pytest.raises(ValueError) as error:
        element.__init__("e", element_type, [(0, 0)], **kwargs)
    assert str(error.value) == message
    assert vars(element) == {}


@pytest.mark.parametrize("element_type, material, value", [
    (Element.Type.POLYGON, so.Material(1, "m"), 0),
    (Element.Type.OPENING, None, 1),
])
def test_element_serialisation(element_type, material, value):
    points = [(0.0, 0.0), (0.1, 0.0), (0.1, 0.1)]
    element = Element("e", element_type, points, material=material)
    assert vars(element) == {"_name": "e", "_element_type": element_type, "_points": points, "_material": material}
    result = element._serialize()
    assert list(result.items()) == [("name", "e"), ("element_type", value), ("points", points),
                                    ("material", material)]
    assert result["points"] is points and result is not element._serialize()


@pytest.mark.parametrize("element_type", [0, 1, None])
def test_element_type_of_wrong_kind_passes_checks_and_fails_when_written(element_type):
    element = Element("e", element_type, [])
    with pytest.raises(AttributeError):
        element._serialize()


def test_general_section_shares_its_elements(material):
    polygon = Element("outline", Element.Type.POLYGON, [(0, 0), (1, 0), (1, 1)], material=material)
    elements = []
    section = so.GeneralCrossSection(3, "g", material, elements)
    assert section._elements is elements
    assert list(section._serialize()["GeneralCrossSection"].items()) == [
        ("object_id", 3), ("name", "g"), ("material", material), ("elements", [])]
    elements.append(polygon)
    written = section._serialize_properties()["elements"]
    assert written is elements and written[0] is polygon


def test_construction_and_serialisation_do_not_leak(material):
    polygon = Element("p", Element.Type.POLYGON, [(0, 0)], material=material)
    assert_no_leak(lambda: so.CircularComposedCrossSection(1, "c", material, material, 1.0, 0.1)._serialize())
    assert_no_leak(lambda: so.NumericalCrossSection(1, "n", material, A=1.0, beta_z=2.0)._serialize())
    assert_no_leak(lambda: so.LibraryCrossSection(1, "l", material, Section.I, "IPE100")._serialize())
    assert_no_leak(lambda: so.GeneralCrossSection(1, "g", material, [polygon])._serialize())
    assert_no_leak(lambda: Element("o", Element.Type.OPENING, [(0, 0)])._serialize())
    assert_no_leak(raising(lambda: Element("p", Element.Type.POLYGON, []), ValueError))
    assert_no_leak(raising(lambda: so.NumericalCrossSection(1, "n", None, 0.1), TypeError))
