"""Legal but hostile Python around calls of the runtime: code that runs during a
call (a comparison, a hash, an attribute test) and drops what the call uses, or
an interpreter that ends threads inside calls. Each case runs in its own
process, where a fault shows as a crash."""
import subprocess
import sys
import textwrap

from subprocess_run import run_python

EXIT_WITH_DAEMON_THREADS_IN_CALLS = """
    import threading, time
    import ostrel.external.strux.object as o

    class PyEq:
        def __eq__(self, other):
            sum(range(50))
            return False
        __hash__ = object.__hash__

    n = o.Node(1, "n", 0, 0, 0)
    b = o.Beam(1, "b", n, n, o.CircularCrossSection(1, "c", o.Material(1, "m"), 0.1))

    def spin():
        while True:
            o.PointSupportLine(1, "p", b, x=PyEq())

    for _ in range(4):
        threading.Thread(target=spin, daemon=True).start()
    time.sleep(0.2)
"""


def test_interpreter_exits_while_daemon_threads_are_inside_calls():
    # The interpreter ends the threads wherever they stand; most runs catch one inside a call.
    runs = [subprocess.Popen([sys.executable, "-c", textwrap.dedent(EXIT_WITH_DAEMON_THREADS_IN_CALLS)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(8)]
    for run in runs:
        _, err = run.communicate(timeout=120)
        assert run.returncode == 0, err


def test_defaults_dropped_during_a_call_stay_alive_for_it():
    out = run_python("""
        import gc, weakref
        import _ostrel_probe as probe
        import ostrel.external.strux.object as o

        class Value:
            pass

        def twin(callback, a=None, *, b=None):
            callback()
            return (callback, a, b)

        for f in (probe.call_back, twin):
            f.__defaults__, f.__kwdefaults__ = (Value(),), {"b": Value()}
            alive = [weakref.ref(f.__defaults__[0]), weakref.ref(f.__kwdefaults__["b"])]

            def drop():
                f.__defaults__ = None
                f.__kwdefaults__.clear()
                gc.collect()

            _, a, b = f(drop)
            print([w() for w in alive] == [a, b], f.__defaults__, f.__kwdefaults__)

        expected = list(o.MeshSetup()._serialize().values())

        class M(o.MeshSetup):
            def __setattr__(self, k, v):
                o.MeshSetup.__init__.__kwdefaults__.clear()
                object.__setattr__(self, k, v)

        print(list(M()._serialize().values()) == expected)
    """)
    assert out.splitlines() == ["True None {}", "True None {}", "True"]


def test_keyword_dict_cleared_during_direct_construction():
    # The dict goes to the class's own construction slot as it is, not copied.
    out = run_python("""
        import _thread, sys, time
        import ostrel.external.strux.object as o

        raised, hashed = [], []
        sys.unraisablehook = lambda u: raised.append(u.exc_value)

        class Evil:
            def __hash__(self):
                d.clear()
                hashed.append(True)
                return 1

        d = dict(object_id=1, name="r", combinations=[Evil()], nonlinear_combinations=[o.Material(2, "x")])
        _thread.start_new_thread(type.__call__, (o.ResultClass,), d)
        deadline = time.monotonic() + 60
        while (not hashed or _thread._count()) and time.monotonic() < deadline:
            time.sleep(0.01)
        print(hashed, raised, d)
    """)
    assert out.split() == ["[True]", "[]", "{}"]


def test_bases_reassigned_during_a_super_call_lookup():
    # `super()` walks the MRO it started with, as the interpreter's own does.
    out = run_python("""
        import ostrel.external.strux.object as o

        class Other:
            pass

        reused = []

        class Key(str):
            def __hash__(self):
                return hash("__init__")

            def __eq__(self, other):
                if str.__eq__(other, "__init__") and not isinstance(other, Key):
                    Sub.__bases__ = (o.Node, Other)
                    # Tuples of the freed MRO's size take its memory.
                    reused.extend(tuple([float(i) for i in range(len(Sub.__mro__))]) for _ in range(3))
                return str.__eq__(self, other)

        Mixin = type("Mixin", (o.StruxObject,), {Key("init"): 1})

        class Sub(o.Node, Mixin):
            pass

        node = Sub(1, "n", 0.5, 0.0, 0.0)
        print(node.object_id, node.name, node.x, [c.__name__ for c in Sub.__mro__])
    """)
    assert out.strip() == "1 n 0.5 ['Sub', 'Node', 'StruxObject', 'ABC', 'Other', 'object']"


def test_module_replaced_in_sys_modules_while_its_names_are_tested():
    out = run_python("""
        import sys, types, typing
        import ostrel.external.strux

        class SelfReplacing(types.ModuleType):
            def __getattr__(self, name):
                sys.modules["typing"] = typing
                return getattr(typing, name)

        sys.modules["typing"] = SelfReplacing("typing")
        import ostrel.external.strux.object as o
        print(o.Node.__name__, o.Optional is typing.Optional)
    """)
    assert out.split() == ["Node", "True"]
