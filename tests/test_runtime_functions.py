"""Functions of the runtime against Python defs with the same declarations."""
import abc
import copy
import functools
import gc
import inspect
import pickle
import pickletools
import traceback
import types
import weakref
from unittest import mock

import pytest

import _ostrel_probe as probe
import runtime_mirror as mirror
from leakcheck import assert_no_leak, raising
from subprocess_run import run_python

FUNCTIONS = ["echo", "collect", "star_only", "no_args", "three", "one", "two_defaults", "call_back", "use_helper",
             "make_adder", "count"]
CODE_FLAGS = inspect.CO_VARARGS | inspect.CO_VARKEYWORDS | inspect.CO_GENERATOR | inspect.CO_NESTED


def public_facts(f):
    code = f.__code__
    return {
        "signature": str(inspect.signature(f)),
        "name": f.__name__,
        "qualname": f.__qualname__,
        "doc": f.__doc__,
        "annotations": f.__annotations__,
        "annotation order": list(f.__annotations__),
        "defaults": f.__defaults__,
        "kwdefaults": f.__kwdefaults__,
        "closure": f.__closure__,
        "type_params": f.__type_params__,
        "co_name": code.co_name,
        "co_qualname": code.co_qualname,
        "counts": (code.co_argcount, code.co_posonlyargcount, code.co_kwonlyargcount),
        "parameters": code.co_varnames[:code.co_argcount + code.co_kwonlyargcount
                                       + bool(code.co_flags & inspect.CO_VARARGS)
                                       + bool(code.co_flags & inspect.CO_VARKEYWORDS)],
        "flags": code.co_flags & CODE_FLAGS,
        "isgeneratorfunction": inspect.isgeneratorfunction(f),
        "dict": dict(vars(f)),
    }


@pytest.mark.parametrize("name", FUNCTIONS)
def test_introspection_matches_python_def(name):
    ours, theirs = getattr(probe, name), getattr(mirror, name)
    assert public_facts(ours) == public_facts(theirs)
    assert ours.__module__ == "_ostrel_probe" and ours.__globals__ is vars(probe)
    assert ours.__builtins__ is theirs.__builtins__


def test_nested_function_matches_python_closure():
    ours, theirs = probe.make_adder(5), mirror.make_adder(5)
    facts = public_facts(ours)
    expected = public_facts(theirs)
    assert [c.cell_contents for c in facts.pop("closure")] == [c.cell_contents for c in expected.pop("closure")]
    assert facts == expected
    assert ours.__code__.co_freevars == theirs.__code__.co_freevars == ("n",)
    assert ours(3) == theirs(3) == 8


CALLS = [
    ("echo", (1, 2), {"d": 3}),
    ("echo", (1,), {"b": 2, "c": 3, "d": 4, "e": 5}),
    ("echo", (), {"a": 1, "b": 2, "d": 3}),
    ("echo", (1, 2, 3, 4), {"d": 1}),
    ("echo", (1, 2, 3, 4, 5), {}),
    ("echo", (1,), {}),
    ("echo", (), {}),
    ("echo", (1, 2, 3), {}),
    ("echo", (1, 2), {"a": 1, "d": 1}),
    ("echo", (1, 2), {"d": 1, "zz": 2}),
    ("echo", (1, 2, 3, 4), {}),
    ("collect", (1, 2, 3), {"k": 4, "z": 5}),
    ("collect", (), {"k": 1}),
    ("collect", (1,), {"a": 2}),
    ("star_only", (), {}),
    ("star_only", (1, 2), {"x": 3}),
    ("no_args", (1,), {}),
    ("no_args", (), {"x": 1}),
    ("three", (), {}),
    ("three", (1, 2, 3), {}),
    ("three", (1, 2, 3), {"e": 1}),
    ("three", (1, 2, 3, 4), {"d": 1}),
    ("one", (), {}),
    ("one", (1, 2), {}),
    ("one", (), {"a": 1}),
    ("two_defaults", (1, 2, 3), {}),
    ("two_defaults", (), {"b": 2}),
]


def outcome(f, args, kwargs):
    try:
        return "ok", f(*args, **kwargs)
    except TypeError as error:
        return "TypeError", str(error)


@pytest.mark.parametrize("name, args, kwargs", CALLS)
def test_binding_matches_python(name, args, kwargs):
    assert outcome(getattr(probe, name), args, kwargs) == outcome(getattr(mirror, name), args, kwargs)


