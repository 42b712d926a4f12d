"""Surface loads on planes and thermal loads on beams and planes."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "

SL = so.SurfaceLoad
TL = so.ThermalLoad
TS = so.ThermalSurfaceLoad


class Ref:
    """Stands in for a load case, a plane or a beam: only its number is read."""

    def __init__(self, object_id):
        self.object_id = object_id


LC, PLANE, BEAM = Ref(2), Ref(8), Ref(5)


def test_enumerations():
    expected = {
        SL.Direction: [("X", 0), ("Y", 1), ("Z", 2)],
        SL.Type: [("FORCE", 0), ("SELF_WEIGHT", 1)],
        SL.CSys: [("GLOBAL", 0), ("LOCAL", 1)],
        SL.Location: [("LENGTH", 0), ("PROJECTION", 1)],
        TL.Distribution: [("CONSTANT", 0), ("LINEAR", 1)],
        TL.CDef: [("ABSOLUTE", 0), ("RELATIVE", 1)],
        TL.Origin: [("FROM_START", 0), ("FROM_END", 1)],
        TS.Distribution: [("CONSTANT", 0), ("LINEAR", 1)],
    }
    for enum, members in expected.items():
        assert [(m.name, m.value) for m in enum] == members
        assert enum.__annotations__ == {name: f"'{enum.__qualname__}'" for name, _ in members}
        if enum not in (TL.CDef, TL.Origin):
            assert enum.__doc__ is None
    assert TL.CDef.__doc__ == (
        "\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the beam\n"
        "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        ")
    assert TL.Origin.__doc__ == (
        "\n        - **FROM_START** - position is measured from the beginning of the beam\n"
        "        - **FROM_END** - position is measured from the end of the beam\n        ")
    assert TL.Distribution.LINEAR != TS.Distribution.LINEAR
    assert SL.Type(1) is SL.Type.SELF_WEIGHT


@pytest.mark.parametrize("cls, members, signature, defaults, factory", [
    (SL, ["Direction", "Type", "CSys", "Location", "__init__", "plane", "load_case", "_serialize_properties"],
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', plane: 'Plane', direction: 'Direction', "
     "load_type: 'Type', load_value: 'float', c_sys: 'CSys', location: 'Location')",
     None, "create_surface_load"),
    (TL, ["Distribution", "CDef", "Origin", "__init__", "beam", "load_case", "_serialize_properties"],
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', beam: 'Beam', distribution: 'Distribution', "
     "delta: 'float', left_delta: 'float', right_delta: 'float', top_delta: 'float', bottom_delta: 'float', "
     "position_start: 'float', position_end: 'float', c_def: 'CDef', origin: 'Origin')",
     None, "create_thermal_load"),
    (TS, ["Distribution", "__init__", "_serialize_properties"],
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', plane: 'Plane', delta: 'float' = None, "
     "top_delta: 'float' = None, bottom_delta: 'float' = None)",
     (None, None, None), "create_thermal_surface_load"),
])
def test_declarations(cls, members, signature, defaults, factory):
    assert cls.__bases__ == (so.StruxObject,) and cls.__doc__ is None
    assert cls.__abstractmethods__ == frozenset()
    assert [k for k in vars(cls) if not k.startswith("__") or k == "__init__"][:len(members)] == members
    assert str(inspect.signature(cls.__init__)) == signature
    assert cls.__init__.__defaults__ == defaults and cls.__init__.__kwdefaults__ is None
    assert cls.__init__.__doc__ == FACTORY.format(factory)
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}


def test_property_declarations():
    annotations = {(cls.__name__, name): getattr(cls, name).fget.__annotations__
                   for cls, name in ((SL, "plane"), (SL, "load_case"), (TL, "beam"), (TL, "load_case"))}
    assert annotations == {("SurfaceLoad", "plane"): {"return": "Plane"},
                           ("SurfaceLoad", "load_case"): {"return": "LoadCase"},
                           ("ThermalLoad", "beam"): {"return": "Beam"},
                           ("ThermalLoad", "load_case"): {"return": "LoadCase"}}


@pytest.mark.parametrize("cls, count", [(SL, 8), (TL, 13), (TS, 3)])
def test_missing_arguments(cls, count):
    with pytest.raises(TypeError):
        cls(*range(count))


def test_surface_load():
    load = SL(1, "s", LC, PLANE, SL.Direction.Z, SL.Type.SELF_WEIGHT, -2.5, SL.CSys.LOCAL, SL.Location.PROJECTION)
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "_plane", "direction", "load_type",
                                "load_value", "c_sys", "location"]
    assert load.plane is PLANE and load.load_case is LC
    assert list(load._serialize()["SurfaceLoad"].items()) == [
        ("object_id", 1), ("name", "s"), ("plane", 8), ("load_case", 2), ("direction", 2), ("load_type", 1),
        ("load_value", -2.5), ("c_sys", 1), ("location", 1)]
    load.load_value = None
    assert load._serialize_properties()["load_value"] is None
    for name in ("plane", "load_case"):
        with pytest.raises(AttributeError):
            setattr(load, name, Ref(1))


def thermal(distribution=TL.Distribution.LINEAR, delta=None, c_def=TL.CDef.RELATIVE):
    return TL(1, "t", LC, BEAM, distribution, delta, 1.0, 2.0, 3.0, 4.0, 0.25, 0.75, c_def, TL.Origin.FROM_END)


def test_thermal_load():
    load = thermal()
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "_beam", "distribution", "delta",
                                "left_delta", "right_delta", "top_delta", "bottom_delta", "c_def",
                                "position_start", "position_end", "origin"]
    assert load.beam is BEAM and load.load_case is LC
    assert list(load._serialize()["ThermalLoad"].items()) == [
        ("object_id", 1), ("name", "t"), ("beam", 5), ("load_case", 2), ("distribution", 1), ("delta", None),
        ("left_delta", 1.0), ("right_delta", 2.0), ("top_delta", 3.0), ("bottom_delta", 4.0), ("c_def", 1),
        ("position_start", 0.25), ("position_end", 0.75), ("origin", 1)]
    with pytest.raises(AttributeError):
        load.beam = BEAM


def test_thermal_load_enumerations_must_be_members():
    with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'value'"):
        thermal(c_def=None)._serialize_properties()


@pytest.mark.parametrize("deltas, distribution", [
    ((0.0,), TS.Distribution.CONSTANT),
    ((5, None, 1), TS.Distribution.CONSTANT),
    ((None, 0, 0), TS.Distribution.LINEAR),
    ((1, 2, 3), TS.Distribution.CONSTANT),
])
def test_thermal_surface_load_accepted(deltas, distribution):
    load = TS(4, "ts", LC, PLANE, *deltas)
    full = (deltas + (None, None))[:3]
    assert vars(load) == {"_object_id": 4, "_name": "ts", "_load_case": LC, "_plane": PLANE, "delta": full[0],
                          "top_delta": full[1], "bottom_delta": full[2], "_distribution": distribution}
    assert list(load._serialize()["ThermalSurfaceLoad"].items()) == [
        ("object_id", 4), ("name", "ts"), ("plane", 8), ("load_case", 2), ("delta", full[0]),
        ("top_delta", full[1]), ("bottom_delta", full[2])]
    assert not hasattr(load, "plane") and not hasattr(load, "load_case")


@pytest.mark.parametrize("deltas", [(), (None, 1), (None, None, 1), (None, None, None)])
def test_thermal_surface_load_refused(deltas):
    with pytest.raises(ValueError) as error:
        TS(4, "ts", LC, PLANE, *deltas)
    assert str(error.value) == "top_delta and bottom_delta must be defined if delta = None"


def test_thermal_surface_load_checks_after_storing_and_records_the_form_last():
    log = []

    class Logged(TS):
        def __setattr__(self, key, value):
            log.append(key)
            super().__setattr__(key, value)

    stored = ["_object_id", "_name", "_load_case", "_plane", "delta", "top_delta", "bottom_delta"]
    with pytest.raises(ValueError):
        Logged(4, "ts", LC, PLANE, None, 1.0)
    assert log == stored
    log.clear()
    Logged(4, "ts", LC, PLANE, None, 1.0, 2.0)
    assert log == stored + ["_distribution"]


def test_surface_and_thermal_loads_do_not_leak():
    assert_no_leak(lambda: SL(1, "s", LC, PLANE, SL.Direction.Z, SL.Type.FORCE, 1, SL.CSys.GLOBAL,
                              SL.Location.LENGTH)._serialize())
    assert_no_leak(lambda: thermal()._serialize())
    assert_no_leak(lambda: TS(1, "ts", LC, PLANE, None, 1, 2)._serialize())
    assert_no_leak(raising(lambda: TS(1, "ts", LC, PLANE), ValueError))
    assert_no_leak(raising(lambda: thermal(c_def=None)._serialize(), AttributeError))
