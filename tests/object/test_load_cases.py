"""Load groups, permanent and variable load cases."""
import inspect
from types import SimpleNamespace

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "

LG = so.LoadGroup
LC = so.LoadCase
Option, Relation, LoadType = LG.LoadOption, LG.RelationOption, LG.LoadTypeOption
Spec, Duration, Direction = LC.Specification, LC.Duration, LC.Direction
PermanentType, VariableType = LC.PermanentLoadType, LC.VariableLoadType

INVALID_OPTION = "' is not a valid option'"


class Other:
    """An object that compares unequal to everything and has no value."""
    def __repr__(self):
        return "Other()"


def group(number=5):
    """A stand-in load group: the load cases read only its number."""
    return SimpleNamespace(object_id=number)


# ---- declarations ------------------------------------------------------------------------------------

@pytest.mark.parametrize("enumeration, members", [
    (Option, [("PERMANENT", 0), ("VARIABLE", 1), ("ACCIDENTAL", 2), ("SEISMIC", 3)]),
    (Relation, [("STANDARD", 0), ("EXCLUSIVE", 1), ("TOGETHER", 2)]),
    (LoadType, [("CAT_A", 0), ("CAT_B", 1), ("CAT_C", 2), ("CAT_D", 3), ("CAT_E", 4), ("CAT_F", 5), ("CAT_G", 6),
                ("CAT_H", 7), ("SNOW", 8), ("WIND", 11), ("TEMPERATURE", 12), ("RAIN_WATER", 20),
                ("CONSTRUCTION_LOADS", 21)]),
    (LC.ActionType, [("PERMANENT", 0), ("VARIABLE", 1)]),
    (PermanentType, [("SELF_WEIGHT", 0), ("STANDARD", 1), ("PRIMARY_EFFECT", 2)]),
    (VariableType, [("STATIC", 0), ("PRIMARY_EFFECT", 1)]),
    (Spec, [("STANDARD", 100), ("TEMPERATURE", 101), ("STATIC_WIND", 102), ("EARTHQUAKE", 103), ("SNOW", 104)]),
    (Duration, [("LONG", 0), ("MEDIUM", 1), ("SHORT", 2), ("INSTANTANEOUS", 3)]),
    (Direction, [("NEG_Z", 0), ("POS_Z", 1), ("NEG_Y", 2), ("POS_Y", 3), ("NEG_X", 4), ("POS_X", 5)]),
])
def test_enumerations(enumeration, members):
    assert [(m.name, m.value) for m in enumeration] == members
    quoted = f"'{enumeration.__qualname__}'"
    assert enumeration.__annotations__ == {name: quoted for name, _ in members}
    assert enumeration.__module__ == "ostrel.external.strux.object"
    assert not hasattr(so, enumeration.__name__)


def test_enumeration_details():
    assert [e.__qualname__ for e in (Option, Relation, LoadType)] == [
        "LoadGroup.LoadOption", "LoadGroup.RelationOption", "LoadGroup.LoadTypeOption"]
    assert LoadType.__doc__ == (
        "\n        - **CAT_A** - Domestic\n        - **CAT_B** - Offices\n        - **CAT_C** - Congregation\n"
        "        - **CAT_D** - Shopping\n        - **CAT_E** - Storage\n        - **CAT_F** - Vehicle <30kN\n"
        "        - **CAT_G** - Vehicle >30kN\n        - **CAT_H** - Roofs\n        - **SNOW** - Snow\n"
        "        - **WIND** - Wind\n        - **TEMPERATURE** - Temperature\n        - **RAIN_WATER** - Rain water\n"
        "        - **CONSTRUCTION_LOADS** - Construction loads\n        ")
    assert Direction.__doc__ == (
        "\n        - **NEG_Z** - -Z\n        - **POS_Z** - +Z\n        - **NEG_Y** - -Y\n        - **POS_Y** - +Y\n"
        "        - **NEG_X** - -X\n        - **POS_X** - +X\n        ")
    for undocumented in (Option, Relation, LC.ActionType, PermanentType, VariableType, Spec, Duration):
        assert undocumented.__doc__ is None
    for missing in (9, 10, 13):
        with pytest.raises(ValueError):
            LoadType(missing)
    with pytest.raises(ValueError):
        Spec(0)
    assert so.PermanentLoadCase.Specification is Spec and so.VariableLoadCase.Direction is Direction
    assert Option.PERMANENT != LC.ActionType.PERMANENT


