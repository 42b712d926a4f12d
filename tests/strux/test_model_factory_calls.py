"""What the support, hinge and load factories hand to the classes they make, and where they keep it."""
import inspect

import pytest

from ostrel.external.strux import strux
from load_model import frame

# factory: (class made, collection property, default-name prefix or None,
#           the constructor's arguments after number and name, those passed by keyword)
CALLS = {
    "create_hinge_on_beam": ("HingeOnBeam", "hinges_on_beam", "H", [
        "beam", "position", "freedom_ux", "freedom_uy", "freedom_uz", "freedom_fix", "freedom_fiy", "freedom_fiz",
        "stiffness_ux", "stiffness_uy", "stiffness_uz", "stiffness_fix", "stiffness_fiy", "stiffness_fiz"], []),
    "create_point_support": ("PointSupport", "point_supports", None, [
        "node", "spring_type", "freedom", "stiffness", "c_sys", "default_size", "angle"], []),
    "create_point_support_on_beam": ("PointSupportLine", "point_supports_line", "Sb", [
        "beam", "x", "stiffness_x", "y", "stiffness_y", "z", "stiffness_z", "rx", "stiffness_rx", "ry",
        "stiffness_ry", "rz", "stiffness_rz", "default_size", "c_sys", "c_def", "position_x", "origin", "repeat",
        "delta_x"], []),
    "create_line_support_on_beam": ("LineSupportLine", "line_supports_line", "Slb", [
        "beam", "x", "stiffness_x", "function_x", "y", "stiffness_y", "function_y", "z", "stiffness_z", "function_z",
        "rx", "stiffness_rx", "function_rx", "ry", "stiffness_ry", "function_ry", "rz", "stiffness_rz", "function_rz",
        "c_sys", "extent", "c_def", "position_x1", "position_x2", "origin"], []),
    "create_line_support_on_plane": ("LineSupportSurface", "line_supports_surface", "Sle", [
        "edge", "x", "stiffness_x", "y", "stiffness_y", "z", "stiffness_z", "rx", "stiffness_rx", "ry",
        "stiffness_ry", "rz", "stiffness_rz", "c_sys", "c_def", "position_x1", "position_x2", "origin"], []),
    "create_surface_support": ("SurfaceSupportSurface", "surface_supports", "SS", ["plane", "subsoil"], []),
    "create_hinge_on_plane": ("HingeOnPlane", "hinges_on_plane", "L", [
        "edge", "ux", "stiffness_ux", "uy", "stiffness_uy", "uz", "stiffness_uz", "fix", "stiffness_fix", "c_def",
        "position_x1", "position_x2", "origin"], []),
    "create_load_group": ("LoadGroup", "load_groups", None, ["load_option", "relation", "load_type"], []),
    "create_permanent_load_case": ("PermanentLoadCase", "load_cases", None, [
        "description", "load_group", "load_type", "direction", "primary_effect"], []),
    "create_variable_load_case": ("VariableLoadCase", "load_cases", None, [
        "description", "load_group", "load_type", "specification", "duration", "primary_effect"], []),
    "create_load_combination": ("LoadCombination", "load_combinations", None, [
        "load_type", "load_cases"], ["description"]),
    "create_nonlinear_load_combination": ("NonLinearLoadCombination", "nonlinear_load_combinations", "NC", [
        "load_type", "load_cases"], ["description"]),
    "create_result_class": ("ResultClass", "result_classes", None, ["combinations", "nonlinear_combinations"], []),
    "create_point_load_node": ("PointLoadNode", "point_loads_node", "F", [
        "node", "load_case", "load", "direction", "c_sys", "angle"], []),
    "create_point_load": ("PointLoad", "point_loads", None, [
        "load_case", "beam", "direction", "load_type", "load_value", "c_sys", "c_def", "position_x", "origin",
        "repeat", "ey", "ez"], ["angle"]),
    "create_point_moment_node": ("PointMomentNode", "point_moments_node", "M", [
        "node", "load_case", "load", "direction", "c_sys"], []),
    "create_line_load": ("LineLoad", "line_loads", None, [
        "load_case", "beam", "load_type", "distribution", "load_start", "load_end", "direction", "c_sys",
        "position_start", "position_end", "c_def", "origin", "ey", "ez"], []),
    "create_line_moment_on_beam": ("LineMomentOnBeam", "line_moments_on_beam", "LM", [
        "beam", "load_case", "m1", "m2", "direction", "c_def", "position_x1", "position_x2", "origin"], []),
    "create_line_moment_on_plane": ("LineMomentOnPlane", "line_moments_on_plane", "LMS", [
        "edge", "load_case", "m1", "m2", "direction", "c_def", "position_x1", "position_x2", "origin"], []),
    "create_line_load_on_plane": ("LineForceSurface", "line_force_surface_list", "LFS", [
        "edge", "load_case", "p1", "p2", "direction", "location", "c_sys", "c_def", "position_x1", "position_x2",
        "origin"], []),
    "create_surface_load": ("SurfaceLoad", "surface_loads", None, [
        "load_case", "plane", "direction", "load_type", "load_value", "c_sys", "location"], []),
    "create_thermal_load": ("ThermalLoad", "thermal_loads", None, [
        "load_case", "beam", "distribution", "delta", "left_delta", "right_delta", "top_delta", "bottom_delta",
        "position_start", "position_end", "c_def", "origin"], []),
    "create_thermal_surface_load": ("ThermalSurfaceLoad", "thermal_surface_loads", None, [
        "load_case", "plane", "delta", "top_delta", "bottom_delta"], []),
    "create_free_surface_load": ("FreeSurfaceLoad", "free_surface_loads", None, [
        "load_case", "direction", "q1", "q2", "q3", "points"], ["distribution", "selection"]),
    "create_free_line_load": ("FreeLineLoad", "free_line_loads", None, [
        "load_case", "point_1", "point_2", "direction", "magnitude_1", "magnitude_2"], []),
    "create_free_point_load": ("FreePointLoad", "free_point_loads", None, [
        "load_case", "direction", "magnitude", "position"], []),
}


