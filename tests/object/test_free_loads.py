"""Free loads: point, line and surface loads placed by XY coordinates."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "

FL = so.FreeLoad
SD = so.FreeSurfaceLoad.Distribution
SQUARE = [(0, 0), (1, 0), (1, 1), (0, 1)]


class Ref:
    """Stands in for a load case or a plane: only its number is read."""

    def __init__(self, object_id):
        self.object_id = object_id


LC = Ref(4)


def test_enumerations():
    expected = {
        FL.Direction: [("X", 0), ("Y", 1), ("Z", 2)],
        FL.Select: [("AUTO", 0), ("SELECT", 1)],
        FL.Type: [("FORCE", 0)],
        FL.Validity: [("ALL", 0), ("NEG_Z", 1), ("POS_Z", 2), ("FROM_TO", 3), ("ZERO_Z", 4),
                      ("NEG_Z_INCL_ZERO", 5), ("POS_Z_INCL_ZERO", 6)],
        FL.CSys: [("GLOBAL", 0), ("MEMBER_LCS", 1), ("LOAD_LCS", 2)],
        FL.Location: [("LENGTH", 0), ("PROJECTION", 1)],
        so.FreeLineLoad.Distribution: [("UNIFORM", 0), ("TRAPEZOIDAL", 1)],
        SD: [("UNIFORM", 0), ("DIR_X", 1), ("DIR_Y", 2), ("POINTS", 3)],
    }
    for enum, members in expected.items():
        assert [(m.name, m.value) for m in enum] == members
        assert enum.__annotations__ == {name: f"'{enum.__qualname__}'" for name, _ in members}
        assert enum.__doc__ is None
    assert [vars(so.FreeLoad)[k] for k in ("Direction", "Select", "Type", "Validity", "CSys", "Location")] == \
        list(expected)[:6]
    assert so.FreeSurfaceLoad.Validity is FL.Validity and not hasattr(so.FreePointLoad, "Distribution")
    assert so.FreeLineLoad.Distribution.UNIFORM != SD.UNIFORM


def test_abstract_base():
    assert so.FreeLoad.__bases__ == (so.StruxObject,)
    assert so.FreeLoad.__doc__ == " Abstract base class of all free loads. "
    assert so.FreeLoad.__abstractmethods__ == frozenset({"__init__", "_serialize_properties"})
    init = so.FreeLoad.__init__
    assert init.__isabstractmethod__ and init.__defaults__ == (None, None, None)
    assert str(inspect.signature(init)) == (
        "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', direction: 'Direction', select: 'Select', "
        "validity: 'Validity' = None, load_type: 'Type' = None, c_sys: 'CSys' = None)")
    assert init.__doc__ == (
        "\n        Do not use this __init__ directly, but create the object by "
        ":meth:`~.strux.Model.create_free_point_load`,\n         :meth:`~.strux.Model.create_free_line_load` or "
        ":meth:`~.strux.Model.create_free_surface_load`\n        ")
    assert so.FreeLoad.load_case.fget.__annotations__ == {"return": "LoadCase"}
    with pytest.raises(TypeError, match="abstract"):
        so.FreeLoad(1, "f", LC, FL.Direction.Z, FL.Select.AUTO)
    for cls in (so.FreeLineLoad, so.FreePointLoad, so.FreeSurfaceLoad):
        assert cls.__bases__ == (so.FreeLoad,) and cls.__abstractmethods__ == frozenset()


def test_base_constructor_body_stores_shared_options():
    class Custom(so.FreeLoad):
        def __init__(self, *args):
            super().__init__(*args)

        def _serialize_properties(self):
            return {}

    load = Custom(1, "f", LC, "dir", "sel")
    assert vars(load) == {"_object_id": 1, "_name": "f", "_load_case": LC, "direction": "dir", "_validity": None,
                          "_load_type": None, "_select": "sel", "_c_sys": None}
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "direction", "_validity", "_load_type",
                                "_select", "_c_sys"]
    assert load.load_case is LC
    with pytest.raises(AttributeError):
        load.load_case = Ref(5)


@pytest.mark.parametrize("cls, signature, defaults, factory", [
    (so.FreeLineLoad,
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', point_1: 'Tuple[float, float]', "
     "point_2: 'Tuple[float, float]', direction: 'FreeLoad.Direction', magnitude_1: 'float', magnitude_2: 'float', "
     "distribution: 'Distribution' = <Distribution.TRAPEZOIDAL: 1>, validity: 'FreeLoad.Validity' = <Validity.ALL: 0>, "
     "load_type: 'FreeLoad.Type' = <Type.FORCE: 0>, select: 'FreeLoad.Select' = <Select.AUTO: 0>, "
     "system: 'FreeLoad.CSys' = <CSys.GLOBAL: 0>, location: 'FreeLoad.Location' = <Location.LENGTH: 0>)",
     (so.FreeLineLoad.Distribution.TRAPEZOIDAL, FL.Validity.ALL, FL.Type.FORCE, FL.Select.AUTO, FL.CSys.GLOBAL,
      FL.Location.LENGTH),
     "create_free_line_load"),
    (so.FreePointLoad,
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', direction: 'FreeLoad.Direction', "
     "magnitude: 'float', position: 'Tuple[float, float]', load_type: 'FreeLoad.Type' = <Type.FORCE: 0>, "
     "validity: 'FreeLoad.Validity' = <Validity.ALL: 0>, select: 'FreeLoad.Select' = <Select.AUTO: 0>, "
     "system: 'FreeLoad.CSys' = <CSys.GLOBAL: 0>)",
     (FL.Type.FORCE, FL.Validity.ALL, FL.Select.AUTO, FL.CSys.GLOBAL),
     "create_free_point_load"),
    (so.FreeSurfaceLoad,
     "(self, object_id: 'int', name: 'str', load_case: 'LoadCase', direction: 'FreeLoad.Direction', q1: 'float', "
     "q2: 'float' = None, q3: 'float' = None, points: 'List[Tuple[float, float]]' = None, "
     "distribution: 'Distribution' = None, load_type: 'FreeLoad.Type' = None, validity: 'FreeLoad.Validity' = None, "
     "system: 'FreeLoad.CSys' = None, location: 'FreeLoad.Location' = None, selection: 'List[Plane]' = None)",
     (None,) * 9,
     "create_free_surface_load"),
])
def test_constructor_declarations(cls, signature, defaults, factory):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__defaults__ == defaults and init.__kwdefaults__ is None
    assert all(a is b for a, b in zip(init.__defaults__, defaults))
    assert init.__doc__ == FACTORY.format(factory)
    assert "return" not in init.__annotations__
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}


def test_surface_load_members():
    assert list(vars(so.FreeSurfaceLoad))[:9] == [
        "__module__", "Distribution", "__init__", "q2", "q3", "points", "distribution", "selection",
        "_serialize_properties"]
    returns = {name: getattr(so.FreeSurfaceLoad, name).fget.__annotations__
               for name in ("q2", "q3", "points", "distribution", "selection")}
    assert returns == {
        "q2": {"return": "Optional[float]"}, "q3": {"return": "Optional[float]"},
        "points": {"return": "Optional[List[Tuple[float, float]]]"},
        "distribution": {"return": "'FreeSurfaceLoad.Distribution'"},
        "selection": {"return": "Optional[List[Plane]]"}}


def test_line_load_with_defaults():
    load = so.FreeLineLoad(1, "l", LC, (0, 0), (2, 0), FL.Direction.Z, -1.0, -2.0)
    assert list(load._serialize()["FreeLineLoad"].items()) == [
        ("object_id", 1), ("name", "l"), ("point_1", (0, 0)), ("point_2", (2, 0)), ("load_case", 4),
        ("direction", 2), ("distribution", 1), ("magnitude_1", -1.0), ("magnitude_2", -2.0), ("select", 0),
        ("location", 0), ("load_type", 0), ("validity", 0), ("c_sys", 0)]
    assert list(vars(load)) == ["_object_id", "_name", "_load_case", "direction", "_validity", "_load_type",
                                "_select", "_c_sys", "point_1", "point_2", "magnitude_1", "magnitude_2",
                                "_distribution", "_location"]
    assert load._c_sys is FL.CSys.GLOBAL and load.load_case is LC
    load.point_2 = (3, 1)
    assert load._serialize_properties()["point_2"] == (3, 1)


def test_line_load_passes_its_options_to_the_base():
    load = so.FreeLineLoad(1, "l", LC, (0, 0), (1, 0), FL.Direction.X, 1, 2, so.FreeLineLoad.Distribution.UNIFORM,
                           FL.Validity.POS_Z, None, FL.Select.SELECT, FL.CSys.LOAD_LCS, FL.Location.PROJECTION)
    assert (load._validity, load._load_type, load._select, load._c_sys) == (
        FL.Validity.POS_Z, None, FL.Select.SELECT, FL.CSys.LOAD_LCS)
    assert list(load._serialize_properties().items()) == [
        ("point_1", (0, 0)), ("point_2", (1, 0)), ("load_case", 4), ("direction", 0), ("distribution", 0),
        ("magnitude_1", 1), ("magnitude_2", 2), ("select", 1), ("location", 1), ("validity", 2), ("c_sys", 2)]
    for keyword in ("select", "distribution", "location"):
        load = so.FreeLineLoad(1, "l", LC, (0, 0), (1, 0), FL.Direction.X, 1, 2, **{keyword: None})
        with pytest.raises(AttributeError, match="'NoneType' object has no attribute 'value'"):
            load._serialize_properties()


def test_point_load():
    load = so.FreePointLoad(2, "p", LC, FL.Direction.Y, 5.0, (1.5, 2.5))
    assert list(load._serialize()["FreePointLoad"].items()) == [
        ("object_id", 2), ("name", "p"), ("load_case", 4), ("direction", 1), ("select", 0), ("magnitude", 5.0),
        ("position", (1.5, 2.5)), ("load_type", 0), ("validity", 0), ("c_sys", 0)]
    assert (load.magnitude, load.position, load._select) == (5.0, (1.5, 2.5), FL.Select.AUTO)
    # positional order: load_type, validity, select, system
    load = so.FreePointLoad(2, "p", LC, FL.Direction.Y, 5.0, (0, 0), None, FL.Validity.NEG_Z, FL.Select.SELECT, None)
    assert list(load._serialize_properties().items()) == [
        ("load_case", 4), ("direction", 1), ("select", 1), ("magnitude", 5.0), ("position", (0, 0)),
        ("validity", 1)]


def surface(*args, **kwargs):
    kwargs.setdefault("points", SQUARE)
    return so.FreeSurfaceLoad(3, "s", LC, FL.Direction.Z, -1.0, *args, **kwargs)


@pytest.mark.parametrize("points", [None, [], (), [(0, 0), (1, 0)], 0, ""])
def test_surface_load_needs_a_polygon(points):
    with pytest.raises(ValueError) as error:
        surface(1, 2, points=points)
    assert str(error.value) == "Polygon must have at least 3 points"


def test_surface_load_polygon_without_length():
    with pytest.raises(TypeError):
        surface(1, 2, points=iter(SQUARE))


@pytest.mark.parametrize("kwargs, message", [
    ({}, "q2 should be defined with distribution = None."),
    ({"q2": 1.0}, "q3 should be defined with distribution = None."),
    ({"distribution": SD.DIR_X}, "q2 should be defined with distribution = Distribution.DIR_X."),
    ({"distribution": SD.DIR_Y}, "q2 should be defined with distribution = Distribution.DIR_Y."),
    ({"distribution": SD.POINTS, "q2": 0}, "q3 should be defined with distribution = Distribution.POINTS."),
    ({"distribution": 0}, "q2 should be defined with distribution = 0."),
    ({"distribution": "", "q2": 1}, "q3 should be defined with distribution = ."),
])
def test_surface_load_missing_magnitudes(kwargs, message):
    with pytest.raises(ValueError) as error:
        surface(**kwargs)
    assert str(error.value) == message


@pytest.mark.parametrize("kwargs", [
    {"distribution": SD.UNIFORM},
    {"distribution": SD.DIR_Y, "q2": 2.0},
    {"q2": 0.0, "q3": 0},
    {"distribution": "anything"},
])
def test_surface_load_accepted_magnitudes(kwargs):
    surface(**kwargs)


def test_surface_load_checks_in_order_and_after_storing():
    log = []

    class Logged(so.FreeSurfaceLoad):
        def __setattr__(self, key, value):
            log.append(key)
            super().__setattr__(key, value)

    with pytest.raises(ValueError, match="Polygon"):
        Logged(3, "s", LC, FL.Direction.Z, 1.0, points=[(0, 0)])
    assert log == []
    with pytest.raises(ValueError, match="q2"):
        Logged(3, "s", LC, FL.Direction.Z, 1.0, points=SQUARE)
    assert log == ["_object_id", "_name", "_load_case", "direction", "_validity", "_load_type", "_select", "_c_sys",
                   "q1", "_q2", "_q3", "_points", "_distribution", "_location", "_selection"]


def test_surface_load_uniform_without_q2_and_q3():
    load = surface(distribution=SD.UNIFORM)
    assert (load.q2, load.q3, load.distribution) == (None, None, SD.UNIFORM)
    assert list(load._serialize()["FreeSurfaceLoad"].items()) == [
        ("object_id", 3), ("name", "s"), ("load_case", 4), ("direction", 2), ("q1", -1.0), ("points", SQUARE),
        ("distribution", 0)]


def test_surface_load_all_keys():
    planes = [Ref(7), Ref(5)]
    load = surface(0.0, 2.0, distribution=SD.POINTS, load_type=FL.Type.FORCE, validity=FL.Validity.FROM_TO,
                   system=FL.CSys.MEMBER_LCS, location=FL.Location.PROJECTION, selection=planes)
    result = load._serialize_properties()
    assert list(result.items()) == [
        ("load_case", 4), ("direction", 2), ("q1", -1.0), ("points", SQUARE), ("q2", 0.0), ("q3", 2.0),
        ("load_type", 0), ("distribution", 3), ("validity", 3), ("selection", [7, 5]), ("c_sys", 1),
        ("location", 1)]
    assert result["points"] is SQUARE
    assert load._select is FL.Select.SELECT and "select" not in result


def test_surface_load_properties():
    points = [(0, 0), (1, 0), (1, 1)]
    selection = [Ref(1)]
    load = surface(1, 2, points=points, selection=selection)
    assert load.distribution is SD.POINTS
    assert "distribution" not in load._serialize_properties()
    for name, stored in (("points", points), ("selection", selection)):
        value = getattr(load, name)
        assert value == stored and value is not stored and value is not getattr(load, name)
        value.append("x")
        assert getattr(load, name) == stored
    points.append((0, 1))
    assert load._serialize_properties()["points"] == [(0, 0), (1, 0), (1, 1), (0, 1)]
    with pytest.raises(AttributeError):
        load.points = []


@pytest.mark.parametrize("selection", [None, [], ()])
def test_surface_load_without_selection(selection):
    load = surface(1, 2, selection=selection)
    assert load._select is FL.Select.AUTO
    assert load.selection == [] and "selection" not in load._serialize_properties()


def test_surface_load_falls_back_on_false_distribution():
    load = surface(1, 2, distribution=0)
    assert load.distribution is SD.POINTS
    assert load._serialize_properties()["distribution"] == 3


def test_serialisation_passes_attribute_errors():
    load = surface(1, 2, selection=[object()])
    with pytest.raises(AttributeError):
        load._serialize_properties()


def test_free_loads_do_not_leak():
    assert_no_leak(lambda: so.FreeLineLoad(1, "l", LC, (0, 0), (1, 0), FL.Direction.X, 1, 2)._serialize())
    assert_no_leak(lambda: so.FreePointLoad(1, "p", LC, FL.Direction.X, 1, (0, 0))._serialize())
    assert_no_leak(lambda: surface(1, 2, selection=[LC])._serialize())
    assert_no_leak(raising(lambda: surface(), ValueError))
    assert_no_leak(raising(lambda: surface(points=None), ValueError))