def test_keyword_whose_comparison_raises_propagates():
    class Key(str):
        __hash__ = str.__hash__

        def __eq__(self, other):
            raise ZeroDivisionError("compared")

    for f in (probe.echo, mirror.echo):
        with pytest.raises(ZeroDivisionError, match="compared"):
            f(1, 2, d=3, **{Key("zz"): 1})


def test_keyword_equal_to_a_parameter_name_binds():
    class Key(str):
        __hash__ = str.__hash__

    assert probe.one(**{Key("a"): 1}) == mirror.one(**{Key("a"): 1}) == (1,)


def test_descriptor_binding_like_a_plain_function():
    obj = probe.Plain()
    assert probe.Plain.__dict__["echo"] is probe.Plain.echo
    assert probe.Plain.echo.__get__(None, probe.Plain) is probe.Plain.echo
    bound = obj.echo
    assert inspect.ismethod(bound) and bound.__func__ is probe.Plain.echo and bound.__self__ is obj
    assert str(inspect.signature(bound)) == str(inspect.signature(mirror.Plain().echo)) == "(a, b=1)"
    assert bound(5) == (obj, 5, 1)
    assert probe.Plain.echo(obj, 5, b=2) == (obj, 5, 2)
    assert outcome(obj.echo, (1, 2, 3), {}) == outcome(mirror.Plain().echo, (1, 2, 3), {})
    assert list(obj.items(3)) == [0, 1, 2] and inspect.isgeneratorfunction(probe.Plain.items)


def test_functools_wraps_both_ways():
    @functools.wraps(probe.echo)
    def wrapper(*args, **kwargs):
        return probe.echo(*args, **kwargs)

    assert wrapper.__wrapped__ is probe.echo
    assert (wrapper.__name__, wrapper.__qualname__, wrapper.__doc__) == ("echo", "echo", "Echoes its arguments.")
    assert wrapper.__annotations__ == probe.echo.__annotations__
    assert str(inspect.signature(wrapper)) == str(inspect.signature(mirror.echo))

    ours = probe.make_adder(1)
    functools.update_wrapper(ours, mirror.echo)
    assert (ours.__name__, ours.__qualname__, ours.__module__) == ("echo", "echo", "runtime_mirror")
    assert ours.__doc__ == "Echoes its arguments." and ours.__wrapped__ is mirror.echo
    assert ours.__annotations__ == mirror.echo.__annotations__


def test_abstractmethod_marks_through_the_attribute_dict():
    f = probe.make_adder(1)
    assert abc.abstractmethod(f) is f
    assert f.__isabstractmethod__ is True and vars(f) == {"__isabstractmethod__": True}


@pytest.mark.parametrize("attribute, value, error", [
    ("__name__", 1, "__name__ must be set to a string object"),
    ("__qualname__", None, "__qualname__ must be set to a string object"),
    ("__annotations__", [], "__annotations__ must be set to a dict object"),
    ("__type_params__", [], "__type_params__ must be set to a tuple"),
    ("__defaults__", [], "__defaults__ must be set to a tuple object"),
    ("__kwdefaults__", (), "__kwdefaults__ must be set to a dict object"),
])
def test_writable_attributes_check_types_like_python(attribute, value, error):
    for f in (probe.make_adder(1), mirror.make_adder(1)):
        with pytest.raises(TypeError, match=error):
            setattr(f, attribute, value)


def test_qualname_change_shows_in_binding_errors():
    f = probe.make_adder(1)
    f.__qualname__ = "renamed"
    with pytest.raises(TypeError, match=r"^renamed\(\) missing 1 required positional argument: 'x'$"):
        f()


def test_functions_are_python_functions():
    for name in FUNCTIONS:
        f = getattr(probe, name)
        assert type(f) is types.FunctionType and inspect.isfunction(f)
        assert f.__code__.co_filename == "<_ostrel_probe: probe.cpp>"
    assert inspect.getmembers(probe.Plain, inspect.isfunction) == [("echo", probe.Plain.echo),
                                                                  ("items", probe.Plain.items)]
    assert "__vectorcalloffset__" not in dir(probe.echo)


@pytest.mark.parametrize("attribute", ["__globals__", "__closure__"])
def test_read_only_attributes_like_python(attribute):
    for f in (probe.echo, mirror.echo):
        with pytest.raises(AttributeError):
            setattr(f, attribute, None)