@pytest.mark.parametrize("cls, signature, doc", [
    (LG, "(self, object_id: 'int', name: 'str', load_option: 'LoadOption', relation: 'RelationOption' = None, "
         "load_type: 'LoadTypeOption' = None)", FACTORY.format("create_load_group")),
    (LC, "(self, object_id: 'int', name: 'str', description: 'str', action_type: 'ActionType', "
         "load_group: 'LoadGroup')", None),
    (so.PermanentLoadCase,
     "(self, object_id: 'int', name: 'str', description: 'str', load_group: 'LoadGroup', "
     "load_type: 'LoadCase.PermanentLoadType', direction: 'LoadCase.Direction' = None, "
     "primary_effect: 'LoadCase' = None)", FACTORY.format("create_permanent_load_case")),
    (so.VariableLoadCase,
     "(self, object_id: 'int', name: 'str', description: 'str', load_group: 'LoadGroup', "
     "load_type: 'LoadCase.VariableLoadType', specification: 'LoadCase.Specification' = None, "
     "duration: 'LoadCase.Duration' = None, primary_effect: 'LoadCase' = None, master: 'str' = None)",
     FACTORY.format("create_variable_load_case")),
])
def test_constructor_declarations(cls, signature, doc):
    init = vars(cls)["__init__"]
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == doc and init.__kwdefaults__ is None
    assert "return" not in init.__annotations__
    defaults = sum(p.default is None for p in inspect.signature(init).parameters.values())
    assert init.__defaults__ == ((None,) * defaults or None)


# Members after the enumerations: (name, abstract, return annotation); "__init__" is a plain def.
@pytest.mark.parametrize("cls, members", [
    (LG, [("__init__", False, None), ("relation", False, "Optional['LoadGroup.RelationOption']"),
          ("load_type", False, "Optional['LoadGroup.LoadTypeOption']"), ("_serialize_properties", False, "dict")]),
    (LC, [("__init__", True, None), ("load_group", False, "LoadGroup"),
          ("load_type", True, "Union['LoadCase.PermanentLoadType', 'LoadCase.VariableLoadType']"),
          ("direction", True, "Optional['LoadCase.Direction']"),
          ("specification", True, "Optional['LoadCase.Specification']"),
          ("duration", True, "Optional['LoadCase.Duration']"), ("master", True, "Optional[str]"),
          ("primary_effect", True, "Optional['LoadCase']")]),
    (so.PermanentLoadCase, [
        ("__init__", False, None), ("load_type", False, "LoadCase.PermanentLoadType"),
        ("direction", False, "Optional[LoadCase.Direction]"), ("specification", False, "None"),
        ("duration", False, "None"), ("master", False, "None"), ("primary_effect", False, "Optional['LoadCase']"),
        ("_serialize_properties", False, "dict")]),
    (so.VariableLoadCase, [
        ("__init__", False, None), ("load_type", False, "LoadCase.VariableLoadType"),
        ("master", False, "Optional[str]"), ("specification", False, "Optional[LoadCase.Specification]"),
        ("duration", False, "Optional[LoadCase.Duration]"), ("direction", False, "None"),
        ("primary_effect", False, "Optional['LoadCase']"), ("_serialize_properties", False, "dict")]),
])
def test_member_declarations(cls, members):
    names = [n for n in vars(cls) if n == "__init__" or not (n.startswith("__") or n == "_abc_impl")]
    enumerations = [n for n in names if isinstance(vars(cls)[n], type)]
    assert names == enumerations + [m[0] for m in members]
    for name, abstract, annotation in members:
        member = vars(cls)[name]
        is_property = name not in ("__init__", "_serialize_properties")
        assert isinstance(member, property) == is_property, name
        function = member.fget if is_property else member
        assert getattr(member, "__isabstractmethod__", False) == abstract, name
        if name != "__init__":
            assert function.__annotations__ == {"return": annotation}, name
            assert function.__doc__ is None and list(inspect.signature(function).parameters) == ["self"]
        if is_property:
            assert member.fset is None and member.fdel is None


def test_abstract_load_case():
    assert LC.__doc__ == " Abstract base class of all load cases. "
    assert LC.__abstractmethods__ == frozenset({
        "__init__", "_serialize_properties", "direction", "duration", "load_type", "master", "primary_effect",
        "specification"})
    for concrete in (LG, so.PermanentLoadCase, so.VariableLoadCase):
        assert concrete.__abstractmethods__ == frozenset() and concrete.__doc__ is None
    with pytest.raises(TypeError, match="abstract"):
        LC(1, "c", "d", LC.ActionType.PERMANENT, group())

    class Minimal(LC):
        """Runs the base constructor and the bodies of the abstract properties."""
        def __init__(self):
            super().__init__(2, "m", "desc", "action", "group")
        load_type = property(lambda self: super(Minimal, self).load_type)
        direction = property(lambda self: LC.direction.fget(self))
        specification = duration = master = primary_effect = direction

        def _serialize_properties(self):
            return {}

    case = Minimal()
    assert vars(case) == {"_object_id": 2, "_name": "m", "description": "desc", "_load_group": "group",
                          "action_type": "action"}
    assert case.load_group == "group"
    assert (case.load_type, case.direction, case.master, case.primary_effect) == (None,) * 4