class Made:
    """Stands for a class of the object module: keeps what it was called with."""

    def __init__(self, *args, **kwargs):
        self.args, self.kwargs = args, kwargs


def model_values(fx):
    return {
        "node": fx.node, "beam": fx.beam, "plane": fx.plane, "subsoil": fx.subsoil, "edge": (fx.plane, 2),
        "load_case": fx.load_case, "load_group": fx.group, "primary_effect": fx.variable,
        "load_cases": {fx.permanent: 1.0, fx.variable: 0.5}, "combinations": [fx.combination],
        "nonlinear_combinations": [fx.nonlinear], "selection": [fx.plane],
        **{f"function_{d}": fx.function for d in ("x", "y", "z", "rx", "ry", "rz")},
    }


def arguments(factory, fx):
    """Every parameter of the factory given, by keyword: model objects where it tests them, else a marker
    named after the parameter."""
    known = model_values(fx)
    params = list(inspect.signature(getattr(strux.Model, factory)).parameters)[1:]
    return {p: known.get(p, f"<{p}>") for p in params}


@pytest.mark.parametrize("factory", CALLS)
def test_constructor_receives_the_arguments_in_its_own_order(factory, monkeypatch):
    cls, prop, _, positional, keyword = CALLS[factory]
    fx = frame()
    before = getattr(fx.model, prop)
    monkeypatch.setattr(strux, cls, Made)  # the class is looked up when the factory runs
    given = arguments(factory, fx)
    made = getattr(fx.model, factory)(**given)
    assert type(made) is Made
    assert made.args == (len(before) + 1, "<name>", *[given[p] for p in positional])
    assert all(a is given[p] for a, p in zip(made.args[2:], positional))
    assert made.kwargs == {p: given[p] for p in keyword}
    assert getattr(fx.model, prop) == (*before, made)


@pytest.mark.parametrize("factory", [f for f, (_, _, prefix, _, _) in CALLS.items() if prefix])
def test_default_names(factory, monkeypatch):
    cls, prop, prefix, _, _ = CALLS[factory]
    fx = frame()
    monkeypatch.setattr(strux, cls, Made)
    given = arguments(factory, fx)
    offset = len(getattr(fx.model, prop))
    names = []
    for name in (None, "", "Given", 0, "Given"):
        names.append(getattr(fx.model, factory)(**{**given, "name": name}).args[:2])
    n = offset + 1
    assert names == [(n, f"{prefix}{n}"), (n + 1, f"{prefix}{n + 1}"), (n + 2, "Given"), (n + 3, f"{prefix}{n + 3}"),
                     (n + 4, "Given")]


@pytest.mark.parametrize("factory", [f for f, (_, _, prefix, _, _) in CALLS.items() if not prefix])
def test_required_names_are_handed_on_unchanged(factory, monkeypatch):
    cls = CALLS[factory][0]
    fx = frame()
    monkeypatch.setattr(strux, cls, Made)
    given = arguments(factory, fx)
    for name in (None, "", 7):
        assert getattr(fx.model, factory)(**{**given, "name": name}).args[1] is name


def test_result_class_lists(monkeypatch):
    fx = frame()
    monkeypatch.setattr(strux, "ResultClass", Made)
    mine, empty = [fx.combination], []
    made = fx.model.create_result_class("RC", mine, empty)
    assert made.args[2] is mine and made.args[3] == [] and made.args[3] is not empty
    made = fx.model.create_result_class("RC")
    assert made.args[2:] == ([], []) and made.args[2] is not made.args[3]


def test_free_surface_load_hands_on_an_empty_or_missing_selection(monkeypatch):
    fx = frame()
    monkeypatch.setattr(strux, "FreeSurfaceLoad", Made)
    for selection in (None, []):
        made = fx.model.create_free_surface_load("F", fx.load_case, "<d>", 1.0, selection=selection)
        assert made.kwargs["selection"] is selection and made.args[-1] is None  # points


def test_point_moment_default_coordinate_system_is_the_member_found_when_the_class_was_made(monkeypatch):
    fx = frame()
    glob = strux.PointMomentNode.CSys.GLOBAL
    monkeypatch.setattr(strux, "PointMomentNode", Made)
    made = fx.model.create_point_moment_node(fx.node, fx.load_case, 1.0, "<d>")
    assert made.args[1] == "M1" and made.args[-1] is glob
