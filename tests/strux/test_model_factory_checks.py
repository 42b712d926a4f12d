"""The model objects that the support, hinge and load factories accept, and what they refuse."""
import pytest

from ostrel.external.strux import object as so
from ostrel.external.strux import strux
from leakcheck import assert_no_leak, raising
from load_model import VARIABLE, frame

PS, LS, HP = so.PointSupport, so.LineSupport, so.HingeOnPlane
RIGID6 = (PS.Freedom.RIGID,) * 6
ZERO6 = (0,) * 6

LOAD_CASE = "Load case not defined in current model"
NODE = "Node not defined in current model"
BEAM = "Beam not defined in current model"
PLANE = "Plane not defined in current model"
EDGE = "InternalEdge not defined in current model"

# Each call gets this model's objects (`m`) and another model's (`o`); the first check that fails names its object.
REFUSED = [
    ("hinge on beam", lambda m, o: m.model.create_hinge_on_beam(o.beam, so.HingeOnBeam.Position.BEGIN), BEAM),
    ("point support", lambda m, o: m.model.create_point_support("S", o.node, PS.Type.STANDARD, RIGID6, ZERO6,
                                                                PS.CSys.GLOBAL), NODE),
    ("point support on beam", lambda m, o: m.model.create_point_support_on_beam(o.beam), BEAM),
    ("line support on beam", lambda m, o: m.model.create_line_support_on_beam(o.beam, function_x=o.function), BEAM),
    ("line support function", lambda m, o: m.model.create_line_support_on_beam(
        m.beam, function_x=m.function, function_y=o.function, function_rz=o.function),
     "function_y is not defined in current model"),
    ("line support last function", lambda m, o: m.model.create_line_support_on_beam(m.beam, function_rz=o.function),
     "function_rz is not defined in current model"),
    ("line support on foreign plane", lambda m, o: m.model.create_line_support_on_plane((o.plane, 1)), PLANE),
    ("line support on a list", lambda m, o: m.model.create_line_support_on_plane([m.plane, 1]), EDGE),
    ("line support on foreign edge", lambda m, o: m.model.create_line_support_on_plane(o.edge), EDGE),
    ("surface support plane", lambda m, o: m.model.create_surface_support(o.plane, o.subsoil), PLANE),
    ("surface support subsoil", lambda m, o: m.model.create_surface_support(m.plane, o.subsoil),
     "Subsoil not defined in current model"),
    ("surface support without subsoil", lambda m, o: m.model.create_surface_support(m.plane, None),
     "Subsoil not defined in current model"),
    ("hinge on foreign plane", lambda m, o: m.model.create_hinge_on_plane((o.plane, 99)), PLANE),
    ("hinge on foreign edge", lambda m, o: m.model.create_hinge_on_plane(o.edge), EDGE),
    ("load case group", lambda m, o: m.model.create_permanent_load_case(
        "P", "", o.group, so.LoadCase.PermanentLoadType.PRIMARY_EFFECT, None, o.variable),
     "Load group not defined in current model"),
    ("load case primary effect", lambda m, o: m.model.create_variable_load_case(
        "V", "", m.group, so.LoadCase.VariableLoadType.PRIMARY_EFFECT, *VARIABLE, o.permanent),
     "Primary effect load case not defined in current model"),
    ("combination", lambda m, o: m.model.create_load_combination(
        "C", so.LoadCombination.Type.ENVELOPE_ULTIMATE, {m.permanent: 1, o.permanent: 1}),
     "One or more load cases not defined in current model"),
    ("nonlinear combination", lambda m, o: m.model.create_nonlinear_load_combination(
        so.NonLinearLoadCombination.Type.ULTIMATE, {o.variable: "not a number"}),
     "One or more load cases not defined in current model"),
    ("result class with a nonlinear combination", lambda m, o: m.model.create_result_class("R", [m.nonlinear]),
     "One or more load combinations not defined in current model"),
    ("result class with a linear one as nonlinear", lambda m, o: m.model.create_result_class(
        "R", [m.combination], [m.combination]), "One or more nonlinear load combinations not defined in current model"),
    ("point load in node", lambda m, o: m.model.create_point_load_node(o.node, o.load_case, 1.0), LOAD_CASE),
    ("point load in foreign node", lambda m, o: m.model.create_point_load_node(o.node, m.load_case, 1.0), NODE),
    ("point moment, node first", lambda m, o: m.model.create_point_moment_node(
        o.node, o.load_case, 1.0, so.PointMomentNode.Direction.X), NODE),
    ("point moment load case", lambda m, o: m.model.create_point_moment_node(
        m.node, o.load_case, 1.0, so.PointMomentNode.Direction.X), LOAD_CASE),
    ("point load on beam", lambda m, o: m.model.create_point_load("P", m.load_case, o.beam, None, None, 1.0), BEAM),
    ("line load", lambda m, o: m.model.create_line_load("L", o.load_case, o.beam, *[None] * 12), LOAD_CASE),
    ("line load on foreign beam", lambda m, o: m.model.create_line_load("L", m.load_case, o.beam, *[None] * 12),
     BEAM),
    ("line moment on beam", lambda m, o: m.model.create_line_moment_on_beam(o.beam, m.load_case, 1.0), BEAM),
    ("line moment on plane", lambda m, o: m.model.create_line_moment_on_plane(o.edge, 1.0, load_case=o.load_case),
     LOAD_CASE),
    ("line moment on foreign plane", lambda m, o: m.model.create_line_moment_on_plane((o.plane, 1), 1.0,
                                                                                     load_case=m.load_case), PLANE),
    ("line force on a list", lambda m, o: m.model.create_line_load_on_plane([m.plane, 1], 1.0, load_case=m.load_case),
     EDGE),
    ("surface load", lambda m, o: m.model.create_surface_load("S", m.load_case, o.plane, *[None] * 5), PLANE),
    ("thermal load", lambda m, o: m.model.create_thermal_load("T", o.load_case, o.beam, *[None] * 10), LOAD_CASE),
    ("thermal load on foreign beam", lambda m, o: m.model.create_thermal_load("T", m.load_case, o.beam, *[None] * 10),
     BEAM),
    ("thermal surface load", lambda m, o: m.model.create_thermal_surface_load("T", m.load_case, o.plane, 5), PLANE),
    ("free surface load", lambda m, o: m.model.create_free_surface_load("F", o.load_case, None, 1.0), LOAD_CASE),
    ("free surface load selection", lambda m, o: m.model.create_free_surface_load(
        "F", m.load_case, None, 1.0, selection=[m.plane, o.plane, "never looked at"]),
     "One or more planes are not defined in current model"),
    ("free line load", lambda m, o: m.model.create_free_line_load("F", o.load_case, *[None] * 5), LOAD_CASE),
    ("free point load", lambda m, o: m.model.create_free_point_load("F", o.load_case, *[None] * 3), LOAD_CASE),
]


