"""Declarations of the model's factories for hinges, supports, load definitions and loads."""
import inspect

import pytest

from ostrel.external.strux import object as so
from ostrel.external.strux import strux
from load_factories_mirror import Model as Mirror, PLACES

FACTORIES = list(PLACES)


def test_places_in_the_class_namespace():
    members = [n for n in vars(strux.Model) if n not in ("__module__", "__qualname__", "__doc__", "__dict__",
                                                         "__weakref__")]
    assert len(members) == 104
    assert {name: members.index(name) + 1 for name in FACTORIES} == PLACES


@pytest.mark.parametrize("name", FACTORIES)
def test_declared_as_written(name):
    made, mirror = vars(strux.Model)[name], vars(Mirror)[name]
    assert type(made).__name__ == "function"
    assert (made.__name__, made.__qualname__, made.__module__) == (name, f"Model.{name}",
                                                                    "ostrel.external.strux.strux")
    assert list(made.__annotations__.items()) == list(mirror.__annotations__.items())
    assert made.__defaults__ == mirror.__defaults__
    assert made.__kwdefaults__ == mirror.__kwdefaults__
    if made.__kwdefaults__:
        assert list(made.__kwdefaults__) == list(mirror.__kwdefaults__)
    made_params = inspect.signature(made).parameters.values()
    mirror_params = inspect.signature(mirror).parameters.values()
    assert [(p.name, p.kind) for p in made_params] == [(p.name, p.kind) for p in mirror_params]
    # Evaluated defaults are the very members, not equal copies.
    for made_p, mirror_p in zip(made_params, mirror_params):
        assert made_p.default is mirror_p.default or type(made_p.default) in (int, float)
        assert type(made_p.default) is type(mirror_p.default)


@pytest.mark.parametrize("name", FACTORIES)
def test_documentation_names_every_parameter_in_order(name):
    doc = vars(strux.Model)[name].__doc__
    params = [line.strip().split(":")[1][len("param "):] for line in doc.splitlines()
              if line.strip().startswith(":param ")]
    assert params == list(inspect.signature(vars(Mirror)[name]).parameters)[1:]
    assert doc.startswith("\n        ") and doc.endswith("\n        ")


def test_documented_default_names():
    for name, default in [("create_hinge_on_beam", "H"), ("create_point_support_on_beam", "Sb"),
                          ("create_line_support_on_beam", "Slb"), ("create_line_support_on_plane", "Sle"),
                          ("create_hinge_on_plane", "L"), ("create_nonlinear_load_combination", "NC"),
                          ("create_point_load_node", "F"), ("create_point_moment_node", "M"),
                          ("create_line_moment_on_beam", "LM"), ("create_line_moment_on_plane", "LMS"),
                          ("create_line_load_on_plane", "LFS")]:
        assert f"(default: '{default}{{i}}')" in getattr(strux.Model, name).__doc__


def test_evaluated_defaults():
    hinge = strux.Model.create_hinge_on_beam.__kwdefaults__
    rigid, free = so.HingeOnBeam.Freedom.RIGID, so.HingeOnBeam.Freedom.FREE
    assert [hinge[f"freedom_{c}"] for c in ("ux", "uy", "uz", "fix", "fiy", "fiz")] == [rigid] * 4 + [free, rigid]
    assert [type(hinge[f"stiffness_{c}"]) for c in ("ux", "uy", "uz", "fix", "fiy", "fiz")] == [int] * 6
    assert strux.Model.create_point_moment_node.__defaults__ == (None, so.PointMomentNode.CSys.GLOBAL)
    assert strux.Model.create_point_support.__defaults__ == (0.2,)
    assert type(strux.Model.create_point_support.__defaults__[0]) is float


@pytest.mark.parametrize("call, message", [
    (lambda m: m.create_line_moment_on_plane(None, 1.0), "missing 1 required keyword-only argument: 'load_case'"),
    (lambda m: m.create_line_load_on_plane(None, 1.0, None, None), "takes from 3 to 4 positional arguments"),
    (lambda m: m.create_point_support("S", None, None, None, None, None, 0.2, None),
     "takes from 7 to 8 positional arguments"),
    (lambda m: m.create_free_surface_load("F", None, None), "missing 1 required positional argument: 'q1'"),
    (lambda m: m.create_hinge_on_beam(None, None, None), "takes 3 positional arguments but 4 were given"),
    (lambda m: m.create_surface_support(None, None, nome="x"), "unexpected keyword argument 'nome'"),
])
def test_binding_errors_come_before_any_check(call, message):
    with pytest.raises(TypeError, match=message):
        call(strux.Model())

