"""Class statements of the runtime against Python class statements."""
import enum
import gc
import inspect
import weakref

import pytest

import _ostrel_probe as probe
import runtime_mirror as mirror
from leakcheck import assert_no_leak


def test_enumeration_matches_python_class_statement():
    ours, theirs = probe.Shape.Kind, mirror.Shape.Kind
    assert type(ours) is type(theirs) is enum.EnumType
    assert [(m.name, m.value) for m in ours] == [(m.name, m.value) for m in theirs]
    assert ours.__annotations__ == theirs.__annotations__
    assert list(ours.__annotations__) == ["ROUND", "SQUARE", "OTHER"]
    assert (ours.__qualname__, ours.__doc__) == (theirs.__qualname__, theirs.__doc__) == ("Shape.Kind", "Kinds of shape.")
    assert ours.__module__ == "_ostrel_probe"
    # The docstring is stored before the member annotations (a Python class
    # body sets up its annotations first); the rest follows the same order.
    ours_order, theirs_order = list(vars(ours)), list(vars(theirs))
    assert ours_order[1:4] == ["__module__", "__doc__", "__annotations__"]
    assert theirs_order[1:4] == ["__module__", "__annotations__", "__doc__"]
    assert ours_order[4:] == theirs_order[4:]
    assert str(ours.SQUARE) == format(ours.SQUARE) == "Kind.SQUARE"
    assert "Kind" not in vars(probe)


def test_class_namespace_matches_python_class_statement():
    for name in ("Shape", "Square", "Plain"):
        ours, theirs = getattr(probe, name), getattr(mirror, name)
        assert list(vars(ours)) == list(vars(theirs)), name
        assert type(ours) is type(theirs)
        assert (ours.__name__, ours.__qualname__, ours.__doc__) == (theirs.__name__, theirs.__qualname__, theirs.__doc__)
        assert [b.__name__ for b in ours.__mro__] == [b.__name__ for b in theirs.__mro__]
        for member, value in vars(theirs).items():
            if inspect.isfunction(value):
                assert str(inspect.signature(vars(ours)[member])) == str(inspect.signature(value)), member
                assert vars(ours)[member].__qualname__ == value.__qualname__


def test_abstract_members_like_abc():
    assert probe.Shape.__abstractmethods__ == mirror.Shape.__abstractmethods__ == frozenset({"area", "describe"})
    assert probe.Square.__abstractmethods__ == frozenset()
    with pytest.raises(TypeError) as ours:
        probe.Shape("x")
    with pytest.raises(TypeError) as theirs:
        mirror.Shape("x")
    assert str(ours.value) == str(theirs.value)
    area = vars(probe.Shape)["area"]
    assert isinstance(area, property) and area.__isabstractmethod__ and area.__doc__ == " The area. "
    assert area.fset is None and area.fdel is None


def test_defaults_are_evaluated_once_when_the_class_is_made():
    assert probe.Shape.__init__.__defaults__ == (probe.Shape.Kind.ROUND,)
    assert probe.Square.__init__.__defaults__[0] is probe.Shape.Kind.SQUARE
    assert probe.Square("a", 2).kind is probe.Shape.Kind.SQUARE


def test_super_through_python_subclasses():
    class Triangle(probe.Square):
        def __init__(self):
            super().__init__("t", 3.0)

        def describe(self):
            return "a " + super().describe()

    t = Triangle()
    assert (t.name, t.side, t.kind, t.area) == ("t", 3.0, probe.Shape.Kind.SQUARE, 9.0)
    assert t.describe() == "a shape t square"
    assert probe.Square("q", 2).describe() == mirror.Square("q", 2).describe()


def test_super_with_a_foreign_instance_fails_like_python():
    with pytest.raises(TypeError) as ours:
        probe.Square.__init__(object(), "x", 1.0)
    with pytest.raises(TypeError) as theirs:
        mirror.Square.__init__(object(), "x", 1.0)
    assert str(ours.value) == str(theirs.value)


def test_properties_are_read_only():
    for cls in (probe.Square, mirror.Square):
        s = cls("a", 2.0)
        with pytest.raises(AttributeError) as error:
            s.area = 1
        assert str(error.value) == f"property 'area' of '{cls.__name__}' object has no setter"


def test_class_statement_at_call_time():
    first, second = probe.new_class(), probe.new_class()
    assert first is not second and first.Mode is not second.Mode
    assert first.__module__ == first.Mode.__module__ == "_ostrel_probe"
    assert first.__init__.__qualname__ == "Fresh.__init__" and first().area == 1.0
    dead = weakref.ref(first)
    del first
    gc.collect()
    assert dead() is None


def test_class_creation_does_not_leak():
    assert_no_leak(probe.new_class, per_round=100)
    assert_no_leak(lambda: probe.Square("a", 1.0).describe())
