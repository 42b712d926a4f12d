"""Load combinations, result classes, strips and sections on planes."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
POINT = "Tuple[float, float, float]"


class Ref:
    """Stands in for a load case, a combination or a plane: all that is read is its number."""

    def __init__(self, object_id):
        self.object_id = object_id


class SameAsAll(Ref):
    """Equal to everything and hashed alike."""

    def __eq__(self, other):
        return True

    def __hash__(self):
        return 0


# ---- declarations ------------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, signature, doc", [
    (so.LoadCombination,
     "(self, object_id: 'int', name: 'str', combination_type: 'Type', load_cases: 'Dict[LoadCase, float]', *, "
     "description: 'str' = None)",
     FACTORY.format("create_load_combination")),
    (so.NonLinearLoadCombination,
     "(self, object_id: 'int', name: 'str', combination_type: 'Type', load_cases: 'Dict[LoadCase, float]', *, "
     "description: 'str' = None)",
     "\n        Do not use this __init__ directly, but create the object by"
     "\n         :meth:`~.strux.Model.create_nonlinear_load_combination`\n        "),
    (so.ResultClass,
     "(self, object_id: 'int', name: 'str', combinations: 'List[LoadCombination]', "
     "nonlinear_combinations: 'List[NonLinearLoadCombination]')",
     FACTORY.format("create_result_class")),
    (so.IntegrationStrip,
     f"(self, object_id: 'int', name: 'str', plane: 'Plane', point_1: '{POINT}', point_2: '{POINT}', "
     "width: 'float', effective_width_geometry: '_EffectiveWidthGeometry' = "
     "<_EffectiveWidthGeometry.CONSTANT_SYMMETRIC: 0>, effective_width_definition: '_EffectiveWidthDefinition' = "
     "<_EffectiveWidthDefinition.WIDTH: 0>)",
     FACTORY.format("create_integration_strip")),
    (so.AveragingStrip,
     f"(self, object_id: 'int', name: 'str', plane: 'Plane', strip_type: 'Type', point_1: '{POINT}', "
     "width: 'float', length: 'float', angle: 'float', direction: 'Direction')",
     FACTORY.format("create_averaging_strip")),
    (so.SectionOnPlane,
     f"(self, object_id: 'int', name: 'str', point_1: '{POINT}', point_2: '{POINT}', "
     f"draw: \"'SectionOnPlane.Draw'\" = None, direction_of_cut: '{POINT}' = None)",
     FACTORY.format("create_section_on_plane")),
])
def test_constructor_signatures(cls, signature, doc):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == doc
    assert "return" not in init.__annotations__
    assert init.__qualname__ == f"{cls.__name__}.__init__"
    assert cls.__bases__ == (so.StruxObject,) and cls.__doc__ is None
    assert not cls.__abstractmethods__


@pytest.mark.parametrize("cls, defaults, kwdefaults", [
    (so.LoadCombination, None, {"description": None}),
    (so.NonLinearLoadCombination, None, {"description": None}),
    (so.ResultClass, None, None),
    (so.IntegrationStrip, (so.IntegrationStrip._EffectiveWidthGeometry.CONSTANT_SYMMETRIC,
                           so.IntegrationStrip._EffectiveWidthDefinition.WIDTH), None),
    (so.AveragingStrip, None, None),
    (so.SectionOnPlane, (None, None), None),
])
def test_recorded_defaults(cls, defaults, kwdefaults):
    assert cls.__init__.__defaults__ == defaults
    assert cls.__init__.__kwdefaults__ == kwdefaults


@pytest.mark.parametrize("cls, members", [
    (so.LoadCombination, ["Type", "__init__", "load_cases", "_serialize_properties"]),
    (so.NonLinearLoadCombination, ["Type", "__init__", "load_cases", "_serialize_properties"]),
    (so.ResultClass, ["__init__", "combinations", "nonlinear_combinations", "_serialize_properties"]),
    (so.IntegrationStrip, ["_EffectiveWidthGeometry", "_EffectiveWidthDefinition", "__init__", "plane",
                           "_serialize_properties"]),
    (so.AveragingStrip, ["Type", "Direction", "__init__", "plane", "_serialize_properties"]),
    (so.SectionOnPlane, ["Draw", "__init__", "_serialize_properties"]),
])
def test_class_members_in_order(cls, members):
    names = [n for n in vars(cls) if not n.startswith("__") or n == "__init__"]
    assert [n for n in names if n != "_abc_impl"] == members
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    assert cls._serialize_properties.__doc__ is None


@pytest.mark.parametrize("cls, name, annotation", [
    (so.LoadCombination, "load_cases", "Dict[LoadCase, float]"),
    (so.NonLinearLoadCombination, "load_cases", "Dict[LoadCase, float]"),
    (so.ResultClass, "combinations", "List[LoadCombination]"),
    (so.ResultClass, "nonlinear_combinations", "List[NonLinearLoadCombination]"),
    (so.IntegrationStrip, "plane", "Plane"),
    (so.AveragingStrip, "plane", "Plane"),
])
def test_read_only_properties(cls, name, annotation):
    prop = vars(cls)[name]
    assert isinstance(prop, property) and prop.fset is None and prop.fdel is None
    assert prop.fget.__annotations__ == {"return": annotation} and prop.__doc__ is None
    assert str(inspect.signature(prop.fget)) == f"(self) -> '{annotation}'"


@pytest.mark.parametrize("enumeration, qualname, members, annotation", [
    (so.LoadCombination.Type, "LoadCombination.Type",
     [("ENVELOPE_ULTIMATE", 0), ("ENVELOPE_SERVICEABILITY", 1), ("LINEAR_ULTIMATE", 2),
      ("LINEAR_SERVICEABILITY", 3), ("EN_ULS_SET_B", 4), ("EN_ACC_ONE", 5), ("EN_ACC_TWO", 6), ("EN_SEISMIC", 7),
      ("EN_SLS_CHAR", 8), ("EN_SLS_FREQ", 9), ("EN_SLS_QUASI", 10), ("EN_ULS_SET_C", 11)],
     "'LoadCombination.Type'"),
    (so.NonLinearLoadCombination.Type, "NonLinearLoadCombination.Type",
     [("ULTIMATE", 0), ("SERVICEABILITY", 1)], "'NonLinearLoadCombination.Type'"),
    (so.IntegrationStrip._EffectiveWidthGeometry, "IntegrationStrip._EffectiveWidthGeometry",
     [("CONSTANT_SYMMETRIC", 0), ("CONSTANT_ASYMMETRIC", 1)], "'IntegrationStrip._EffectiveWidthGeometry'"),
    (so.IntegrationStrip._EffectiveWidthDefinition, "IntegrationStrip._EffectiveWidthDefinition",
     [("WIDTH", 0), ("NUMBER_OF_THICKNESS", 1)], "'IntegrationStrip._EffectiveWidthDefinition'"),
    (so.AveragingStrip.Type, "AveragingStrip.Type", [("POINT", 1)], "'AveragingStrip.POINT'"),
    (so.AveragingStrip.Direction, "AveragingStrip.Direction",
     [("LONGITUDINAL", 0), ("PERPENDICULAR", 1), ("BOTH", 2), ("NONE", 3)], "'AveragingStrip.Direction'"),
    (so.SectionOnPlane.Draw, "SectionOnPlane.Draw",
     [("UPRIGHT_TO_ELEMENT", 0), ("ELEMENT_PLANE", 1), ("X_DIRECTION", 2), ("Y_DIRECTION", 3),
      ("Z_DIRECTION", 4)], "'SectionOnPlane.Draw'"),
])
def test_enumerations(enumeration, qualname, members, annotation):
    assert enumeration.__bases__ == (so.Enum,)
    assert enumeration.__qualname__ == qualname
    assert enumeration.__module__ == "ostrel.external.strux.object"
    assert [(m.name, m.value) for m in enumeration] == members
    assert enumeration.__annotations__ == {name: annotation for name, _ in members}
    assert list(enumeration.__annotations__) == [name for name, _ in members]
    assert not hasattr(so, enumeration.__name__)


def test_enumeration_docstrings_and_oddities():
    assert so.LoadCombination.Type.__doc__ == (
        "\n"
        "        - **ENVELOPE_ULTIMATE** - Envelope - ultimate\n"
        "        - **ENVELOPE_SERVICEABILITY** - Envelope - serviceability\n"
        "        - **LINEAR_ULTIMATE** - Linear - ultimate\n"
        "        - **LINEAR_SERVICEABILITY** - Linear - serviceability\n"
        "        - **EN_ULS_SET_B** - EN-ULS (STR/GEO) Set B\n"
        "        - **EN_ACC_ONE** - EN-Accidental 1\n"
        "        - **EN_ACC_TWO** - EN-Accidental 2\n"
        "        - **EN_SEISMIC** - EN-Seismic\n"
        "        - **EN_SLS_CHAR** - EN-SLS Characteristic\n"
        "        - **EN_SLS_FREQ** - EN-SLS Frequent\n"
        "        - **EN_SLS_QUASI** - EN-SLS Quasi-permanent\n"
        "        - **EN_ULS_SET_C** - EN-ULS (STR/GEO) Set C\n"
        "        ")
    for undocumented in (so.NonLinearLoadCombination.Type, so.IntegrationStrip._EffectiveWidthGeometry,
                         so.AveragingStrip.Type, so.AveragingStrip.Direction, so.SectionOnPlane.Draw):
        assert undocumented.__doc__ is None
    assert so.AveragingStrip.Type(1) is so.AveragingStrip.Type.POINT
    with pytest.raises(ValueError):
        so.AveragingStrip.Type(0)
    assert so.AveragingStrip.Direction.NONE is not None and so.AveragingStrip.Direction.NONE.value == 3
    assert so.LoadCombination.Type is not so.NonLinearLoadCombination.Type
    assert so.LoadCombination.Type.ENVELOPE_ULTIMATE != so.NonLinearLoadCombination.Type.ULTIMATE


class Spy(so.StruxObject):
    """Stands between each class and the base, recording how the base constructor is called."""
    calls = []

    def __init__(self, *args, **kwargs):
        Spy.calls.append((args, kwargs))
        super().__init__(*args, **kwargs)


@pytest.mark.parametrize("cls, args, by_keyword", [
    (so.LoadCombination, (1, "n", None, {}), False),
    (so.NonLinearLoadCombination, (1, "n", None, {}), False),
    (so.ResultClass, (1, "n", [Ref(1)], []), False),
    (so.IntegrationStrip, (1, "n", None, None, None, None), False),
    (so.AveragingStrip, (1, "n", None, None, None, None, None, None, None), False),
    (so.SectionOnPlane, (1, "n", None, None), True),
])
def test_base_constructor_called_through_super(cls, args, by_keyword):
    derived = type("Derived", (cls, Spy), {})
    Spy.calls.clear()
    obj = derived(*args)
    expected = ((), {"object_id": 1, "name": "n"}) if by_keyword else ((1, "n"), {})
    assert Spy.calls == [expected]
    assert (obj.object_id, obj.name) == (1, "n")


@pytest.mark.parametrize("call", [
    lambda: so.LoadCombination(1, "n", so.LoadCombination.Type.EN_SEISMIC, {}, "text"),
    lambda: so.NonLinearLoadCombination(1, "n", so.NonLinearLoadCombination.Type.ULTIMATE, {}, None),
    lambda: so.ResultClass(1, "n", [Ref(1)]),
    lambda: so.AveragingStrip(1, "n", Ref(1), so.AveragingStrip.Type.POINT, (0, 0, 0), 1.0, 2.0, 0.0),
    lambda: so.IntegrationStrip(1, "n", Ref(1), (0, 0, 0), (1, 0, 0)),
    lambda: so.SectionOnPlane(1, "n", (0, 0, 0)),
    lambda: so.SectionOnPlane(1, "n", (0, 0, 0), (1, 0, 0), None, None, None),
])
def test_argument_counts_refused(call):
    with pytest.raises(TypeError):
        call()


# ---- load combinations -------------------------------------------------------------------------------

@pytest.fixture(params=[so.LoadCombination, so.NonLinearLoadCombination], ids=lambda c: c.__name__)
def combination_class(request):
    return request.param


def first_type(cls):
    return next(iter(cls.Type))


def test_combination_keeps_arguments_and_writes_pairs_in_mapping_order(combination_class):
    a, b = Ref(4), Ref(7)
    kind = list(combination_class.Type)[1]
    load_cases = {a: 1.35, b: 1.5}
    combination = combination_class(3, "ULS", kind, load_cases, description="main")
    assert vars(combination) == {"_object_id": 3, "_name": "ULS", "combination_type": kind,
                                 "_load_cases": load_cases, "_description": "main"}
    assert combination._load_cases is load_cases
    written = combination._serialize()
    assert list(written) == [combination_class.__name__]
    assert list(written[combination_class.__name__].items()) == [
        ("object_id", 3), ("name", "ULS"), ("combination_type", 1), ("load_cases", [(4, 1.35), (7, 1.5)]),
        ("description", "main")]
    reversed_order = combination_class(3, "ULS", kind, {b: 1.5, a: 1.35})
    assert reversed_order._serialize_properties()["load_cases"] == [(7, 1.5), (4, 1.35)]


@pytest.mark.parametrize("description, expected", [
    (None, {"combination_type": 0, "load_cases": []}),
    ("", {"combination_type": 0, "load_cases": [], "description": ""}),
])
def test_combination_description_written_only_when_set(combination_class, description, expected):
    combination = combination_class(1, "c", first_type(combination_class), {}, description=description)
    assert combination._serialize_properties() == expected


def test_combination_load_cases_copy_and_live_mapping(combination_class):
    a, b = Ref(1), Ref(2)
    load_cases = {a: 1.0}
    combination = combination_class(1, "c", first_type(combination_class), load_cases)
    copy = combination.load_cases
    assert copy == {a: 1.0} and copy is not load_cases and copy is not combination.load_cases
    copy[b] = 2.0
    assert combination._serialize_properties()["load_cases"] == [(1, 1.0)]
    load_cases[b] = 0.5
    assert combination._serialize_properties()["load_cases"] == [(1, 1.0), (2, 0.5)]


def test_combination_stores_anything_and_fails_when_serialised(combination_class):
    kind = first_type(combination_class)
    combination_class(None, None, "not a type", {"x": "y"}, description=5)  # nothing is checked
    with pytest.raises(AttributeError):
        combination_class(1, "c", 0, {})._serialize_properties()
    with pytest.raises(AttributeError):
        combination_class(1, "c", kind, {"no number": 1.0})._serialize_properties()
    with pytest.raises(AttributeError):
        combination_class(1, "c", kind, [])._serialize_properties()


def test_combination_takes_any_mapping(combination_class):
    class Mapping:
        def __init__(self, pairs):
            self.pairs = pairs

        def keys(self):
            return [k for k, _ in self.pairs]

        def __getitem__(self, key):
            return dict(self.pairs)[key]

        def items(self):
            return [list(p) for p in self.pairs]

    a = Ref(9)
    combination = combination_class(1, "c", first_type(combination_class), Mapping([(a, 2.0)]))
    assert combination.load_cases == {a: 2.0}
    assert combination._serialize_properties()["load_cases"] == [(9, 2.0)]
    broken = combination_class(1, "c", first_type(combination_class), Mapping([(a, 2.0)]))
    broken._load_cases.items = lambda: [(a, 1.0, 2.0)]
    with pytest.raises(ValueError, match=r"too many values to unpack \(expected 2\)"):
        broken._serialize_properties()


def test_combination_types_are_the_class_own(combination_class):
    other = so.NonLinearLoadCombination if combination_class is so.LoadCombination else so.LoadCombination
    assert combination_class.__init__ is not other.__init__
    assert combination_class.Type is not other.Type


# ---- result classes ----------------------------------------------------------------------------------

A, B, C = Ref(1), Ref(2), Ref(3)
EMPTY = "A result class should at least consist of 'combinations' or 'nonlinear_combinations'."
LINEAR_TWICE = "A result class can only consist of a unique set of load combinations."
NONLINEAR_TWICE = "A result class can only consist of a unique set of nonlinear load combinations."


@pytest.mark.parametrize("combinations, nonlinear, message", [
    ([], [], EMPTY),
    ((), [], EMPTY),
    ([], None, EMPTY),
    ([A, A], [], LINEAR_TWICE),
    ([A, B, A], [C, C], LINEAR_TWICE),
    ([A], [C, B, C], NONLINEAR_TWICE),
    ([], [B, B], NONLINEAR_TWICE),
])
def test_result_class_checks_in_order(combinations, nonlinear, message):
    with pytest.raises(ValueError) as error:
        so.ResultClass(1, "r", combinations, nonlinear)
    assert error.value.args == (message,)


@pytest.mark.parametrize("combinations, nonlinear", [(None, [A]), ([A], None)])
def test_result_class_length_of_none_fails(combinations, nonlinear):
    with pytest.raises(TypeError, match="has no len"):
        so.ResultClass(1, "r", combinations, nonlinear)


def test_result_class_uniqueness_follows_set_membership():
    # The module's objects hash and compare by identity: equal numbers are still two combinations.
    so.ResultClass(1, "r", [Ref(5), Ref(5)], [])
    # Items that hash and compare alike count once, as in a set.
    with pytest.raises(ValueError, match="^A result class can only consist of a unique set of nonlinear"):
        so.ResultClass(1, "r", [], [SameAsAll(1), SameAsAll(2)])
    with pytest.raises(TypeError, match="unhashable type: 'dict'"):
        so.ResultClass(1, "r", [{"id": 1}], [])
    # The length is taken before the set is made.
    with pytest.raises(TypeError, match="has no len"):
        so.ResultClass(1, "r", iter([A]), [])


@pytest.mark.parametrize("combinations, nonlinear, expected", [
    ([A, C], [], {"combinations": [1, 3]}),
    ([], [B], {"nonlinear_combinations": [2]}),
    ([C, A], [B], {"combinations": [3, 1], "nonlinear_combinations": [2]}),
])
def test_result_class_writes_non_empty_lists(combinations, nonlinear, expected):
    result = so.ResultClass(4, "r", combinations, nonlinear)
    written = result._serialize()["ResultClass"]
    assert list(written.items()) == [("object_id", 4), ("name", "r"), *expected.items()]


def test_result_class_keeps_caller_lists_and_returns_copies():
    combinations, nonlinear = [A], []
    result = so.ResultClass(1, "r", combinations, nonlinear)
    assert vars(result) == {"_object_id": 1, "_name": "r", "_combinations": combinations,
                            "_nonlinear_combinations": nonlinear}
    assert result._combinations is combinations and result._nonlinear_combinations is nonlinear
    for name, stored in (("combinations", combinations), ("nonlinear_combinations", nonlinear)):
        copy = getattr(result, name)
        assert copy == stored and copy is not stored and type(copy) is list
        copy.append(C)
    assert result._serialize_properties() == {"combinations": [1]}
    nonlinear.append(B)
    assert result._serialize_properties() == {"combinations": [1], "nonlinear_combinations": [2]}
    with pytest.raises(AttributeError):
        result.combinations = []


def test_result_class_reference_without_number_fails_when_serialised():
    result = so.ResultClass(1, "r", [A, "no number"], [])
    with pytest.raises(AttributeError):
        result._serialize_properties()


# ---- strips and sections on planes -------------------------------------------------------------------

def test_integration_strip():
    plane = Ref(6)
    p1, p2 = [0.0, 0.0, 0.0], (1.0, 2.0, 3.0)
    strip = so.IntegrationStrip(2, "is", plane, p1, p2, 0.5)
    geometry, definition = so.IntegrationStrip._EffectiveWidthGeometry, so.IntegrationStrip._EffectiveWidthDefinition
    assert vars(strip) == {"_object_id": 2, "_name": "is", "_plane": plane, "point_1": p1, "point_2": p2,
                           "width": 0.5, "_effective_width_geometry": geometry.CONSTANT_SYMMETRIC,
                           "_effective_width_definition": definition.WIDTH}
    assert strip.plane is plane
    written = strip._serialize()["IntegrationStrip"]
    assert list(written.items()) == [
        ("object_id", 2), ("name", "is"), ("effective_width_geometry", 0), ("effective_width_definition", 0),
        ("width", 0.5), ("plane", 6), ("point_1", p1), ("point_2", p2)]
    assert written["point_1"] is p1
    other = so.IntegrationStrip(3, "is", plane, p1, p2, 1, geometry.CONSTANT_ASYMMETRIC,
                                effective_width_definition=definition.NUMBER_OF_THICKNESS)
    assert other._serialize_properties()["effective_width_geometry"] == 1
    assert other._serialize_properties()["effective_width_definition"] == 1


def test_averaging_strip():
    plane = Ref(8)
    point = (1.0, 1.0, 0.0)
    strip = so.AveragingStrip(5, "as", plane, so.AveragingStrip.Type.POINT, point, 0.2, 3.0, 45.0,
                              so.AveragingStrip.Direction.NONE)
    assert vars(strip) == {"_object_id": 5, "_name": "as", "_plane": plane, "_type": so.AveragingStrip.Type.POINT,
                           "point_1": point, "width": 0.2, "length": 3.0, "angle": 45.0,
                           "direction": so.AveragingStrip.Direction.NONE}
    assert strip.plane is plane
    assert list(strip._serialize()["AveragingStrip"].items()) == [
        ("object_id", 5), ("name", "as"), ("plane", 8), ("type", 1), ("point_1", point), ("width", 0.2),
        ("length", 3.0), ("angle", 45.0), ("direction", 3)]


@pytest.mark.parametrize("args, expected", [
    ((), [("point_1", (0, 0, 0)), ("point_2", [1, 0, 0])]),
    ((so.SectionOnPlane.Draw.X_DIRECTION,), [("point_1", (0, 0, 0)), ("point_2", [1, 0, 0]), ("draw", 2)]),
    ((None, (0, 0, 1)), [("point_1", (0, 0, 0)), ("point_2", [1, 0, 0]), ("direction_of_cut", (0, 0, 1))]),
    ((so.SectionOnPlane.Draw.UPRIGHT_TO_ELEMENT, (0, 1, 0)),
     [("point_1", (0, 0, 0)), ("point_2", [1, 0, 0]), ("draw", 0), ("direction_of_cut", (0, 1, 0))]),
])
def test_section_on_plane(args, expected):
    section = so.SectionOnPlane(1, "sp", (0, 0, 0), [1, 0, 0], *args)
    assert list(section._serialize()["SectionOnPlane"].items()) == [("object_id", 1), ("name", "sp"), *expected]
    draw, cut = (args + (None, None))[:2]
    assert vars(section) == {"_object_id": 1, "_name": "sp", "point_1": (0, 0, 0), "point_2": [1, 0, 0],
                             "_draw": draw, "_direction_of_cut": cut}


@pytest.mark.parametrize("make", [
    lambda: so.IntegrationStrip(1, "s", None, (0, 0, 0), (1, 0, 0), 1.0),
    lambda: so.IntegrationStrip(1, "s", Ref(1), (0, 0, 0), (1, 0, 0), 1.0, None),
    lambda: so.IntegrationStrip(1, "s", Ref(1), (0, 0, 0), (1, 0, 0), 1.0, effective_width_definition=0),
    lambda: so.AveragingStrip(1, "s", Ref(1), None, (0, 0, 0), 1.0, 1.0, 0.0, so.AveragingStrip.Direction.BOTH),
    lambda: so.AveragingStrip(1, "s", Ref(1), so.AveragingStrip.Type.POINT, (0, 0, 0), 1.0, 1.0, 0.0, None),
    lambda: so.AveragingStrip(1, "s", object(), so.AveragingStrip.Type.POINT, (0, 0, 0), 1, 1, 0, 3),
    lambda: so.SectionOnPlane(1, "s", (0, 0, 0), (1, 0, 0), 2),
])
def test_wrong_kinds_surface_when_serialised(make):
    obj = make()
    with pytest.raises(AttributeError):
        obj._serialize()


def test_construction_and_serialisation_do_not_leak():
    plane, a, b = Ref(1), Ref(2), Ref(3)
    kind = so.LoadCombination.Type.LINEAR_ULTIMATE
    assert_no_leak(lambda: so.LoadCombination(1, "c", kind, {a: 1.0, b: 1.5}, description="d")._serialize())
    assert_no_leak(lambda: so.ResultClass(1, "r", [a], [b]).combinations)
    assert_no_leak(raising(lambda: so.ResultClass(1, "r", [a, b], [b, b]), ValueError))
    assert_no_leak(raising(lambda: so.ResultClass(1, "r", None, [b]), TypeError))
    assert_no_leak(raising(lambda: so.ResultClass(1, "r", [{}], []), TypeError))
    assert_no_leak(lambda: so.IntegrationStrip(1, "i", plane, (0, 0, 0), (1, 0, 0), 1.0)._serialize())
    assert_no_leak(lambda: so.AveragingStrip(1, "a", plane, so.AveragingStrip.Type.POINT, (0, 0, 0), 1.0, 2.0,
                                             0.0, so.AveragingStrip.Direction.BOTH)._serialize())
    assert_no_leak(lambda: so.SectionOnPlane(1, "s", (0, 0, 0), (1, 0, 0), so.SectionOnPlane.Draw.Z_DIRECTION,
                                             (0, 0, 1))._serialize())
    broken = so.LoadCombination(1, "c", kind, {a: 1.0})
    broken._load_cases.clear()
    broken._load_cases["no number"] = 1.0
    assert_no_leak(raising(broken._serialize, AttributeError))
