"""Line supports on beams and plane edges, and surface supports."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising
from subprocess_run import run_python

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
F = so.LineSupport.Freedom
NONE6 = (None,) * 6


class Ref:
    """Stands for any model object that is written by its number."""

    def __init__(self, object_id, truthy=True):
        self.object_id = object_id
        self.truthy = truthy

    def __bool__(self):
        return self.truthy


class PlaneDouble:
    def __init__(self, object_id, corners):
        self.object_id = object_id
        self._corner_nodes = list(range(corners))

    @property
    def corner_nodes(self):
        return list(self._corner_nodes)


class InternalEdgeDouble:
    def __init__(self, object_id, plane):
        self.object_id = object_id
        self.plane = plane


BEAM = Ref(4)
PLANE = PlaneDouble(8, 4)


# ---- declarations --------------------------------------------------------------------------------

def test_enumerations_are_declared_once_on_the_base():
    expected = {
        "Constraint": [("FIXED", 0), ("HINGED", 1), ("SLIDING", 2), ("CUSTOM", 3)],
        "Type": [("LINE", 0), ("FOUNDATION_STRIP", 1), ("WALL", 2)],
        "Freedom": [("FREE", 0), ("RIGID", 1), ("FLEXIBLE", 2), ("RIGID_PRESS_ONLY", 3), ("RIGID_TENSION_ONLY", 4),
                    ("FLEXIBLE_PRESS_ONLY", 5), ("FLEXIBLE_TENSION_ONLY", 6), ("NONLINEAR", 7)],
        "CSys": [("GLOBAL", 0), ("LOCAL", 1)],
        "CDef": [("ABSOLUTE", 0), ("RELATIVE", 1)],
        "Extent": [("FULL", 0), ("SPAN", 1)],
        "Origin": [("FROM_START", 0), ("FROM_END", 1)],
    }
    names = [n for n in vars(so.LineSupport) if not n.startswith("_") or n == "__init__"]
    assert names == [*expected, "__init__", "constraint", "freedom", "stiffness", "function_x", "function_y",
                     "function_z", "function_rx", "function_ry", "function_rz"]
    for name, members in expected.items():
        enum = getattr(so.LineSupport, name)
        assert [(m.name, m.value) for m in enum] == members
        assert enum.__qualname__ == f"LineSupport.{name}"
        assert enum.__annotations__ == {m: f"'LineSupport.{name}'" for m, _ in members}
        assert getattr(so.LineSupportLine, name) is enum and getattr(so.LineSupportSurface, name) is enum
        assert name not in vars(so.LineSupportLine) and name not in vars(so.LineSupportSurface)
    for name in ("Constraint", "Type", "Freedom", "CSys"):
        assert getattr(so.LineSupport, name).__doc__ is None
    assert so.LineSupport.CDef.__doc__ == (
        "\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the beam\n"
        "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        ")
    assert so.LineSupport.Extent.__doc__ == (
        "\n        - **FULL** - support across the full length\n        - **SPAN** - support across a span\n        ")
    assert so.LineSupport.Origin.__doc__ == (
        "\n        - **FROM_START** - position is measured from the beginning of the beam\n"
        "        - **FROM_END** - position is measured from the end of the beam\n        ")
    assert F(7) is F.NONLINEAR and so.LineSupport.Type(2) is so.LineSupport.Type.WALL


def test_line_support_is_abstract_with_read_only_properties():
    assert so.LineSupport.__bases__ == (so.StruxObject,)
    assert so.LineSupport.__doc__ == " Abstract base class of all line supports. "
    assert so.LineSupport.__abstractmethods__ == frozenset({"__init__", "_serialize_properties"})
    assert so.LineSupport.__init__.__isabstractmethod__ and not isinstance(vars(so.LineSupport)["__init__"], property)
    with pytest.raises(TypeError, match="abstract class LineSupport.*'__init__', '_serialize_properties'"):
        so.LineSupport(1, "a")
    assert so.LineSupportLine.__abstractmethods__ == frozenset()
    assert so.LineSupportSurface.__abstractmethods__ == frozenset()
    returns = {
        "constraint": "'LineSupport.Constraint'",
        "freedom": "Tuple['LineSupport.Freedom', 'LineSupport.Freedom', 'LineSupport.Freedom', "
                   "'LineSupport.Freedom', 'LineSupport.Freedom', 'LineSupport.Freedom']",
        "stiffness": "Tuple[Optional[float], Optional[float], Optional[float], Optional[float], Optional[float], "
                     "Optional[float]]",
        **{f"function_{d}": "Optional[NonLinearFunction]" for d in ("x", "y", "z", "rx", "ry", "rz")},
    }
    support = so.LineSupportLine(1, "a", BEAM)
    for name, annotation in returns.items():
        prop = vars(so.LineSupport)[name]
        assert isinstance(prop, property) and prop.fset is None and prop.__doc__ is None
        assert prop.fget.__annotations__ == {"return": annotation}
        with pytest.raises(AttributeError):
            setattr(support, name, None)


def test_constructor_signatures():
    directions = ("x", "y", "z", "rx", "ry", "rz")

    def params(freedom, functions):
        out = []
        for d in directions:
            out += [f"{d}: '{freedom}' = None", f"stiffness_{d}: 'float' = None"]
            if functions:
                out.append(f"function_{d}: 'NonLinearFunction' = None")
        return ", ".join(out)

    def tail(enum, extent=False):
        ext = f"extent: '{enum}Extent' = None, " if extent else ""
        return (f"c_sys: '{enum}CSys' = None, {ext}c_def: '{enum}CDef' = None, position_x1: 'float' = None, "
                f"position_x2: 'float' = None, origin: '{enum}Origin' = None")

    head = "self, object_id: 'int', name: 'str'"
    assert str(inspect.signature(so.LineSupport.__init__)) == f"({head}, {params('Freedom', True)}, {tail('')})"
    assert str(inspect.signature(so.LineSupportLine.__init__)) == (
        f"({head}, beam: 'Beam', {params('LineSupport.Freedom', True)}, {tail('LineSupport.', True)})")
    assert str(inspect.signature(so.LineSupportSurface.__init__)) == (
        f"({head}, edge: \"Union[Tuple[Plane, int], 'InternalEdge']\", {params('LineSupport.Freedom', False)}, "
        f"{tail('LineSupport.')})")
    assert str(inspect.signature(so.SurfaceSupportSurface.__init__)) == (
        f"({head}, plane: 'Plane', subsoil: 'Subsoil')")
    assert so.LineSupport.__init__.__doc__ is None
    assert len(so.LineSupport.__init__.__defaults__) == 23 and so.LineSupportLine.__init__.__defaults__ == (None,) * 24
    assert so.LineSupportSurface.__init__.__defaults__ == (None,) * 17
    assert so.SurfaceSupportSurface.__init__.__defaults__ is None
    for cls, factory in [(so.LineSupportLine, "create_line_support_on_beam"),
                         (so.LineSupportSurface, "create_line_support_on_plane"),
                         (so.SurfaceSupportSurface, "create_surface_support")]:
        assert cls.__init__.__doc__ == FACTORY.format(factory) and cls.__doc__ is None
        assert cls._serialize_properties.__annotations__ == {"return": "dict"}
        assert "return" not in cls.__init__.__annotations__
    assert vars(so.LineSupportLine)["spring_type"].fget.__annotations__ == {"return": "LineSupport.Type"}
    assert vars(so.LineSupportLine)["beam"].fget.__annotations__ == {"return": "Beam"}
    assert vars(so.LineSupportSurface)["plane"].fget.__annotations__ == {"return": "Plane"}
    assert vars(so.SurfaceSupportSurface)["subsoil"].fget.__annotations__ == {"return": "Subsoil"}
    assert so.SurfaceSupportSurface.__bases__ == (so.StruxObject,)
    with pytest.raises(TypeError, match="unexpected keyword argument 'function_x'"):
        so.LineSupportSurface(1, "a", (PLANE, 1), function_x=Ref(1))
    with pytest.raises(TypeError, match="unexpected keyword argument 'extent'"):
        so.LineSupportSurface(1, "a", (PLANE, 1), extent=so.LineSupport.Extent.FULL)
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'subsoil'"):
        so.SurfaceSupportSurface(1, "a", PLANE)


# ---- the freedom, stiffness and function rules -----------------------------------------------------

FN = Ref(30)
ROTATION = "{} must be of type FREE | RIGID | FLEXIBLE | NONLINEAR"

RULE_CASES = [
    # rotations: press/tension-only freedoms are refused, in the order rx, ry, rz
    ({"rx": F.RIGID_PRESS_ONLY}, ROTATION.format("rx")),
    ({"ry": F.FLEXIBLE_TENSION_ONLY, "rx": F.RIGID_TENSION_ONLY}, ROTATION.format("rx")),
    ({"rz": F.RIGID_PRESS_ONLY, "ry": F.FLEXIBLE_PRESS_ONLY}, ROTATION.format("ry")),
    ({"rz": F.FLEXIBLE_TENSION_ONLY}, ROTATION.format("rz")),
    ({"x": F.RIGID_PRESS_ONLY, "y": F.RIGID_TENSION_ONLY}, None),
    ({"rx": 5}, ROTATION.format("rx")),  # a true value that is no allowed member
    ({"rx": 0, "ry": ""}, None),  # false values are not compared
    # the rotation rule comes before the stiffness rule
    ({"x": F.FLEXIBLE, "rz": F.FLEXIBLE_TENSION_ONLY}, ROTATION.format("rz")),
    # stiffnesses, in direction order, for every freedom that needs one
    ({"x": F.FLEXIBLE}, "stiffness_x must be defined when x = Freedom.FLEXIBLE"),
    ({"x": F.NONLINEAR}, "stiffness_x must be defined when x = Freedom.NONLINEAR"),
    ({"y": F.FLEXIBLE_PRESS_ONLY}, "stiffness_y must be defined when y = Freedom.FLEXIBLE_PRESS_ONLY"),
    ({"z": F.FLEXIBLE_TENSION_ONLY}, "stiffness_z must be defined when z = Freedom.FLEXIBLE_TENSION_ONLY"),
    ({"rx": F.FLEXIBLE, "ry": F.FLEXIBLE}, "stiffness_rx must be defined when rx = Freedom.FLEXIBLE"),
    ({"ry": F.NONLINEAR, "function_ry": FN}, "stiffness_ry must be defined when ry = Freedom.NONLINEAR"),
    ({"rz": F.FLEXIBLE}, "stiffness_rz must be defined when rz = Freedom.FLEXIBLE"),
    ({"x": F.FLEXIBLE, "stiffness_x": 0, "y": F.RIGID, "z": 2}, None),  # 0 is a stiffness; 2 is no member
    # every stiffness before any function
    ({"x": F.NONLINEAR, "stiffness_x": 1.0, "rz": F.FLEXIBLE}, "stiffness_rz must be defined when rz = Freedom.FLEXIBLE"),
    ({"x": F.NONLINEAR, "stiffness_x": 1.0}, "function_x must be defined when x = Freedom.NONLINEAR"),
    ({"y": F.FLEXIBLE, "stiffness_y": 1.0, "ry": F.NONLINEAR, "stiffness_ry": 2.0, "z": F.NONLINEAR,
      "stiffness_z": 3.0}, "function_z must be defined when z = Freedom.NONLINEAR"),
    ({"rz": F.NONLINEAR, "stiffness_rz": 1.0}, "function_rz must be defined when rz = Freedom.NONLINEAR"),
    ({"x": F.NONLINEAR, "stiffness_x": 1.0, "function_x": FN, "rx": F.NONLINEAR, "stiffness_rx": 2.0,
      "function_rx": FN}, None),
]


@pytest.mark.parametrize("arguments, message", RULE_CASES)
def test_line_support_rules_in_order(arguments, message):
    if message is None:
        so.LineSupportLine(1, "a", BEAM, **arguments)
    else:
        with pytest.raises(ValueError) as error:
            so.LineSupportLine(1, "a", BEAM, **arguments)
        assert str(error.value) == message


def test_plane_edge_support_runs_the_same_rules_and_never_takes_nonlinear():
    with pytest.raises(ValueError, match=r"^rx must be of type"):
        so.LineSupportSurface(1, "a", (PLANE, 9), rx=F.RIGID_PRESS_ONLY)
    with pytest.raises(ValueError, match=r"^stiffness_y must be defined when y = Freedom.FLEXIBLE$"):
        so.LineSupportSurface(1, "a", (PLANE, 9), y=F.FLEXIBLE)
    for d in ("x", "rz"):
        with pytest.raises(ValueError, match=fr"^stiffness_{d} must be defined when {d} = Freedom.NONLINEAR$"):
            so.LineSupportSurface(1, "a", (PLANE, 1), **{d: F.NONLINEAR})
        with pytest.raises(ValueError, match=fr"^function_{d} must be defined when {d} = Freedom.NONLINEAR$"):
            so.LineSupportSurface(1, "a", (PLANE, 1), **{d: F.NONLINEAR, f"stiffness_{d}": 5.0})


# ---- LineSupportLine ------------------------------------------------------------------------------

def test_beam_support_with_only_its_beam():
    support = so.LineSupportLine(1, "a", BEAM)
    assert support._serialize() == {"LineSupportLine": {"object_id": 1, "name": "a", "beam": 4,
                                                        "freedom": [1, 1, 1, 1, 1, 1]}}
    assert support.freedom == (F.RIGID,) * 6 and support.stiffness == NONE6
    assert support.constraint is so.LineSupport.Constraint.CUSTOM
    assert support.spring_type is so.LineSupport.Type.LINE and support.beam is BEAM
    assert (support.function_x, support.function_rz, support.extent, support.c_sys, support.origin) == (None,) * 5
    assert support.freedom is not support.freedom


def test_beam_support_keeps_and_writes_everything_in_order():
    functions = {f"function_{d}": Ref(20 + i) for i, d in enumerate(("x", "y", "z", "rx", "ry", "rz"))}
    support = so.LineSupportLine(
        2, "b", BEAM, x=F.NONLINEAR, stiffness_x=10.0, y=F.FREE, z=F.FLEXIBLE_PRESS_ONLY, stiffness_z=0.0,
        rx=F.NONLINEAR, stiffness_rx=11.0, rz=F.RIGID, stiffness_rz=3.0, **functions,
        c_sys=so.LineSupport.CSys.LOCAL, extent=so.LineSupport.Extent.SPAN, c_def=so.LineSupport.CDef.ABSOLUTE,
        position_x1=0, position_x2=2.5, origin=so.LineSupport.Origin.FROM_END)
    written = support._serialize_properties()
    assert list(written.items()) == [
        ("beam", 4), ("freedom", [7, 0, 5, 7, 1, 1]), ("stiffness", (10.0, None, 0.0, 11.0, None, 3.0)),
        ("function_x", 20), ("function_y", 21), ("function_z", 22), ("function_rx", 23), ("function_ry", 24),
        ("function_rz", 25), ("c_sys", 1), ("extent", 1), ("c_def", 0), ("position_x1", 0), ("position_x2", 2.5),
        ("origin", 1)]
    assert support.freedom == (F.NONLINEAR, F.FREE, F.FLEXIBLE_PRESS_ONLY, F.NONLINEAR, F.RIGID, F.RIGID)
    assert support.function_ry is functions["function_ry"]
    assert (support._x, support._ry, support._stiffness_z, support._function_x) == (
        F.NONLINEAR, None, 0.0, functions["function_x"])
    assert (support.c_def, support.position_x1, support.position_x2) == (so.LineSupport.CDef.ABSOLUTE, 0, 2.5)


def test_beam_support_write_conditions():
    # a function is written only when it is true; a false freedom reads and writes as RIGID
    support = so.LineSupportLine(1, "a", BEAM, x=0, rx="", stiffness_y=5.0, function_y=Ref(9, truthy=False),
                                 function_z=Ref(8))
    written = support._serialize_properties()
    assert written == {"beam": 4, "freedom": [1, 1, 1, 1, 1, 1], "stiffness": (None, 5.0, None, None, None, None),
                       "function_z": 8}
    assert support.freedom[0] is F.RIGID and support._x == 0


def test_beam_support_of_the_wrong_kind_fails_when_written():
    with pytest.raises(AttributeError):
        so.LineSupportLine(1, "a", BEAM, x=2)._serialize()
    with pytest.raises(AttributeError):
        so.LineSupportLine(1, "a", BEAM, c_sys=1)._serialize()
    with pytest.raises(AttributeError):
        so.LineSupportLine(1, "a", object())._serialize()


# ---- LineSupportSurface ---------------------------------------------------------------------------

def test_edge_support_with_only_its_edge():
    support = so.LineSupportSurface(1, "a", (PLANE, 4))
    assert support._serialize() == {"LineSupportSurface": {"object_id": 1, "name": "a", "edge": (8, 4)}}
    assert support.plane is PLANE and support.freedom == (F.RIGID,) * 6 and support.function_x is None
    assert support._function_rz is None and not hasattr(support, "extent")


def test_edge_support_writes_freedoms_without_default():
    support = so.LineSupportSurface(1, "a", (PLANE, 1), x=F.FLEXIBLE, stiffness_x=500.0)
    assert list(support._serialize_properties().items()) == [
        ("edge", (8, 1)), ("freedom", [2, None, None, None, None, None]),
        ("stiffness", (500.0, None, None, None, None, None))]
    only_stiffness = so.LineSupportSurface(1, "a", (PLANE, 1), stiffness_rz=0)
    assert only_stiffness._serialize_properties() == {"edge": (8, 1), "stiffness": (None,) * 5 + (0,)}
    full = so.LineSupportSurface(
        1, "a", (PLANE, 2), rx=F.FREE, c_sys=so.LineSupport.CSys.GLOBAL, c_def=so.LineSupport.CDef.RELATIVE,
        position_x1=0.25, position_x2=0.75, origin=so.LineSupport.Origin.FROM_START)
    assert list(full._serialize_properties().items()) == [
        ("edge", (8, 2)), ("freedom", [None, None, None, 0, None, None]), ("c_sys", 0), ("c_def", 1),
        ("position_x1", 0.25), ("position_x2", 0.75), ("origin", 0)]


def test_edge_support_on_an_internal_edge():
    edge = InternalEdgeDouble(12, PlaneDouble(3, 0))
    support = so.LineSupportSurface(1, "a", edge)
    assert support.plane is edge.plane and support._edge is edge
    assert support._serialize_properties() == {"edge": 12}


@pytest.mark.parametrize("edge, count", [
    ((PLANE, 0), 4), ((PLANE, 5), 4), ((PLANE, -1), 4), ((PlaneDouble(1, 0), 1), 0),
])
def test_edge_number_out_of_range(edge, count):
    with pytest.raises(ValueError) as error:
        so.LineSupportSurface(1, "a", edge)
    assert str(error.value) == f"edge must be between 1 and number of edges on plane ({count})."


@pytest.mark.parametrize("arguments, refused", [
    ({"c_def": so.LineSupport.CDef.ABSOLUTE, "position_x1": 1.0}, True),
    ({"c_def": so.LineSupport.CDef.ABSOLUTE, "position_x2": 1.0}, True),
    ({"c_def": so.LineSupport.CDef.ABSOLUTE, "position_x1": 0, "position_x2": 0}, False),
    ({"c_def": so.LineSupport.CDef.RELATIVE}, False),
    ({}, False),
])
def test_edge_support_positions(arguments, refused):
    if refused:
        with pytest.raises(ValueError, match=r"^position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE$"):
            so.LineSupportSurface(1, "a", (PLANE, 1), **arguments)
    else:
        so.LineSupportSurface(1, "a", (PLANE, 1), **arguments)
    # on a beam the positions are free
    so.LineSupportLine(1, "a", BEAM, **arguments)


def test_edge_support_reports_the_first_broken_rule():
    absolute = so.LineSupport.CDef.ABSOLUTE
    with pytest.raises(ValueError, match=r"^ry must be of type"):
        so.LineSupportSurface(1, "a", (PLANE, 7), ry=F.RIGID_TENSION_ONLY, c_def=absolute)
    with pytest.raises(ValueError, match=r"^edge must be between"):
        so.LineSupportSurface(1, "a", (PLANE, 7), c_def=absolute)


# ---- SurfaceSupportSurface ------------------------------------------------------------------------

def test_surface_support():
    subsoil = Ref(6)
    support = so.SurfaceSupportSurface(3, "s", PLANE, subsoil)
    assert (support.plane, support.subsoil) == (PLANE, subsoil)
    assert list(support._serialize()["SurfaceSupportSurface"].items()) == [
        ("object_id", 3), ("name", "s"), ("plane", 8), ("subsoil", 6)]
    with pytest.raises(AttributeError):
        support.plane = None


def test_collections_of_six_are_never_seen_half_built():
    # Reading a freedom, its value or a stiffness may run app code; a walk over the collector's
    # objects must then find no list or tuple with empty places (the interpreter would crash on it).
    out = run_python("""
        import gc
        from ostrel.external.strux import object as so

        def walk():
            for o in gc.get_objects():
                if type(o) in (list, tuple) and len(o) == 6:
                    list(o)

        class Ref:
            object_id = 1

        class Walking:
            value = property(lambda self: walk() or 2)

            def __bool__(self):
                walk()
                return False

        class Line(so.LineSupportLine):
            def __getattribute__(self, name):
                if name.startswith("_stiffness"):
                    walk()
                return super().__getattribute__(name)

        print(so.LineSupportLine(1, "a", Ref(), y=Walking()).freedom[1].name)
        print(so.LineSupportSurface(1, "a", Ref(), y=Walking())._serialize_properties())
        print(Line(1, "a", Ref(), stiffness_x=1.0).stiffness)
    """)
    assert out.splitlines() == [
        "RIGID", "{'edge': 1, 'freedom': [None, 2, None, None, None, None]}", "(1.0, None, None, None, None, None)"]


def test_line_supports_do_not_leak():
    functions = {"function_x": Ref(1), "function_rz": Ref(2)}
    assert_no_leak(lambda: so.LineSupportLine(
        1, "a", BEAM, x=F.NONLINEAR, stiffness_x=1.0, rz=F.FLEXIBLE, stiffness_rz=2.0, **functions,
        c_sys=so.LineSupport.CSys.LOCAL)._serialize())
    assert_no_leak(lambda: so.LineSupportSurface(1, "a", (PLANE, 2), x=F.FREE, stiffness_y=1.0).plane)
    assert_no_leak(raising(lambda: so.LineSupportLine(1, "a", BEAM, rx=F.NONLINEAR, stiffness_rx=1.0), ValueError))
    assert_no_leak(raising(lambda: so.LineSupportSurface(1, "a", (PLANE, 0)), ValueError))
    assert_no_leak(lambda: so.SurfaceSupportSurface(1, "s", PLANE, BEAM)._serialize())