@pytest.fixture(scope="module")
def other():
    return frame()


@pytest.mark.parametrize("call, message", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_refused_objects_leave_the_model_unchanged(call, message, other):
    mine = frame()
    before = mine.model._serialize()
    with pytest.raises(ValueError) as caught:
        call(mine, other)
    assert str(caught.value) == message and caught.value.__cause__ is None
    assert mine.model._serialize() == before


def test_sequences_are_tested_in_order_and_stop_at_the_first_stranger(other):
    fx = frame()

    def load_cases():
        yield fx.permanent
        yield other.permanent
        raise AssertionError("read past the first stranger")

    with pytest.raises(ValueError, match="One or more load cases"):
        fx.model.create_load_combination("C", so.LoadCombination.Type.ENVELOPE_ULTIMATE, load_cases())
    with pytest.raises(TypeError):
        fx.model.create_load_combination("C", so.LoadCombination.Type.ENVELOPE_ULTIMATE, None)
    empty = fx.model.create_load_combination("C", so.LoadCombination.Type.ENVELOPE_ULTIMATE, {})
    odd = fx.model.create_load_combination("C", so.LoadCombination.Type.ENVELOPE_ULTIMATE, {fx.variable: "x"})
    assert (empty.object_id, odd.object_id) == (2, 3)  # coefficients are not the factory's to test


def test_plane_edges(other):
    fx = frame()

    class Pair(tuple):
        pass

    assert fx.model.create_line_support_on_plane(fx.edge).object_id == 1  # no plane looked at
    assert fx.model.create_hinge_on_plane(Pair((fx.plane, 4))).object_id == 1
    with pytest.raises(ValueError, match=PLANE):
        fx.model.create_hinge_on_plane(Pair((other.plane, 1)))
    with pytest.raises(IndexError):
        fx.model.create_line_load_on_plane((), 1.0, load_case=fx.load_case)
    with pytest.raises(ValueError, match=LOAD_CASE):  # the load case comes first
        fx.model.create_line_load_on_plane((), 1.0, load_case=other.load_case)
    with pytest.raises(ValueError, match=r"^edge must be between 1 and number of edges on plane \(4\)\.$"):
        fx.model.create_hinge_on_plane((fx.plane, 5))
    hinge = fx.model.create_hinge_on_plane((fx.plane, 1))
    assert (hinge.object_id, hinge.name) == (2, "L2")


def test_objects_refused_by_their_class_give_their_number_to_the_next():
    fx = frame()
    m, pt = fx.model, so.LoadCase.PermanentLoadType
    with pytest.raises(ValueError):
        m.create_permanent_load_case("P", "", fx.group, pt.PRIMARY_EFFECT)
    assert m.create_permanent_load_case("P", "", fx.group, pt.PRIMARY_EFFECT, None, fx.variable).object_id == 3
    with pytest.raises(ValueError, match="A result class should at least consist of"):
        m.create_result_class("R")
    with pytest.raises(ValueError, match="unique set of load combinations"):
        m.create_result_class("R", [fx.combination, fx.combination])
    assert m.create_result_class("R", [fx.combination]).object_id == 1
    with pytest.raises(ValueError):
        m.create_free_surface_load("F", fx.load_case, so.FreeLoad.Direction.Z, 1.0)  # no polygon
    with pytest.raises(ValueError):
        m.create_thermal_surface_load("T", fx.load_case, fx.plane, top_delta=5)
    assert m.create_thermal_surface_load("T", fx.load_case, fx.plane, 5).object_id == 1
    assert (m.free_surface_loads, len(m.load_cases), len(m.result_classes)) == ((), 3, 1)


def test_numbering_per_collection():
    fx = frame()
    m, pm = fx.model, so.PointMomentNode
    for _ in range(2):
        m.create_point_support("S", fx.node, PS.Type.STANDARD, RIGID6, ZERO6, PS.CSys.GLOBAL)
        m.create_point_load_node(fx.node, fx.load_case, 1.0)
    on_beam = m.create_point_support_on_beam(fx.beam, x=so.PointSupportLine.Freedom.RIGID)
    moment = m.create_point_moment_node(fx.node, fx.variable, 2.0, pm.Direction.Z)
    assert [(o.object_id, o.name) for o in (on_beam, moment)] == [(1, "Sb1"), (1, "M1")]
    assert moment.c_sys is pm.CSys.GLOBAL
    third = m.create_variable_load_case("LC3", "", fx.group, so.LoadCase.VariableLoadType.STATIC, *VARIABLE)
    assert third.object_id == 3 and m.load_cases[-1] is third
    hinge = m.create_hinge_on_beam(fx.beam, so.HingeOnBeam.Position.BOTH)
    rigid, free = so.HingeOnBeam.Freedom.RIGID, so.HingeOnBeam.Freedom.FREE
    assert (hinge.object_id, hinge.name) == (1, "H1")
    assert hinge._serialize_properties()["freedom"] == [v.value for v in (rigid,) * 4 + (free, rigid)]


def test_a_nonlinear_function_is_handed_on_whatever_the_freedom():
    fx = frame()
    support = fx.model.create_line_support_on_beam(fx.beam, x=LS.Freedom.RIGID, function_x=fx.function)
    assert support.function_x is fx.function or support._function_x is fx.function


def test_no_leaks(other):
    def in_a_new_model(make):
        return lambda: make(frame())

    ps = dict(x=so.PointSupportLine.Freedom.RIGID)
    for make in (
        lambda fx: fx.model.create_line_load_on_plane((fx.plane, 1), 1.0, load_case=fx.load_case, name="L"),
        lambda fx: fx.model.create_result_class("R", [fx.combination], None),
        lambda fx: fx.model.create_point_support_on_beam(fx.beam, **ps),
        lambda fx: fx.model.create_point_load("P", fx.load_case, fx.beam, so.PointLoad.Direction.Z,
                                              so.PointLoad.Type.FORCE, 1.0, angle=(0, 0, 1)),
        lambda fx: fx.model.create_free_surface_load("F", fx.load_case, so.FreeLoad.Direction.Z, 1.0,
                                                     points=[(0, 0), (1, 0), (1, 1)], selection=[fx.plane],
                                                     distribution=so.FreeSurfaceLoad.Distribution.UNIFORM),
    ):
        assert_no_leak(in_a_new_model(make), per_round=60)
    fx = frame()
    m = fx.model
    assert_no_leak(raising(lambda: m.create_line_support_on_beam(fx.beam, function_ry=other.function), ValueError))
    assert_no_leak(raising(lambda: m.create_hinge_on_plane((other.plane, 1)), ValueError))
    assert_no_leak(raising(lambda: m.create_result_class("R"), ValueError))
    assert_no_leak(raising(lambda: m.create_line_moment_on_plane((), 1.0, load_case=fx.load_case), IndexError))
