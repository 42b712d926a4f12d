"""Line forces and line moments on beams and on plane edges."""
import inspect
import re
from types import SimpleNamespace

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
FACTORY_WITH_PERIOD = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`.\n        "

BEAM_C_DEF = ("\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the beam\n"
              "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        ")
BEAM_ORIGIN = ("\n        - **FROM_START** - position is measured from the beginning of the beam\n"
               "        - **FROM_END** - position is measured from the end of the beam\n        ")
EDGE_C_DEF = BEAM_C_DEF.replace("length of the beam", "length of the plane edge")
EDGE_ORIGIN = BEAM_ORIGIN.replace("of the beam", "of the plane edge")

POSITIONS_MESSAGE = "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"
LOCATION_MESSAGE = "location must be Location.LENGTH with c_sys = CSys.LOCAL."


def numbered(object_id, **attributes):
    return SimpleNamespace(object_id=object_id, **attributes)


def plane(object_id=6, corners=4):
    nodes = [numbered(100 + i) for i in range(corners)]
    return SimpleNamespace(object_id=object_id, corner_nodes=list(nodes), _corner_nodes=nodes)


def edge_message(count):
    return f"^{re.escape(f'edge must be between 1 and number of edges on plane ({count}).')}$"


BEAM = numbered(3)
LOAD_CASE = numbered(1)


# ---- declarations ----------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, namespace", [
    (so.LineLoad, ["CSys", "CDef", "Direction", "Distribution", "Origin", "Type", "__init__", "beam", "load_case",
                   "_serialize_properties"]),
    (so.LineMomentOnBeam, ["CDef", "Direction", "Origin", "__init__", "_serialize_properties"]),
    (so.LineMomentOnPlane, ["CDef", "Direction", "Origin", "__init__", "plane", "_serialize_properties"]),
    (so.LineForceSurface, ["CSys", "Direction", "Distribution", "Location", "CDef", "Origin", "__init__", "plane",
                           "load_case", "c_sys", "location", "distribution", "c_def", "position_x1", "position_x2",
                           "origin", "_serialize_properties"]),
])
def test_class_namespaces(cls, namespace):
    assert cls.__bases__ == (so.StruxObject,) and cls.__doc__ is None
    assert not cls.__abstractmethods__
    members = [k for k in vars(cls) if k not in ("__module__", "__qualname__", "__doc__", "__abstractmethods__",
                                                   "_abc_impl")]
    assert members == namespace
    for name in namespace:
        member = vars(cls)[name]
        if isinstance(member, property):
            assert member.fset is None and member.fget.__doc__ is None
            assert list(member.fget.__annotations__) == ["return"]


@pytest.mark.parametrize("enumeration, members, doc", [
    (so.LineLoad.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (so.LineLoad.CDef, {"ABSOLUTE": 0, "RELATIVE": 1}, BEAM_C_DEF),
    (so.LineLoad.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
    (so.LineLoad.Distribution, {"UNIFORM": 0, "TRAPEZOIDAL": 1}, None),
    (so.LineLoad.Origin, {"FROM_START": 0, "FROM_END": 1}, BEAM_ORIGIN),
    (so.LineLoad.Type, {"FORCE": 0, "SELF_WEIGHT": 1}, None),
    (so.LineMomentOnBeam.CDef, {"ABSOLUTE": 0, "RELATIVE": 1}, BEAM_C_DEF),
    (so.LineMomentOnBeam.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
    (so.LineMomentOnBeam.Origin, {"FROM_START": 0, "FROM_END": 1}, BEAM_ORIGIN),
    (so.LineMomentOnPlane.CDef, {"ABSOLUTE": 0, "RELATIVE": 1}, EDGE_C_DEF),
    (so.LineMomentOnPlane.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
    (so.LineMomentOnPlane.Origin, {"FROM_START": 0, "FROM_END": 1}, EDGE_ORIGIN),
    (so.LineForceSurface.CSys, {"GLOBAL": 0, "LOCAL": 1}, None),
    (so.LineForceSurface.Direction, {"X": 0, "Y": 1, "Z": 2}, None),
    (so.LineForceSurface.Distribution, {"UNIFORM": 0, "TRAPEZOIDAL": 1}, None),
    (so.LineForceSurface.Location, {"LENGTH": 0, "PROJECTION": 1}, None),
    (so.LineForceSurface.CDef, {"ABSOLUTE": 0, "RELATIVE": 1}, EDGE_C_DEF),
    (so.LineForceSurface.Origin, {"FROM_START": 0, "FROM_END": 1}, EDGE_ORIGIN),
])
def test_enumerations(enumeration, members, doc):
    owner, name = enumeration.__qualname__.split(".")
    assert getattr(so, owner).__dict__[name] is enumeration and not hasattr(so, name)
    assert enumeration.__bases__ == (so.Enum,) and enumeration.__module__ == so.__name__
    assert {m.name: m.value for m in enumeration} == members and list(enumeration.__members__) == list(members)
    assert vars(enumeration).get("__doc__") == doc
    assert enumeration.__annotations__ == {m: f"'{enumeration.__qualname__}'" for m in members}


def test_enumerations_of_different_classes_are_distinct():
    assert so.LineLoad.CDef.ABSOLUTE != so.LineMomentOnBeam.CDef.ABSOLUTE
    assert so.LineLoad.CDef is not so.LineForceSurface.CDef
    assert so.LineLoad.Type(1) is so.LineLoad.Type.SELF_WEIGHT
    with pytest.raises(ValueError):
        so.LineForceSurface.Location(2)


@pytest.mark.parametrize("cls, signature, doc", [
    (so.LineLoad,
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', beam: 'Beam', load_type: 'Type', "
     "distribution: 'Distribution', load_start: 'float', load_end: 'float', direction: 'Direction', c_sys: 'CSys', "
     "position_start: 'float', position_end: 'float', c_def: 'CDef', origin: 'Origin', ey: 'float', ez: 'float')",
     FACTORY.format("create_line_load")),
    (so.LineMomentOnBeam,
     "(self, object_id: 'int', name: 'str', beam: 'Beam', load_case: 'LoadCase', m1: 'float', m2: 'float' = None, "
     "direction: 'Direction' = None, c_def: 'CDef' = None, position_x1: 'float' = None, "
     "position_x2: 'float' = None, origin: 'Origin' = None)",
     FACTORY_WITH_PERIOD.format("create_line_moment_on_beam")),
    (so.LineMomentOnPlane,
     "(self, object_id: 'int', name: 'str', edge: \"Union[Tuple[Plane, int], 'InternalEdge']\", "
     "load_case: 'LoadCase', m1: 'float', m2: 'float' = None, direction: 'Direction' = None, c_def: 'CDef' = None, "
     "position_x1: 'float' = None, position_x2: 'float' = None, origin: 'Origin' = None)",
     FACTORY_WITH_PERIOD.format("create_line_moment_on_plane")),
    (so.LineForceSurface,
     "(self, object_id: 'int', name: 'str', edge: \"Union[Tuple['Plane', int], 'InternalEdge']\", "
     "load_case: 'LoadCase', p1: 'float', p2: 'float' = None, direction: 'Direction' = None, "
     "location: 'Location' = None, c_sys: 'CSys' = None, c_def: 'CDef' = None, position_x1: 'float' = None, "
     "position_x2: 'float' = None, origin: 'Origin' = None)",
     FACTORY.format("create_line_load_on_plane")),
])
def test_constructor_signatures(cls, signature, doc):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == doc and init.__kwdefaults__ is None and init.__qualname__ == f"{cls.__name__}.__init__"
    assert "return" not in init.__annotations__
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}


@pytest.mark.parametrize("cls, getter, annotation", [
    (so.LineLoad, "beam", "Beam"),
    (so.LineLoad, "load_case", "LoadCase"),
    (so.LineMomentOnPlane, "plane", "Plane"),
    (so.LineForceSurface, "plane", "Plane"),
    (so.LineForceSurface, "load_case", "LoadCase"),
    (so.LineForceSurface, "c_sys", "'LineForceSurface.CSys'"),
    (so.LineForceSurface, "location", "'LineForceSurface.Location'"),
    (so.LineForceSurface, "distribution", "'LineForceSurface.Distribution'"),
    (so.LineForceSurface, "c_def", "'LineForceSurface.CDef'"),
    (so.LineForceSurface, "position_x1", "Optional[float]"),
    (so.LineForceSurface, "position_x2", "Optional[float]"),
    (so.LineForceSurface, "origin", "'LineForceSurface.Origin'"),
])
def test_property_annotations(cls, getter, annotation):
    assert vars(cls)[getter].fget.__annotations__ == {"return": annotation}


@pytest.mark.parametrize("make", [
    lambda: so.LineLoad(*range(15)),
    lambda: so.LineMomentOnBeam(1, "m", BEAM, LOAD_CASE),
    lambda: so.LineMomentOnPlane(1, "m", (plane(), 1), LOAD_CASE, 1.0, *range(7)),
    lambda: so.LineForceSurface(1, "f", (plane(), 1), LOAD_CASE, 1.0, *range(9)),
])
def test_argument_counts_are_enforced(make):
    with pytest.raises(TypeError):
        make()


# ---- line load on a beam ---------------------------------------------------------------------------

def line_load(**changes):
    arguments = dict(object_id=2, name="LL2", load_case=LOAD_CASE, beam=BEAM, load_type=so.LineLoad.Type.FORCE,
                     distribution=so.LineLoad.Distribution.TRAPEZOIDAL, load_start=-1.5, load_end=-2.5,
                     direction=so.LineLoad.Direction.Z, c_sys=so.LineLoad.CSys.LOCAL, position_start=0.0,
                     position_end=1.0, c_def=so.LineLoad.CDef.RELATIVE, origin=so.LineLoad.Origin.FROM_END,
                     ey=0.1, ez=-0.2)
    arguments.update(changes)
    return so.LineLoad(*arguments.values())


def test_line_load_keeps_and_writes_everything():
    load = line_load()
    assert load.beam is BEAM and load.load_case is LOAD_CASE
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "_beam", "load_type", "distribution",
                                "load_start", "load_end", "direction", "c_sys", "position_start", "position_end",
                                "c_def", "origin", "ey", "ez"]
    assert list(load._serialize()["LineLoad"].items()) == [
        ("object_id", 2), ("name", "LL2"), ("beam", 3), ("load_type", 0), ("load_case", 1), ("direction", 2),
        ("distribution", 1), ("load_start", -1.5), ("load_end", -2.5), ("c_sys", 1), ("position_start", 0.0),
        ("position_end", 1.0), ("c_def", 1), ("origin", 1), ("ey", 0.1), ("ez", -0.2)]
    load.load_end = -4.0
    assert load._serialize_properties()["load_end"] == -4.0
    for name in ("beam", "load_case"):
        with pytest.raises(AttributeError):
            setattr(load, name, BEAM)


def test_line_load_stores_anything_but_writes_only_members_and_references():
    load = line_load(c_sys=None, beam="not a beam")
    assert load.c_sys is None and load.beam == "not a beam"
    with pytest.raises(AttributeError):
        load._serialize_properties()
    with pytest.raises(AttributeError, match="value"):
        line_load(c_sys=None)._serialize_properties()


# ---- line moments ----------------------------------------------------------------------------------

def moment_on_beam(*options):
    return so.LineMomentOnBeam(4, "M", BEAM, LOAD_CASE, 2000.0, *options)


def moment_on_plane(edge, *options):
    return so.LineMomentOnPlane(5, "M", edge, LOAD_CASE, 2000.0, *options)


def test_line_moment_on_beam_writes_only_what_is_set():
    moment = moment_on_beam()
    assert list(moment._serialize_properties().items()) == [("beam", 3), ("load_case", 1), ("m1", 2000.0)]
    assert vars(moment) == {"_object_id": 4, "_name": "M", "_beam": BEAM, "_load_case": LOAD_CASE, "m1": 2000.0,
                            "m2": None, "_direction": None, "_c_def": None, "_position_x1": None,
                            "_position_x2": None, "_origin": None}
    cls = so.LineMomentOnBeam
    full = moment_on_beam(0.0, cls.Direction.X, cls.CDef.ABSOLUTE, 0.0, 2.5, cls.Origin.FROM_START)
    assert list(full._serialize_properties().items()) == [
        ("beam", 3), ("load_case", 1), ("m1", 2000.0), ("m2", 0.0), ("direction", 0), ("c_def", 0),
        ("position_x1", 0.0), ("position_x2", 2.5), ("origin", 0)]
    relative = moment_on_beam(None, None, cls.CDef.RELATIVE)
    assert list(relative._serialize_properties()) == ["beam", "load_case", "m1", "c_def"]
    relative.m2 = 1000.0
    assert list(relative._serialize_properties().items())[3] == ("m2", 1000.0)


@pytest.mark.parametrize("make, absolute", [
    (moment_on_beam, so.LineMomentOnBeam.CDef.ABSOLUTE),
    (lambda *options: moment_on_plane((plane(), 1), *options), so.LineMomentOnPlane.CDef.ABSOLUTE),
    (lambda *options: force((plane(), 1), *options[:2], None, None, *options[2:]), so.LineForceSurface.CDef.ABSOLUTE),
], ids=["beam", "plane", "force"])
@pytest.mark.parametrize("x1, x2", [(None, 2.5), (0.0, None), (None, None)])
def test_position_rule(make, absolute, x1, x2):
    with pytest.raises(ValueError, match=f"^{re.escape(POSITIONS_MESSAGE)}$"):
        make(None, None, absolute, x1, x2)
    assert make(None, None, absolute, 0, 0.0)._c_def is absolute


def test_position_rule_compares_with_the_own_class_member():
    # Another class's ABSOLUTE is a different member: no positions are demanded.
    moment = moment_on_beam(None, None, so.LineLoad.CDef.ABSOLUTE)
    assert moment._serialize_properties()["c_def"] == 0


def test_line_moment_on_plane_writes_the_edge_and_what_is_set():
    pair_plane = plane(object_id=6)
    moment = moment_on_plane((pair_plane, 2))
    assert moment.plane is pair_plane
    assert list(moment._serialize_properties().items()) == [("edge", (6, 2)), ("load_case", 1), ("m1", 2000.0)]
    cls = so.LineMomentOnPlane
    full = moment_on_plane((pair_plane, 4), -1.0, cls.Direction.Y, cls.CDef.ABSOLUTE, 0, 1.5, cls.Origin.FROM_END)
    assert list(full._serialize_properties().items()) == [
        ("edge", (6, 4)), ("load_case", 1), ("m1", 2000.0), ("m2", -1.0), ("direction", 1), ("c_def", 0),
        ("position_x1", 0), ("position_x2", 1.5), ("origin", 1)]
    assert list(vars(full))[2:] == ["_edge", "_load_case", "m1", "m2", "_direction", "_c_def", "_position_x1",
                                    "_position_x2", "_origin"]
    with pytest.raises(AttributeError):
        full.plane = pair_plane


# ---- plane edges -------------------------------------------------------------------------------------

def force(edge, *options, **keywords):
    return so.LineForceSurface(7, "F", edge, LOAD_CASE, -5.0, *options, **keywords)


EDGE_CLASSES = pytest.mark.parametrize("make", [moment_on_plane, force], ids=["moment", "force"])


@EDGE_CLASSES
@pytest.mark.parametrize("number, accepted", [(1, True), (4, True), (2.5, True), (0.5, True), (0, False),
                                              (5, False), (-1, False), (4.5, False)])
def test_edge_number_on_a_plane_with_corners(make, number, accepted):
    edge = (plane(corners=4), number)
    if accepted:
        assert make(edge)._edge is edge
    else:
        with pytest.raises(ValueError, match=edge_message(4)):
            make(edge)


def test_edge_number_on_a_plane_without_corners():
    circular = plane(corners=0)
    for number in (1, 0, 99):
        with pytest.raises(ValueError, match=edge_message(0)):
            moment_on_plane((circular, number))
        assert force((circular, number))._serialize_properties()["edge"] == (6, number)
    # The force does not even read the number; writing it reads it.
    lone = force((circular,))
    with pytest.raises(IndexError):
        lone._serialize_properties()


@EDGE_CLASSES
def test_internal_edge_is_taken_unchecked(make):
    internal = SimpleNamespace(object_id=11, plane=plane())
    load = make(internal)
    assert load.plane is internal.plane
    assert load._serialize_properties()["edge"] == 11
    # Only a tuple is a pair: a list is taken for an internal edge.
    listed = make([plane(), 99])
    with pytest.raises(AttributeError):
        listed._serialize_properties()


@EDGE_CLASSES
@pytest.mark.parametrize("edge, error", [
    ((), IndexError),
    ((plane(),), IndexError),
    ((numbered(6), 1), AttributeError),
    ((plane(), "2"), TypeError),
    ((plane(), None), TypeError),
])
def test_malformed_pairs_fail_with_the_interpreters_errors(make, edge, error):
    with pytest.raises(error):
        make(edge)


@EDGE_CLASSES
def test_edge_rule_on_a_tuple_subclass(make):
    class Pair(tuple):
        pass

    with pytest.raises(ValueError, match=edge_message(4)):
        make(Pair((plane(), 5)))
    assert make(Pair((plane(), 3)))._serialize_properties()["edge"] == (6, 3)


# ---- line force on a plane edge ----------------------------------------------------------------------

F = so.LineForceSurface


@pytest.mark.parametrize("location, c_sys, accepted", [
    (None, F.CSys.LOCAL, False),
    (F.Location.PROJECTION, F.CSys.LOCAL, False),
    (F.Location.LENGTH, F.CSys.LOCAL, True),
    (F.Location.PROJECTION, F.CSys.GLOBAL, True),
    (None, F.CSys.GLOBAL, True),
    (F.Location.PROJECTION, None, True),
    (None, so.LineLoad.CSys.LOCAL, True),
])
def test_force_coordinate_system_rule(location, c_sys, accepted):
    make = lambda: force((plane(), 1), None, None, location, c_sys)
    if accepted:
        assert make()._c_sys is c_sys
    else:
        with pytest.raises(ValueError, match=f"^{re.escape(LOCATION_MESSAGE)}$"):
            make()


@pytest.mark.parametrize("edge_number, c_def, x1, c_sys, message", [
    (5, F.CDef.ABSOLUTE, None, F.CSys.LOCAL, edge_message(4)),
    (1, F.CDef.ABSOLUTE, None, F.CSys.LOCAL, re.escape(POSITIONS_MESSAGE)),
    (1, F.CDef.ABSOLUTE, 0.0, F.CSys.LOCAL, re.escape(LOCATION_MESSAGE)),
])
def test_force_rules_apply_in_order(edge_number, c_def, x1, c_sys, message):
    with pytest.raises(ValueError, match=message):
        force((plane(), edge_number), c_sys=c_sys, c_def=c_def, position_x1=x1, position_x2=2.0)


def logging_subclass(cls, log):
    def __setattr__(self, key, value):
        log.append(key)
        cls.__setattr__(self, key, value)

    return type("Logged" + cls.__name__, (cls,), {"__setattr__": __setattr__})


@pytest.mark.parametrize("cls, arguments", [
    (so.LineMomentOnBeam, (BEAM, LOAD_CASE, 1.0, None, None, so.LineMomentOnBeam.CDef.ABSOLUTE)),
    (so.LineMomentOnPlane, ((plane(), 5), LOAD_CASE, 1.0)),
    (so.LineMomentOnPlane, ((plane(), 1), LOAD_CASE, 1.0, None, None, so.LineMomentOnPlane.CDef.ABSOLUTE)),
    (so.LineForceSurface, ((plane(), 5), LOAD_CASE, 1.0)),
    (so.LineForceSurface, ((plane(), 1), LOAD_CASE, 1.0, None, None, None, F.CSys.LOCAL)),
])
def test_rules_run_after_the_base_constructor_and_before_anything_is_stored(cls, arguments):
    log = []
    with pytest.raises(ValueError):
        logging_subclass(cls, log)(1, "x", *arguments)
    assert log == ["_object_id", "_name"]


def test_force_with_only_required_arguments_reads_defaults_and_writes_three_keys():
    pair_plane = plane(object_id=9)
    load = force((pair_plane, 3))
    assert (load.plane, load.load_case, load.c_sys, load.location, load.c_def, load.origin, load.distribution,
            load.position_x1, load.position_x2) == (
        pair_plane, LOAD_CASE, F.CSys.LOCAL, F.Location.LENGTH, F.CDef.RELATIVE, F.Origin.FROM_START,
        F.Distribution.UNIFORM, None, None)
    assert list(load._serialize()["LineForceSurface"].items()) == [
        ("object_id", 7), ("name", "F"), ("edge", (9, 3)), ("load_case", 1), ("p1", -5.0)]
    load.p2 = -6.0
    assert load.distribution is F.Distribution.TRAPEZOIDAL
    assert list(load._serialize_properties()) == ["edge", "load_case", "p1", "p2"]
    for name in ("plane", "load_case", "c_sys", "location", "distribution", "c_def", "position_x1", "position_x2",
                 "origin"):
        with pytest.raises(AttributeError):
            setattr(load, name, None)


def test_force_properties_read_back_members_of_value_zero_and_stored_options():
    load = force((plane(), 1), None, None, F.Location.PROJECTION)
    assert load.c_sys is F.CSys.LOCAL and load.location is F.Location.PROJECTION
    assert load._serialize_properties()["location"] == 1 and "c_sys" not in load._serialize_properties()
    zeros = force((plane(), 1), 0.0, F.Direction.X, F.Location.LENGTH, F.CSys.GLOBAL, F.CDef.ABSOLUTE, 0.0, 0.0,
                  F.Origin.FROM_START)
    assert (zeros.c_sys, zeros.location, zeros.c_def, zeros.origin, zeros.distribution) == (
        F.CSys.GLOBAL, F.Location.LENGTH, F.CDef.ABSOLUTE, F.Origin.FROM_START, F.Distribution.TRAPEZOIDAL)
    assert list(zeros._serialize_properties().items()) == [
        ("edge", (6, 1)), ("load_case", 1), ("p1", -5.0), ("p2", 0.0), ("direction", 0), ("c_sys", 0),
        ("location", 0), ("c_def", 0), ("position_x1", 0.0), ("position_x2", 0.0), ("origin", 0)]
    assert list(vars(zeros))[2:] == ["_edge", "_load_case", "direction", "p1", "p2", "_c_sys", "_location", "_c_def",
                                     "_position_x1", "_position_x2", "_origin"]
    # A false stored option falls back to the default on reading, but is written as stored.
    falsy = force((plane(), 1), None, None, 0, None, "", None, None, 0)
    assert (falsy.location, falsy.c_def, falsy.origin) == (F.Location.LENGTH, F.CDef.RELATIVE, F.Origin.FROM_START)
    with pytest.raises(AttributeError):
        falsy._serialize_properties()


def test_construction_and_serialisation_do_not_leak():
    assert_no_leak(lambda: line_load()._serialize())
    assert_no_leak(lambda: moment_on_beam(1.0, so.LineMomentOnBeam.Direction.Z)._serialize())
    assert_no_leak(lambda: (m := moment_on_plane((plane(), 2), 1.0)).plane and m._serialize())
    assert_no_leak(lambda: (f := force((plane(), 1), 2.0)).c_sys and f.distribution and f._serialize())
    assert_no_leak(raising(lambda: force((plane(), 5)), ValueError))
    assert_no_leak(raising(lambda: force((plane(), 1), c_sys=F.CSys.LOCAL), ValueError))
    assert_no_leak(raising(lambda: moment_on_beam(None, None, so.LineMomentOnBeam.CDef.ABSOLUTE), ValueError))
    assert_no_leak(raising(lambda: line_load(c_sys=None)._serialize(), AttributeError))
