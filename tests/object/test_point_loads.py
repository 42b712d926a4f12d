"""Point forces in nodes and on beams, point moments in nodes."""
import inspect
from types import SimpleNamespace

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "

NODE = SimpleNamespace(object_id=7)
BEAM = SimpleNamespace(object_id=3)
LOAD_CASE = SimpleNamespace(object_id=2)

N, P, M = so.PointLoadNode, so.PointLoad, so.PointMomentNode


# ---- declarations ----------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, namespace", [
    (N, ["CSys", "Direction", "__init__", "node", "load_case", "_serialize_properties"]),
    (P, ["CSys", "CDef", "Direction", "Distribution", "Origin", "Type", "__init__", "beam", "load_case",
         "_serialize_properties"]),
    (M, ["CSys", "Direction", "__init__", "node", "load_case", "_serialize_properties"]),
])
def test_class_namespaces(cls, namespace):
    assert cls.__bases__ == (so.StruxObject,) and cls.__doc__ is None and not cls.__abstractmethods__
    members = [k for k in vars(cls) if k not in ("__module__", "__qualname__", "__doc__", "__abstractmethods__",
                                                   "_abc_impl")]
    assert members == namespace
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    reference = "beam" if cls is P else "node"
    assert vars(cls)[reference].fget.__annotations__ == {"return": reference.capitalize()}
    assert vars(cls)["load_case"].fget.__annotations__ == {"return": "LoadCase"}
    assert vars(cls)[reference].fset is None and vars(cls)["load_case"].fset is None