# ---- load groups ---------------------------------------------------------------------------------------

@pytest.mark.parametrize("option, relation, load_type, kept, written", [
    (Option.PERMANENT, None, None, (None, None), (None, 0, None)),
    (Option.PERMANENT, Relation.TOGETHER, LoadType.WIND, (None, None), (None, 0, None)),
    (Option.VARIABLE, Relation.STANDARD, LoadType.CAT_A, (Relation.STANDARD, LoadType.CAT_A), (0, 1, 0)),
    (Option.VARIABLE, Relation.TOGETHER, LoadType.RAIN_WATER, (Relation.TOGETHER, LoadType.RAIN_WATER),
     (2, 1, 20)),
    (Option.ACCIDENTAL, None, LoadType.SNOW, (Relation.EXCLUSIVE, None), (1, 2, None)),
    (Option.ACCIDENTAL, Other(), None, (Relation.EXCLUSIVE, None), (1, 2, None)),
    (Option.SEISMIC, Relation.EXCLUSIVE, LoadType.WIND, (Relation.EXCLUSIVE, None), (1, 3, None)),
    (Option.SEISMIC, Relation.TOGETHER, None, (Relation.TOGETHER, None), (2, 3, None)),
])
def test_load_group(option, relation, load_type, kept, written):
    load_group = LG(4, "G", option, relation, load_type)
    assert (load_group.relation, load_group.load_type) == kept
    assert load_group.load_option is option
    assert vars(load_group) == {"_object_id": 4, "_name": "G", "load_option": option, "_relation": kept[0],
                                "_load_type": kept[1]}
    assert list(load_group._serialize()["LoadGroup"].items()) == [
        ("object_id", 4), ("name", "G"), *zip(("relation", "load_option", "load_type"), written)]


@pytest.mark.parametrize("option, relation, load_type, message", [
    (Option.VARIABLE, None, LoadType.CAT_A, "Relation type 'None" + INVALID_OPTION),
    (Option.VARIABLE, None, None, "Relation type 'None" + INVALID_OPTION),
    (Option.VARIABLE, Spec.STANDARD, LoadType.CAT_A, "Relation type 'Specification.STANDARD" + INVALID_OPTION),
    (Option.VARIABLE, "1", LoadType.CAT_A, "Relation type '1" + INVALID_OPTION),
    (Option.VARIABLE, 3, LoadType.CAT_A, "Relation type '3" + INVALID_OPTION),
    (Option.VARIABLE, Relation.STANDARD, None, "Load type 'None" + INVALID_OPTION),
    (Option.VARIABLE, Relation.STANDARD, 9, "Load type '9" + INVALID_OPTION),
    (Option.SEISMIC, Relation.STANDARD, None,
     "Relation type 'RelationOption.STANDARD' is not valid in combination with load type 'seismic'"),
    (Option.SEISMIC, None, None, "Relation type 'None' is not valid in combination with load type 'seismic'"),
    (Option.SEISMIC, 1, None, "Relation type '1' is not valid in combination with load type 'seismic'"),
    (1, Relation.STANDARD, LoadType.CAT_A, "Load option '1' is currently not implemented"),
    (None, None, None, "Load option 'None' is currently not implemented"),
    (LC.ActionType.PERMANENT, None, None, "Load option 'ActionType.PERMANENT' is currently not implemented"),
])
def test_load_group_refusals(option, relation, load_type, message):
    with pytest.raises(ValueError) as error:
        LG(1, "G", option, relation, load_type)
    assert str(error.value) == message


def test_load_group_membership_takes_member_values():
    load_group = LG(1, "G", Option.VARIABLE, 2, 21)
    assert (load_group.relation, load_group.load_type) == (2, 21)
    with pytest.raises(AttributeError):
        load_group._serialize()
    assert LG(2, "G", Option.VARIABLE, relation=Relation.EXCLUSIVE, load_type=LoadType.CAT_H).load_type is \
        LoadType.CAT_H