def test_code_can_be_replaced_like_python(monkeypatch):
    for module in (probe, mirror):
        monkeypatch.setattr(module.echo, "__code__", module.one.__code__)
        monkeypatch.setattr(module.one, "__code__", module.no_args.__code__)
    assert outcome(probe.one, (), {}) == outcome(mirror.one, (), {}) == ("ok", ())
    assert outcome(probe.one, (1,), {}) == outcome(mirror.one, (1,), {})
    assert outcome(probe.echo, (), {"a": 1}) == outcome(mirror.echo, (), {"a": 1}) == ("ok", (1,))
    with pytest.raises(ValueError, match=r"requires a code object with 0 free vars, not 1"):
        probe.echo.__code__ = probe.make_adder(1).__code__


@pytest.mark.parametrize("defaults, kwdefaults, args, kwargs", [
    ((7, 8), {"d": 0, "e": 9}, (1,), {}),
    (None, None, (1, 2, 3), {}),
    ((), {"e": 5}, (1, 2), {"d": 3}),
    ((1, 2, 3, 4), {}, (), {"d": 0, "e": 0}),  # more defaults than parameters
    ((1, 2, 3, 4), None, (1, 2, 3, 4), {"d": 0}),
])
def test_replaced_defaults_bind_like_python(monkeypatch, defaults, kwdefaults, args, kwargs):
    for f in (probe.echo, mirror.echo):
        monkeypatch.setattr(f, "__defaults__", defaults)
        monkeypatch.setattr(f, "__kwdefaults__", kwdefaults)
        assert (f.__defaults__, f.__kwdefaults__) == (defaults, kwdefaults)
    assert outcome(probe.echo, args, kwargs) == outcome(mirror.echo, args, kwargs)


def test_defaults_deleted_and_audited_like_python():
    out = run_python("""
        import sys
        import _ostrel_probe as probe

        def echo(a, b, c='x', *, d, e=2.5):
            pass

        events = []
        sys.addaudithook(lambda event, args: event.startswith("object.") and events.append((event, args[1:])))
        for f in (probe.echo, echo):
            f.__defaults__, f.__kwdefaults__
            f.__defaults__ = (1,)
            f.__kwdefaults__ = {"d": 2}
            del f.__defaults__, f.__kwdefaults__
            print(f.__defaults__, f.__kwdefaults__, events)
            events.clear()
    """).splitlines()
    assert out[0] == out[1]


def test_functions_pickle_and_copy_by_reference():
    import ostrel.external.strux.object as so

    for f in (probe.echo, probe.Plain.echo, so.Node.__init__, so.Node._serialize):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            assert pickle.loads(pickle.dumps(f, protocol)) is f
        held = {"method": [f]}
        assert copy.copy(f) is f and copy.deepcopy(held)["method"][0] is f

    def opcodes(f, protocol):
        return [(op.name, arg.replace(f.__module__, "<module>") if isinstance(arg, str) else arg)
                for op, arg, _ in pickletools.genops(pickle.dumps(f, protocol)) if op.name != "FRAME"]

    for ours, theirs in ((probe.echo, mirror.echo), (probe.Plain.echo, mirror.Plain.echo)):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            assert opcodes(ours, protocol) == opcodes(theirs, protocol)


def test_nested_function_pickles_and_copies_like_python():
    for f in (probe.make_adder(1), mirror.make_adder(1)):
        with pytest.raises(AttributeError, match="^Can't pickle local object"):
            pickle.dumps(f)
        assert copy.copy(f) is f and copy.deepcopy(f) is f


def test_annotations_can_be_replaced_and_deleted():
    f = probe.make_adder(1)
    f.__annotations__ = {"x": "str"}
    assert f.__annotations__ == {"x": "str"}
    del f.__annotations__
    assert f.__annotations__ == {}


def test_code_object_runs_the_behaviour_as_the_function_does():
    # The body that an app's own function made from the code runs gives what the function gives.
    cases = [("echo", (1, 2), {"d": 3}), ("collect", (1, 2), {"z": 3}), ("star_only", (1,), {"k": 2}),
             ("no_args", (), {}), ("two_defaults", (1,), {}), ("call_back", (int,), {"b": 2})]
    for name, args, kwargs in cases:
        f = getattr(probe, name)
        body = types.FunctionType(f.__code__, f.__globals__, name, f.__defaults__, f.__closure__)
        body.__kwdefaults__ = f.__kwdefaults__
        assert body(*args, **kwargs) == f(*args, **kwargs) == getattr(mirror, name)(*args, **kwargs)
    adder = probe.make_adder(5)
    assert types.FunctionType(adder.__code__, {}, "add", None, adder.__closure__)(3) == adder(3) == 8
    assert list(types.FunctionType(probe.count.__code__, {})(3)) == [0, 1, 2]
    with pytest.raises(NameError, match="^name 'helper' is not defined$"):
        types.FunctionType(probe.use_helper.__code__, {})(1)


