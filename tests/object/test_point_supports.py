"""Point supports in nodes and along beams."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising
from subprocess_run import run_python

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
PF = so.PointSupport.Freedom
LF = so.PointSupportLine.Freedom
FREEDOM_DOC = (
    "\n        - **FREE** - The support is free in the specified direction. That is it imposes no constraint in the "
    "direction.\n        - **RIGID** - The support in fully rigid in the specified direction.\n"
    "        - **FLEXIBLE** - The support is flexible (elastic) in the specified direction. The user has to define "
    "the\n          required stiffness of the support.\n        ")


class Ref:
    def __init__(self, object_id):
        self.object_id = object_id


NODE = Ref(5)
BEAM = Ref(6)


def test_enumerations():
    expected = {
        so.PointSupport: {
            "Constraint": [("FIXED", 0), ("HINGED", 1), ("SLIDING", 2), ("CUSTOM", 3)],
            "Type": [("STANDARD", 0), ("PAD_FOUNDATION", 1), ("COLUMN", 2)],
            "Freedom": [("FREE", 0), ("RIGID", 1), ("FLEXIBLE", 2)],
            "CSys": [("GLOBAL", 0), ("LOCAL", 1)],
        },
        so.PointSupportLine: {
            "Freedom": [("FREE", 0), ("RIGID", 1), ("FLEXIBLE", 2)],
            "CSys": [("GLOBAL", 0), ("LOCAL", 1)],
            "CDef": [("ABSOLUTE", 0), ("RELATIVE", 1)],
            "Origin": [("FROM_START", 0), ("FROM_END", 1)],
        },
    }
    for cls, enums in expected.items():
        assert [n for n in vars(cls) if n[0].isupper()] == list(enums)
        for name, members in enums.items():
            enum = getattr(cls, name)
            assert [(m.name, m.value) for m in enum] == members
            assert enum.__annotations__ == {m: f"'{cls.__name__}.{name}'" for m, _ in members}
    assert PF.__doc__ == LF.__doc__ == FREEDOM_DOC
    assert so.PointSupport.Constraint.__doc__ is None and so.PointSupportLine.CSys.__doc__ is None
    assert so.PointSupportLine.CDef.__doc__ == so.LineSupport.CDef.__doc__
    assert so.PointSupportLine.Origin.__doc__ == so.LineSupport.Origin.__doc__
    assert LF.RIGID != PF.RIGID and LF.RIGID is not so.LineSupport.Freedom.RIGID


def test_declarations():
    assert so.PointSupport.__bases__ == so.PointSupportLine.__bases__ == (so.StruxObject,)
    assert str(inspect.signature(so.PointSupport.__init__)) == (
        "(self, object_id: 'int', name: 'str', node: 'Node', spring_type: 'Type', "
        "freedom: 'Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom]', "
        "stiffness: 'Tuple[float, float, float, float, float, float]', c_sys: 'CSys', default_size: 'float' = 0.2, "
        "angle: 'Tuple[float, float, float]' = None)")
    assert so.PointSupport.__init__.__defaults__ == (0.2, None)
    directions = ", ".join(f"{d}: \"'PointSupportLine.Freedom'\" = None, stiffness_{d}: 'float' = None"
                           for d in ("x", "y", "z", "rx", "ry", "rz"))
    assert str(inspect.signature(so.PointSupportLine.__init__)) == (
        f"(self, object_id: 'int', name: 'str', beam: 'Beam', {directions}, default_size: 'float' = None, "
        "c_sys: \"'PointSupportLine.CSys'\" = None, c_def: \"'PointSupportLine.CDef'\" = None, "
        "position_x: 'float' = None, origin: \"'PointSupportLine.Origin'\" = None, repeat: 'int' = None, "
        "delta_x: 'float' = None)")
    assert so.PointSupportLine.__init__.__defaults__ == (None,) * 19
    assert [n for n in vars(so.PointSupport) if n[0].islower() or n.startswith("_s") or n == "__init__"] == [
        "__init__", "node", "constraint", "_serialize_properties"]
    assert [n for n in vars(so.PointSupportLine) if n in ("__init__", "_serialize_properties")
            or isinstance(vars(so.PointSupportLine)[n], property)] == ["__init__", "_serialize_properties"]
    for name, annotation in [("node", "Node"), ("constraint", "'PointSupport.Constraint'")]:
        prop = vars(so.PointSupport)[name]
        assert isinstance(prop, property) and prop.fset is None and prop.fget.__annotations__ == {"return": annotation}
    for cls, factory in [(so.PointSupport, "create_point_support"),
                         (so.PointSupportLine, "create_point_support_on_beam")]:
        assert cls.__init__.__doc__ == FACTORY.format(factory) and cls.__doc__ is None
        assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'c_sys'"):
        so.PointSupport(1, "p", NODE, so.PointSupport.Type.STANDARD, (PF.FREE,) * 6, (0,) * 6)


# ---- PointSupport -----------------------------------------------------------------------------------

def make_point_support(**extra):
    freedom = [PF.RIGID, PF.FREE, PF.FLEXIBLE, PF.RIGID, PF.RIGID, PF.FREE]
    stiffness = [0.0, 0.0, 1e6, 0.0, 0.0, 0.0]
    return so.PointSupport(1, "p", NODE, so.PointSupport.Type.COLUMN, freedom, stiffness,
                           so.PointSupport.CSys.LOCAL, **extra), freedom, stiffness


def test_point_support_keeps_and_writes_everything():
    support, freedom, stiffness = make_point_support()
    written = support._serialize()["PointSupport"]
    assert list(written.items()) == [
        ("object_id", 1), ("name", "p"), ("node", 5), ("constraint", 3), ("spring_type", 2),
        ("freedom", (1, 0, 2, 1, 1, 0)), ("stiffness", stiffness), ("default_size", 0.2), ("c_sys", 1)]
    assert written["stiffness"] is stiffness and support.freedom is freedom
    assert support.node is NODE and support.constraint is so.PointSupport.Constraint.CUSTOM
    assert (support.spring_type, support.default_size, support.c_sys, support._angle) == (
        so.PointSupport.Type.COLUMN, 0.2, so.PointSupport.CSys.LOCAL, None)
    with pytest.raises(AttributeError):
        support.node = None


@pytest.mark.parametrize("angle, written", [(None, False), ((), False), ([], False), ((0.0, 0.0, 0.0), True),
                                            ([10, 0, 0], True)])
def test_point_support_angle_written_when_true(angle, written):
    support, _, _ = make_point_support(angle=angle, default_size=0.5)
    properties = support._serialize_properties()
    assert properties["default_size"] == 0.5
    assert ("angle" in properties) is written
    if written:
        assert properties["angle"] is angle and list(properties)[-1] == "angle"


def test_point_support_constraint_is_custom_even_when_fully_rigid():
    support = so.PointSupport(1, "p", NODE, so.PointSupport.Type.STANDARD, (PF.RIGID,) * 6, (0,) * 6,
                              so.PointSupport.CSys.GLOBAL)
    assert support.constraint is so.PointSupport.Constraint.CUSTOM
    assert support._serialize_properties()["constraint"] == 3


@pytest.mark.parametrize("freedom, error", [((1, 0, 0, 0, 0, 0), AttributeError), (5, TypeError)])
def test_point_support_of_the_wrong_kind_fails_when_written(freedom, error):
    support = so.PointSupport(1, "p", NODE, so.PointSupport.Type.STANDARD, freedom, (0,) * 6,
                              so.PointSupport.CSys.GLOBAL)
    with pytest.raises(error):
        support._serialize()


# ---- PointSupportLine -------------------------------------------------------------------------------

def test_point_support_on_beam_with_only_its_beam():
    support = so.PointSupportLine(1, "a", BEAM)
    assert support._serialize() == {"PointSupportLine": {"object_id": 1, "name": "a", "beam": 6}}
    assert support._default_size is None and support._beam is BEAM


RULE_CASES = [
    ({"x": LF.FLEXIBLE}, "stiffness_x must be defined when x = Freedom.FLEXIBLE"),
    ({"rz": LF.FLEXIBLE, "y": LF.FLEXIBLE, "repeat": 0}, "stiffness_y must be defined when y = Freedom.FLEXIBLE"),
    ({"rx": LF.FLEXIBLE, "stiffness_rx": 1.0, "ry": LF.FLEXIBLE}, "stiffness_ry must be defined when ry = Freedom.FLEXIBLE"),
    ({"z": LF.FLEXIBLE, "stiffness_z": 0, "rz": LF.RIGID}, None),
    ({"x": PF.FLEXIBLE, "y": so.LineSupport.Freedom.FLEXIBLE, "z": 2}, None),  # not this class's member
    ({"repeat": 0, "delta_x": 1.0}, "repeat must be higher than 0"),
    ({"repeat": -3}, "repeat must be higher than 0"),
    ({"repeat": 0.5}, "repeat must be higher than 0"),
    ({"repeat": 1}, None),
    ({"repeat": 2}, "delta_x must be defined when repeat is higher than 1"),
    ({"repeat": 2, "delta_x": 0}, None),
    ({"delta_x": 1.5}, None),
]


@pytest.mark.parametrize("arguments, message", RULE_CASES)
def test_point_support_on_beam_rules_in_order(arguments, message):
    if message is None:
        so.PointSupportLine(1, "a", BEAM, **arguments)
    else:
        with pytest.raises(ValueError) as error:
            so.PointSupportLine(1, "a", BEAM, **arguments)
        assert str(error.value) == message


def test_point_support_on_beam_asks_its_own_class_for_flexible():
    class Special(so.PointSupportLine):
        Freedom = so.PointSupport.Freedom

    Special(1, "a", BEAM, x=LF.FLEXIBLE)
    with pytest.raises(ValueError, match="^stiffness_x must be defined when x = Freedom.FLEXIBLE$"):
        Special(1, "a", BEAM, x=PF.FLEXIBLE)


def test_point_support_on_beam_repeat_must_be_orderable():
    with pytest.raises(TypeError):
        so.PointSupportLine(1, "a", BEAM, repeat="2")


def test_point_support_on_beam_writes_what_is_set_in_order():
    support = so.PointSupportLine(
        1, "a", BEAM, x=LF.RIGID, y=LF.FLEXIBLE, stiffness_y=2e5, stiffness_rz=0.0, default_size=0.3,
        c_sys=so.PointSupportLine.CSys.LOCAL, c_def=so.PointSupportLine.CDef.RELATIVE, position_x=0,
        origin=so.PointSupportLine.Origin.FROM_END, repeat=3, delta_x=0.25)
    assert list(support._serialize_properties().items()) == [
        ("beam", 6), ("freedom", [1, 2, None, None, None, None]), ("stiffness", [None, 2e5, None, None, None, 0.0]),
        ("default_size", 0.3), ("c_sys", 1), ("c_def", 1), ("position_x", 0), ("origin", 1), ("repeat", 3),
        ("delta_x", 0.25)]
    assert (support._y, support._stiffness_rz, support._repeat) == (LF.FLEXIBLE, 0.0, 3)


@pytest.mark.parametrize("arguments, written", [
    ({"x": LF.RIGID}, {"freedom": [1, None, None, None, None, None]}),
    ({"x": LF.FREE}, {"freedom": [0, None, None, None, None, None]}),
    ({"stiffness_z": 1000.0}, {"stiffness": [None, None, 1000.0, None, None, None]}),
    ({"rz": PF.FLEXIBLE}, {"freedom": [None, None, None, None, None, 2]}),
])
def test_point_support_on_beam_freedom_and_stiffness_are_written_separately(arguments, written):
    assert so.PointSupportLine(1, "a", BEAM, **arguments)._serialize_properties() == {"beam": 6, **written}


def test_point_support_on_beam_of_the_wrong_kind_fails_when_written():
    with pytest.raises(AttributeError):
        so.PointSupportLine(1, "a", BEAM, x=1)._serialize()
    with pytest.raises(AttributeError):
        so.PointSupportLine(1, "a", BEAM, origin=0)._serialize()


def test_point_support_on_beam_lists_are_never_seen_half_built():
    # Reading a freedom's value or a stiffness may run app code; a walk over the collector's
    # objects must then find no list with empty places (the interpreter would crash on it).
    out = run_python("""
        import gc
        from ostrel.external.strux import object as so

        def walk():
            for o in gc.get_objects():
                if type(o) is list and len(o) == 6:
                    list(o)

        class Ref:
            object_id = 1

        class Walking:
            value = property(lambda self: walk() or 2)

        class Support(so.PointSupportLine):
            def __getattribute__(self, name):
                if name.startswith("_stiffness"):
                    walk()
                return super().__getattribute__(name)

        print(Support(1, "a", Ref(), y=Walking(), stiffness_x=1.0)._serialize_properties())
    """)
    assert out == "{'beam': 1, 'freedom': [None, 2, None, None, None, None], " \
                  "'stiffness': [1.0, None, None, None, None, None]}\n"


def test_point_supports_do_not_leak():
    assert_no_leak(lambda: make_point_support(angle=(1.0, 0.0, 0.0))[0]._serialize())
    assert_no_leak(lambda: so.PointSupportLine(1, "a", BEAM, x=LF.FLEXIBLE, stiffness_x=1.0, stiffness_rz=2.0,
                                               repeat=2, delta_x=0.5)._serialize())
    assert_no_leak(raising(lambda: so.PointSupportLine(1, "a", BEAM, rz=LF.FLEXIBLE), ValueError))
    assert_no_leak(raising(lambda: so.PointSupportLine(1, "a", BEAM, repeat=2), ValueError))