def test_load_group_uses_the_operators_of_its_arguments():
    class Equal:
        """Equal to everything."""
        def __eq__(self, other):
            return True

        __hash__ = object.__hash__

    class Neither:
        """Neither equal nor unequal to anything."""
        def __eq__(self, other):
            return False

        def __ne__(self, other):
            return False

        __hash__ = object.__hash__

    assert vars(LG(1, "G", Equal(), Relation.TOGETHER, LoadType.SNOW))["_relation"] is None  # taken as PERMANENT
    relation = Neither()
    assert LG(2, "G", Option.SEISMIC, relation).relation is relation


def test_load_group_reads_its_enumerations_through_the_instance():
    class Regrouped(LG):
        class LoadOption(so.Enum):
            PERMANENT = 7
            VARIABLE = 8
            ACCIDENTAL = 9
            SEISMIC = 10

    accidental = Regrouped(1, "G", Regrouped.LoadOption.ACCIDENTAL)
    assert accidental.relation is Relation.EXCLUSIVE
    with pytest.raises(ValueError, match="Load option 'LoadOption.ACCIDENTAL' is currently"):
        Regrouped(1, "G", Option.ACCIDENTAL)


# ---- permanent load cases ------------------------------------------------------------------------------

@pytest.mark.parametrize("load_type, direction, primary, kept, written", [
    (PermanentType.SELF_WEIGHT, None, None, (None, None), {}),
    (PermanentType.SELF_WEIGHT, Direction.POS_X, group(8), (Direction.POS_X, None), {"direction": 5}),
    (PermanentType.SELF_WEIGHT, Direction.NEG_Z, None, (Direction.NEG_Z, None), {"direction": 0}),
    (PermanentType.STANDARD, Direction.POS_X, group(8), (None, None), {}),
    (PermanentType.PRIMARY_EFFECT, Direction.POS_X, group(8), (None, "primary"), {"primary_effect": 8}),
    ("other", Direction.POS_X, group(8), (None, None), {}),
])
def test_permanent_load_case(load_type, direction, primary, kept, written):
    case = so.PermanentLoadCase(3, "LC", "dead load", group(), load_type, direction, primary)
    expected_primary = primary if kept[1] == "primary" else None
    assert (case.direction, case.primary_effect) == (kept[0], expected_primary)
    assert (case.load_type, case.load_group.object_id, case.description) == (load_type, 5, "dead load")
    assert case.action_type is LC.ActionType.PERMANENT
    assert (case.specification, case.duration, case.master) == (None, None, None)
    assert list(vars(case)) == ["_object_id", "_name", "description", "_load_group", "action_type", "_load_type",
                                "_direction", "_primary_effect"]
    if load_type == "other":
        with pytest.raises(AttributeError):
            case._serialize()
        return
    assert list(case._serialize()["PermanentLoadCase"].items()) == [
        ("object_id", 3), ("name", "LC"), ("action_type", 0), ("description", "dead load"), ("load_group", 5),
        ("load_type", load_type.value), *written.items()]


def test_permanent_primary_effect_is_required():
    with pytest.raises(ValueError) as error:
        so.PermanentLoadCase(1, "LC", "d", group(), PermanentType.PRIMARY_EFFECT, Direction.POS_Z)
    assert str(error.value) == "Primary effect must be a valid load case'"
    case = so.PermanentLoadCase(1, "LC", "d", group(), PermanentType.PRIMARY_EFFECT, primary_effect=0)
    assert case.primary_effect == 0
    with pytest.raises(AttributeError):  # 0 is set, but has no number
        case._serialize()
    with pytest.raises(TypeError, match="action_type"):
        so.PermanentLoadCase(1, "LC", "d", group(), PermanentType.STANDARD, action_type=LC.ActionType.PERMANENT)


# ---- variable load cases -------------------------------------------------------------------------------