def test_a_generator_function_steps_as_its_python_twin():
    def steps(generator):
        seen = [next(generator), generator.gi_yieldfrom, generator.send("sent")]
        with pytest.raises(TypeError) as refused:
            generator.throw(1)
        seen += [str(refused.value), next(generator), inspect.getgeneratorstate(generator)]
        generator.close()
        return seen + [inspect.getgeneratorstate(generator)]

    for ours, theirs in ((probe.count, mirror.count), (probe.Plain().items, mirror.Plain().items)):
        assert steps(ours(5)) == steps(theirs(5)) == [0, None, 1, "exceptions must be classes or instances deriving "
                                                      "from BaseException, not int", 2, "GEN_SUSPENDED", "GEN_CLOSED"]


def test_tracebacks_name_the_declaration():
    def last_entry(f, *args):
        with pytest.raises(NameError) as error:
            f(*args)
        tb = error.value.__traceback__
        while tb.tb_next:
            tb = tb.tb_next
        assert tb.tb_frame.f_locals is not None  # readable, as traceback tools read it
        return tb.tb_frame.f_code.co_filename, tb.tb_lineno, tb.tb_frame.f_code.co_name

    body = types.FunctionType(probe.use_helper.__code__, vars(probe))
    entry = last_entry(probe.use_helper, 1)
    assert entry == last_entry(body, 1)
    assert entry[0] == "<_ostrel_probe: probe.cpp>" and entry[2] == "use_helper" and entry[1] > 1
    adder = probe.make_adder(None)
    with pytest.raises(TypeError) as error:
        adder(1)
    assert [(e.name, e.filename == "<_ostrel_probe: probe.cpp>") for e in traceback.extract_tb(error.value.__traceback__)][1:] \
        == [("add", True)]


def test_repr_like_a_function():
    assert repr(probe.echo).startswith("<function echo at 0x")
    assert repr(probe.Plain.echo).startswith("<function Plain.echo at 0x")


def test_globals_are_looked_up_at_call_time():
    with pytest.raises(NameError, match="^name 'helper' is not defined$") as error:
        probe.use_helper(1)
    assert error.value.name == "helper"
    with mock.patch("builtins.helper", create=True, new=lambda x: ("builtin", x)):
        assert probe.use_helper(1) == ("builtin", 1)
        with mock.patch.object(probe, "helper", create=True, new=lambda x: ("module", x)):
            assert probe.use_helper(2) == ("module", 2)


def test_equal_constant_defaults_are_one_tuple():
    assert probe.two_defaults.__defaults__ is probe.same_defaults.__defaults__ == (None, None)


def test_functions_take_part_in_garbage_collection():
    f = probe.make_adder([])
    f.self = f  # a cycle through the attribute dict
    f.__closure__[0].cell_contents.append(f)  # and through the captured value
    dead = weakref.ref(f)
    del f
    gc.collect()
    assert dead() is None


def test_calls_and_bindings_do_not_leak():
    obj = probe.Plain()
    assert_no_leak(lambda: probe.echo(1, 2, d=3))
    assert_no_leak(lambda: probe.collect(1, 2, 3, k=4, z=5))
    assert_no_leak(lambda: obj.echo(1, b=2))
    assert_no_leak(lambda: probe.make_adder(1)(2))
    assert_no_leak(lambda: list(probe.count(3)))
    assert_no_leak(lambda: probe.call_back(int))
    assert_no_leak(lambda: type.__call__(probe.Square, "s", side=[]))
    assert_no_leak(lambda: (pickle.dumps(probe.echo), copy.deepcopy(probe.echo)))
    assert_no_leak(raising(lambda: probe.echo(1, 2, 3, 4, 5, zz=1), TypeError))
    assert_no_leak(raising(lambda: probe.echo(), TypeError))
    assert_no_leak(raising(lambda: probe.use_helper(1), NameError))