@pytest.mark.parametrize("enumeration, members, doc", [
    (N.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (N.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
    (P.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (P.CDef, {"ABSOLUTE": 0, "RELATIVE": 1},
     "\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the beam\n"
     "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        "),
    (P.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
    (P.Distribution, {"UNIFORM": 0, "TRAPEZOIDAL": 1}, None),
    (P.Origin, {"FROM_START": 0, "FROM_END": 1},
     "\n        - **FROM_START** - position is measured from the beginning of the beam\n"
     "        - **FROM_END** - position is measured from the end of the beam\n        "),
    (P.Type, {"FORCE": 0}, None),
    (M.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (M.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
])
def test_enumerations(enumeration, members, doc):
    owner, name = enumeration.__qualname__.split(".")
    assert getattr(so, owner).__dict__[name] is enumeration and enumeration.__bases__ == (so.Enum,)
    assert {m.name: m.value for m in enumeration} == members and list(enumeration.__members__) == list(members)
    assert vars(enumeration).get("__doc__") == doc
    assert enumeration.__annotations__ == {m: f"'{enumeration.__qualname__}'" for m in members}


def test_enumerations_are_not_shared():
    assert N.Direction.X != M.Direction.X and N.Direction.Z.value == 2
    assert len({N.CSys, P.CSys, M.CSys}) == 3
    assert P.Type(0) is P.Type.FORCE
    with pytest.raises(ValueError):
        P.Type(1)


@pytest.mark.parametrize("cls, signature, doc, defaults, kwdefaults", [
    (N, "(self, object_id: 'int', name: 'str', node: 'Node', load_case: 'LoadCase', load: 'float', "
        "direction: 'Direction' = None, c_sys: 'CSys' = None, angle: 'Tuple[float, float, float]' = None)",
     FACTORY.format("create_point_load_node"), (None,) * 3, None),
    (P, "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', beam: 'Beam', direction: 'Direction', "
        "load_type: 'Type', load_value: 'float', c_sys: 'CSys' = None, c_def: 'CDef' = None, "
        "position_x: 'float' = None, origin: 'Origin' = None, repeat: 'int' = None, ey: 'float' = None, "
        "ez: 'float' = None, *, angle: 'Tuple[float, float, float]' = None)",
     FACTORY.format("create_point_load"), (None,) * 7, {"angle": None}),
    (M, "(self, object_id: 'int', name: 'str', node: 'Node', load_case: 'LoadCase', load: 'float', "
        "direction: 'Direction', c_sys: 'CSys')",
     "\n        Do not use this __init__ directly, but create the object by "
     ":meth:`~.strux.Model.create_point_moment_node`.\n        ", None, None),
])
def test_constructor_signatures(cls, signature, doc, defaults, kwdefaults):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert (init.__doc__, init.__defaults__, init.__kwdefaults__) == (doc, defaults, kwdefaults)
    assert "return" not in init.__annotations__


@pytest.mark.parametrize("make", [
    lambda: N(1, "n", NODE, LOAD_CASE),
    lambda: N(1, "n", NODE, LOAD_CASE, 1.0, None, None, None, None),
    lambda: P(1, "p", LOAD_CASE, BEAM, P.Direction.Z, P.Type.FORCE),
    lambda: P(1, "p", LOAD_CASE, BEAM, P.Direction.Z, P.Type.FORCE, 1.0, *[None] * 7, (0, 0, 0)),
    lambda: M(1, "m", NODE, LOAD_CASE, 1.0, M.Direction.X),
])
def test_argument_counts_are_enforced(make):
    with pytest.raises(TypeError):
        make()


# ---- point force in a node -------------------------------------------------------------------------

def test_point_load_node_writes_only_what_is_set():
    load = N(5, "PLN5", NODE, LOAD_CASE, -10000.0)
    assert load.node is NODE and load.load_case is LOAD_CASE
    assert vars(load) == {"_object_id": 5, "_name": "PLN5", "_node": NODE, "_load_case": LOAD_CASE,
                          "load": -10000.0, "direction": None, "c_sys": None, "angle": None}
    assert load._serialize() == {"PointLoadNode": {"object_id": 5, "name": "PLN5", "node": 7, "load_case": 2,
                                                   "load": -10000.0}}
    angle = (0.0, 0.0, 0.0)
    full = N(5, "PLN5", NODE, LOAD_CASE, -10000.0, N.Direction.Z, N.CSys.GLOBAL, angle)
    written = full._serialize_properties()
    assert list(written.items()) == [("node", 7), ("load_case", 2), ("load", -10000.0), ("direction", 2),
                                     ("c_sys", 0), ("angle", angle)]
    assert written["angle"] is angle
    full.direction = None
    full.load = 5.0
    assert list(full._serialize_properties().items()) == [("node", 7), ("load_case", 2), ("load", 5.0),
                                                          ("c_sys", 0), ("angle", angle)]
    for name in ("node", "load_case"):
        with pytest.raises(AttributeError):
            setattr(full, name, NODE)


# ---- point force on a beam -------------------------------------------------------------------------

def point_load(*options, **keywords):
    return P(8, "PL8", LOAD_CASE, BEAM, P.Direction.Y, P.Type.FORCE, 12.5, *options, **keywords)


def test_point_load_writes_fixed_keys_and_what_is_set():
    load = point_load(None, None, 0.0)
    assert load.beam is BEAM and load.load_case is LOAD_CASE
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "_beam", "direction", "load_type", "load_value",
                                "c_sys", "c_def", "position_x", "origin", "repeat", "ey", "ez", "angle"]
    assert list(load._serialize_properties().items()) == [
        ("beam", 3), ("load_case", 2), ("direction", 1), ("load_type", 0), ("load_value", 12.5), ("position_x", 0.0)]
    full = point_load(P.CSys.GLOBAL, P.CDef.ABSOLUTE, 1.5, P.Origin.FROM_START, 3, 0.0, -0.1, angle=[0, 0, 90])
    assert list(full._serialize_properties().items()) == [
        ("beam", 3), ("load_case", 2), ("direction", 1), ("load_type", 0), ("load_value", 12.5), ("c_sys", 0),
        ("c_def", 0), ("position_x", 1.5), ("origin", 0), ("repeat", 3), ("ey", 0.0), ("ez", -0.1),
        ("angle", [0, 0, 90])]
    full.load_value = -1.0
    full.c_def = None
    written = full._serialize_properties()
    assert written["load_value"] == -1.0 and "c_def" not in written
    for name in ("beam", "load_case"):
        with pytest.raises(AttributeError):
            setattr(full, name, BEAM)


def test_point_load_takes_angle_only_by_keyword():
    assert point_load(*[None] * 7).angle is None
    with pytest.raises(TypeError):
        point_load(*[None] * 7, (0, 0, 0))
    assert point_load(angle=(1, 2, 3))._serialize_properties()["angle"] == (1, 2, 3)


# ---- point moment in a node ------------------------------------------------------------------------

def test_point_moment_node_always_writes_five_keys():
    moment = M(9, "PM9", NODE, LOAD_CASE, 0.0, M.Direction.X, M.CSys.GLOBAL)
    assert moment.node is NODE and moment.load_case is LOAD_CASE
    assert list(vars(moment)) == ["_object_id", "_name", "_node", "_load_case", "load", "direction", "c_sys"]
    assert list(moment._serialize_properties().items()) == [
        ("node", 7), ("load_case", 2), ("load", 0.0), ("direction", 0), ("c_sys", 0)]
    moment.direction = M.Direction.Z
    assert moment._serialize_properties()["direction"] == 2


@pytest.mark.parametrize("make", [
    lambda: M(9, "PM9", NODE, LOAD_CASE, 1.0, M.Direction.X, None),
    lambda: M(9, "PM9", SimpleNamespace(), LOAD_CASE, 1.0, M.Direction.X, M.CSys.LOCAL),
    lambda: N(5, "n", NODE, LOAD_CASE, 1.0, c_sys=1),
    lambda: P(8, "p", LOAD_CASE, BEAM, None, P.Type.FORCE, 1.0),
    lambda: point_load(None, None, None, "FROM_END"),
])
def test_serialisation_needs_members_and_references(make):
    load = make()
    before = dict(vars(load))
    with pytest.raises(AttributeError):
        load._serialize()
    assert vars(load) == before


def test_construction_and_serialisation_do_not_leak():
    assert_no_leak(lambda: (n := N(5, "n", NODE, LOAD_CASE, 1.0, N.Direction.Z, N.CSys.LOCAL, (0, 0, 0))).node
                   and n._serialize())
    assert_no_leak(lambda: point_load(P.CSys.LOCAL, P.CDef.RELATIVE, 0.5, angle=(1, 2, 3))._serialize())
    assert_no_leak(lambda: M(9, "m", NODE, LOAD_CASE, 1.0, M.Direction.X, M.CSys.GLOBAL)._serialize())
    assert_no_leak(raising(lambda: M(9, "m", NODE, LOAD_CASE, 1.0, M.Direction.X, None)._serialize(),
                           AttributeError))
    assert_no_leak(raising(lambda: point_load(*[None] * 8), TypeError))