@pytest.mark.parametrize("load_type, specification, duration, primary, kept, written", [
    (VariableType.STATIC, Spec.SNOW, Duration.LONG, group(8), (Spec.SNOW, None, None), {"specification": 104}),
    (VariableType.STATIC, Spec.STANDARD, Duration.LONG, None, (Spec.STANDARD, Duration.LONG, None),
     {"specification": 100, "duration": 0}),
    (VariableType.STATIC, Spec.EARTHQUAKE, None, None, (Spec.EARTHQUAKE, None, None), {"specification": 103}),
    (VariableType.PRIMARY_EFFECT, None, None, group(8), (Spec.STANDARD, None, "primary"),
     {"specification": 100, "primary_effect": 8}),
    (VariableType.PRIMARY_EFFECT, Spec.TEMPERATURE, Duration.SHORT, group(8), (Spec.STANDARD, None, "primary"),
     {"specification": 100, "primary_effect": 8}),
    (VariableType.PRIMARY_EFFECT, Spec.STANDARD, Duration.INSTANTANEOUS, group(8),
     (Spec.STANDARD, Duration.INSTANTANEOUS, "primary"),
     {"specification": 100, "duration": 3, "primary_effect": 8}),
])
def test_variable_load_case(load_type, specification, duration, primary, kept, written):
    case = so.VariableLoadCase(6, "LC", "snow", group(), load_type, specification, duration, primary)
    expected_primary = primary if kept[2] == "primary" else None
    assert (case.specification, case.duration, case.primary_effect) == (kept[0], kept[1], expected_primary)
    assert (case.master, case.direction, case.load_type) == (None, None, load_type)
    assert case.action_type is LC.ActionType.VARIABLE
    assert list(vars(case)) == ["_object_id", "_name", "description", "_load_group", "action_type", "_load_type",
                                "_master", "_primary_effect", "_duration", "_specification"]
    assert list(case._serialize()["VariableLoadCase"].items()) == [
        ("object_id", 6), ("name", "LC"), ("action_type", 1), ("description", "snow"), ("load_group", 5),
        ("load_type", load_type.value), *written.items()]


def test_variable_load_case_master_and_positions():
    primary = group(2)
    case = so.VariableLoadCase(1, "LC", "d", group(), VariableType.PRIMARY_EFFECT, Spec.STANDARD, Duration.MEDIUM,
                               primary, "LC1")
    assert (case.duration, case.primary_effect, case.master) == (Duration.MEDIUM, primary, "LC1")
    assert list(case._serialize_properties().items())[4:] == [
        ("specification", 100), ("duration", 1), ("master", "LC1"), ("primary_effect", 2)]
    assert so.VariableLoadCase(1, "LC", "d", group(), VariableType.STATIC, Spec.SNOW, master="")._serialize_properties()[
        "master"] == ""


@pytest.mark.parametrize("load_type, specification, duration, primary, message", [
    (VariableType.STATIC, None, Duration.LONG, group(), "Specification 'None" + INVALID_OPTION),
    (VariableType.STATIC, Spec.STANDARD, None, group(), "Duration 'None" + INVALID_OPTION),
    ("other", None, None, None, "Specification 'None" + INVALID_OPTION),
    (VariableType.PRIMARY_EFFECT, None, None, None, "Primary effect must be a valid load case'"),
    (VariableType.PRIMARY_EFFECT, Spec.STANDARD, None, None, "Primary effect must be a valid load case'"),
    (VariableType.PRIMARY_EFFECT, Spec.STANDARD, None, group(), "Duration 'None" + INVALID_OPTION),
])
def test_variable_load_case_refusals(load_type, specification, duration, primary, message):
    with pytest.raises(ValueError) as error:
        so.VariableLoadCase(1, "LC", "d", group(), load_type, specification, duration, primary)
    assert str(error.value) == message


def test_load_cases_read_their_enumerations_from_the_module(monkeypatch):
    class Replaced:
        ActionType = SimpleNamespace(PERMANENT="permanent action")
        PermanentLoadType = PermanentType

    monkeypatch.setattr(so, "LoadCase", Replaced)
    case = so.PermanentLoadCase(1, "LC", "d", group(), PermanentType.SELF_WEIGHT, Direction.POS_Y)
    assert (case.action_type, case.direction) == ("permanent action", Direction.POS_Y)


def test_construction_and_serialisation_do_not_leak():
    load_group = LG(1, "G", Option.VARIABLE, Relation.STANDARD, LoadType.WIND)
    assert_no_leak(lambda: LG(1, "G", Option.SEISMIC, Relation.TOGETHER)._serialize())
    assert_no_leak(lambda: so.PermanentLoadCase(1, "LC", "d", load_group, PermanentType.PRIMARY_EFFECT, None,
                                                group())._serialize())
    assert_no_leak(lambda: so.VariableLoadCase(1, "LC", "d", load_group, VariableType.STATIC, Spec.STANDARD,
                                               Duration.LONG, None, "m")._serialize())
    assert_no_leak(raising(lambda: LG(1, "G", Option.VARIABLE, "x", None), ValueError))
    assert_no_leak(raising(lambda: LG(1, "G", Option.SEISMIC, Relation.STANDARD), ValueError))
    assert_no_leak(raising(lambda: so.VariableLoadCase(1, "LC", "d", load_group, VariableType.STATIC, Spec.STANDARD),
                           ValueError))
