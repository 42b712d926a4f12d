"""Invariants that every class of the structural object module keeps."""
import abc
import enum
import inspect
import types
from collections import Counter

import pytest

from ostrel.external.strux import object as so

MODULE = "ostrel.external.strux.object"
CLASSES = [getattr(so, name) for name in so.__all__]
PLAIN = {"Material", "GeneralCrossSectionElement", "ArbitraryProfileSpan"}
TYPE_ADDED = {"__dict__", "__weakref__", "__doc__", "__abstractmethods__", "_abc_impl", "__module__",
              "__slotnames__"}  # the last: copyreg's cache, once an instance was copied


def members(cls):
    """The class's own members: (name, value) in declaration order."""
    return [(k, v) for k, v in vars(cls).items() if k not in TYPE_ADDED]


def functions():
    for cls in CLASSES:
        for name, value in members(cls):
            if isinstance(value, property):
                yield cls, name, value.fget
            elif not isinstance(value, type):
                yield cls, name, value


def enumerations():
    for cls in CLASSES:
        for name, value in members(cls):
            if isinstance(value, type):
                yield cls, name, value


def test_class_namespaces_hold_only_enumerations_and_methods():
    docs = []
    for cls in CLASSES:
        kinds = [("enum" if isinstance(v, type) else "def") for _, v in members(cls)]
        assert kinds == sorted(kinds, key=lambda k: k != "enum"), f"{cls.__name__}: enumerations come first"
        if cls.__doc__ is not None:
            docs.append(cls.__name__)
        assert (type(cls) is type) == (cls.__name__ in PLAIN)
        if cls.__name__ not in PLAIN:
            assert type(cls) is abc.ABCMeta and issubclass(cls, so.StruxObject)
    assert len(docs) == 5


def test_method_objects():
    count = Counter()
    for cls, name, f in functions():
        assert type(f) is types.FunctionType, f"{cls.__name__}.{name}"
        assert (f.__name__, f.__qualname__, f.__module__) == (name, f"{cls.__name__}.{name}", MODULE)
        assert f.__globals__ is vars(so)
        assert f.__closure__ is None and f.__code__.co_freevars == ()
        assert f.__annotations__, f"{f.__qualname__} has at least one annotation"
        assert set(vars(f)) <= {"__isabstractmethod__"}
        code = f.__code__
        assert code.co_name == name and code.co_qualname == f.__qualname__
        assert code.co_posonlyargcount == 0 and code.co_varnames[0] == "self"
        assert not code.co_flags & (inspect.CO_VARARGS | inspect.CO_VARKEYWORDS | inspect.CO_GENERATOR)
        parameters = list(inspect.signature(f).parameters.values())
        assert len(parameters) == code.co_argcount + code.co_kwonlyargcount
        defaults = tuple(p.default for p in parameters if p.kind is p.POSITIONAL_OR_KEYWORD
                         and p.default is not p.empty)
        assert f.__defaults__ == (defaults or None)
        kwdefaults = {p.name: p.default for p in parameters if p.kind is p.KEYWORD_ONLY and p.default is not p.empty}
        assert f.__kwdefaults__ == (kwdefaults or None)
        count["methods"] += 1
        count["properties"] += isinstance(vars(cls)[name], property)
        count[name] += name in ("_serialize_properties", "_serialize")
        count["keyword-only constructors"] += name == "__init__" and code.co_kwonlyargcount > 0
        count["self only"] += code.co_argcount + code.co_kwonlyargcount == 1
    assert count["methods"] == 223 and count["properties"] == 101
    assert count["_serialize_properties"] == 55 and count["_serialize"] == 4
    assert count["keyword-only constructors"] == 10 and count["self only"] == 160


def test_super_reaches_the_base_of_the_class_that_the_statement_made():
    class AppLayer(so.Layer):
        def __init__(self, object_id, name, **kwargs):
            super().__init__(object_id, name, **kwargs)

    class AppSupport(so.LineSupportLine):
        pass

    layer = AppLayer(3, "layer", comment="c")
    assert (layer.object_id, layer.name) == (3, "layer") and layer._serialize()["AppLayer"]["comment"] == "c"
    beam = so.Beam(1, "b", so.Node(1, "n1", 0, 0, 0), so.Node(2, "n2", 1, 0, 0), None, None)
    support = AppSupport(4, "s", beam)
    assert (support.object_id, support.name) == (4, "s")

    class Stranger(so.Node):  # another class's constructor: its super() names that class, not this one
        __init__ = so.Layer.__init__

    with pytest.raises(TypeError, match="super"):
        Stranger(1, "x")


def test_properties_are_read_only():
    for cls in CLASSES:
        for name, value in members(cls):
            if isinstance(value, property):
                assert value.fset is None and value.fdel is None and value.__doc__ == value.fget.__doc__


def test_constant_default_tuples_are_shared():
    by_value = {}
    for _, name, f in functions():
        if f.__defaults__ and all(d is None for d in f.__defaults__):
            by_value.setdefault(len(f.__defaults__), set()).add(id(f.__defaults__))
    assert sorted(by_value) == [2, 3, 4, 6, 7, 8, 9, 12, 13, 17, 19, 23, 24]
    assert all(len(ids) == 1 for ids in by_value.values())


def test_enumerations():
    seen = 0
    with_doc = 0
    for cls, name, e in enumerations():
        seen += 1
        assert e.__bases__ == (enum.Enum,) and type(e) is enum.EnumType
        assert (e.__module__, e.__qualname__, e.__name__) == (MODULE, f"{cls.__name__}.{name}", name)
        assert all(type(m.value) is int for m in e)
        assert list(e.__annotations__) == [m.name for m in e]
        assert not [k for k, v in vars(e).items() if inspect.isfunction(v) and not k.startswith("_")]
        with_doc += e.__doc__ is not None and not e.__doc__.startswith("An enumeration")
        assert name not in vars(so)
    assert seen > 0 and with_doc == 33


def test_abstract_classes():
    abstract = {cls.__name__: set(cls.__abstractmethods__) for cls in CLASSES if getattr(cls, "__abstractmethods__", None)}
    assert abstract == {
        "StruxObject": {"_serialize_properties"},
        "CrossSection": {"__init__", "_serialize_properties"},
        "ComposedCrossSection": {"__init__", "_serialize_properties"},
        "LineSupport": {"__init__", "_serialize_properties"},
        "LoadCase": {"__init__", "load_type", "direction", "specification", "duration", "master", "primary_effect",
                     "_serialize_properties"},
        "FreeLoad": {"__init__", "_serialize_properties"},
    }
