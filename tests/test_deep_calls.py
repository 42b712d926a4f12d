"""Deep calls: a recursion that runs only through the modules' own functions, and a recursion on a
thread with a small stack, end in RecursionError as the interpreter's own recursion does, and the
process goes on. Each case runs in its own process, where a stack overflow shows as a crash."""
import functools
import os
import platform
import textwrap

import pytest

from subprocess_run import run_python_process

# How `work` ended; `outcome` runs it on a thread with the given stack (None: on the main thread) and
# prints that.
OUTCOME = """
import threading

def ending(work):
    try:
        work()
        return "returned"
    except RecursionError as e:
        return "RecursionError" if str(e).startswith("maximum recursion depth exceeded") else repr(e)
    except Exception as e:
        return repr(e)

def outcome(work, stack_size=None):
    ended = []

    def run():
        ended.append(ending(work))

    if stack_size is None:
        run()
    else:
        threading.stack_size(stack_size)
        thread = threading.Thread(target=run)
        thread.start()
        thread.join()
    print(ended[0])
"""


def ended(code: str) -> str:
    """How the snippet's `outcome` calls ended, one line each; a crash fails."""
    done = run_python_process(OUTCOME + code)
    assert done.returncode == 0, f"exit status {done.returncode}\n{done.stderr[-3000:]}"
    return done.stdout


# Recursions without end that only the modules' functions make.
TRIGGERS = {
    "a model in its own collection": """
        model = Model()
        model._nodes.append(model)
        outcome(model._serialize)
        model._nodes.clear()
        assert model._serialize()["nodes"] == []
    """,
    "two models holding each other": """
        first, second = Model(), Model()
        first._nodes.append(second)
        second._nodes.append(first)
        outcome(first.generate_xml_input)
        outcome(second._serialize)
        second._nodes.clear()
        assert first._serialize()["nodes"] == [second._serialize()]
    """,
    "a layer's properties aliased to its _serialize": """
        class Aliased(so.Layer):
            _serialize_properties = so.Layer._serialize

        outcome(Aliased(1, "top")._serialize)
    """,
    "a section record's extremes aliased to an accessor": """
        class Aliased(kx.XscOutputFileParser.SectionResult):
            _iter_extreme_results = kx.XscOutputFileParser.SectionResult.capacity

        outcome(Aliased(1, ET.Element("Section")).capacity)
    """,
    "an entity type set up by the entity's __init__": """
        testing.MockedEntityType.__init__ = testing.MockedEntity.__init__
        outcome(testing.MockedEntity)
    """,
    "a mesh setup set up by the model's __init__": """
        so.MeshSetup.__init__ = Model.__init__
        outcome(Model)
    """,
}


MODULES = """
import xml.etree.ElementTree as ET
import ostrel.testing as testing
from ostrel.external.strux import object as so
from ostrel.external.strux.strux import Model
from ostrel.external.kelda_xsc import kelda_xsc as kx
"""


@pytest.mark.parametrize("trigger", TRIGGERS.values(), ids=TRIGGERS)
def test_recursion_through_the_modules_functions_raises(trigger):
    out = ended(MODULES + textwrap.dedent(trigger))
    assert set(out.split()) == {"RecursionError"}


# An app's object that writes itself as a document (of the kind its `writer` names) that holds
# another such object, and so on: a recursion that the interpreter's count bounds, each level of it
# deep in C. The standard library's JSON round trip of the same recursion is the measure.
LINKS = """
import json
from ostrel.external.strux.strux import Model
from ostrel.external.kelda_xsc import kelda_xsc as kx

class Link:
    def __init__(self, writer):
        self.writer = writer

    def _serialize(self):
        inner = Link(self.writer)
        if self.writer == "json":
            return json.loads(json.dumps({"nodes": [inner]}, default=Link._serialize))
        if self.writer == "check model":
            return kx.OpenModel(code_settings=inner)._serialize()
        model = Model()
        model._nodes.append(inner)
        return model._serialize() if self.writer == "model" else model.generate_xml_input()
"""

STACKS = {"256 KiB": 256 << 10, "512 KiB": 512 << 10, "1 MiB": 1 << 20, "2 MiB": 2 << 20, "main thread": None}


@functools.cache
def json_round_trip_ends(stack_size):
    """How the standard library's JSON round trip of the same recursion ends on such a stack."""
    done = run_python_process(OUTCOME + LINKS + f"outcome(Link('json')._serialize, {stack_size})")
    return done.stdout.strip() if done.returncode == 0 else f"exit status {done.returncode}"


@pytest.mark.parametrize("stack_size", STACKS.values(), ids=STACKS)
def test_recursion_on_a_small_stack_raises_where_json_does(stack_size):
    writers = ["model", "model's input files", "check model"]
    out = ended(LINKS + f"for writer in {writers}:\n    outcome(Link(writer)._serialize, {stack_size})\n")
    # Where the JSON round trip overflows the stack itself (the smallest stacks), ours raises all the same.
    assert out.split() == ["RecursionError"] * len(writers), f"the JSON round trip: {json_round_trip_ends(stack_size)}"


# `without_descriptors(work)` runs `work` with every file descriptor in use, so that no file can be opened.
STARVED = """
import os
import resource

def without_descriptors(work):
    def run():
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (64, hard))
        taken = []
        try:
            while True:
                taken.append(os.open(os.devnull, os.O_RDONLY))
        except OSError:
            pass
        try:
            return work()
        finally:
            for fd in taken:
                os.close(fd)
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
    return run
"""

# The thread library reads the main thread's stack bounds from a file: here its first read, at the
# first call of the modules, finds no descriptor free.
BOUNDS_UNREADABLE = STARVED + """
stack_hard = resource.getrlimit(resource.RLIMIT_STACK)[1]
resource.setrlimit(resource.RLIMIT_STACK, (1 << 20, stack_hard))
from ostrel.external.strux.strux import Model

model = Model()
without_descriptors(model._serialize)()
model._nodes.append(model)
outcome(model._serialize)
outcome(model.generate_xml_input)
"""


def test_a_stack_whose_bounds_cannot_be_read_stays_guarded():
    assert ended(BOUNDS_UNREADABLE).split() == ["RecursionError"] * 2


# A sandbox that refuses the CPU affinity (`sched_getaffinity`), which the thread library asks for
# whenever it reads a thread's stack bounds: the read fails in every thread. A process sets such a
# filter up without privileges.
SCHED_GETAFFINITY = {"x86_64": 204, "aarch64": 123}.get(platform.machine())
AFFINITY_REFUSED = f"""
import ctypes
import os

class Instruction(ctypes.Structure):
    _fields_ = [("code", ctypes.c_ushort), ("jt", ctypes.c_ubyte), ("jf", ctypes.c_ubyte), ("k", ctypes.c_uint)]

class Program(ctypes.Structure):
    _fields_ = [("len", ctypes.c_ushort), ("filter", ctypes.POINTER(Instruction))]

instructions = (Instruction * 4)(
    Instruction(0x20, 0, 0, 0),                      # load the system call's number
    Instruction(0x15, 0, 1, {SCHED_GETAFFINITY}),    # if it is sched_getaffinity,
    Instruction(0x06, 0, 0, 0x00050000 | 1),         #     fail it with EPERM;
    Instruction(0x06, 0, 0, 0x7fff0000))             # allow anything else
libc = ctypes.CDLL(None, use_errno=True)
PR_SET_NO_NEW_PRIVS, PR_SET_SECCOMP, SECCOMP_MODE_FILTER = 38, 22, 2
assert libc.prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
assert libc.prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, ctypes.byref(Program(4, instructions)), 0, 0) == 0
try:
    os.sched_getaffinity(0)
    raise SystemExit("the filter refuses nothing")
except PermissionError:
    pass
"""

SELF_HOLDING = """
from ostrel.external.strux.strux import Model

model = Model()
model._nodes.append(model)
"""

sandboxed = pytest.mark.skipif(
    "libasan" in os.environ.get("LD_PRELOAD", "") or SCHED_GETAFFINITY is None,
    reason="the sanitizer's own runtime cannot start a thread under the filter"
    if SCHED_GETAFFINITY else "no system call number known for this machine")


@pytest.mark.parametrize("stack_size", [512 << 10, 64 << 10], ids=["512 KiB", "64 KiB"])
@pytest.mark.parametrize("sandbox", [pytest.param("", id="bounds read"),
                                     pytest.param(AFFINITY_REFUSED, id="affinity refused", marks=sandboxed)])
def test_a_thread_whose_bounds_the_thread_library_cannot_read_stays_guarded(sandbox, stack_size):
    out = ended(sandbox + SELF_HOLDING + f"outcome(model._serialize, {stack_size})\n")
    assert out.split() == ["RecursionError"]


# What a thread does before the model that holds itself is serialised: after a first check at the top of
# the thread, plain Python code may go about 200 KiB deeper (a recursion through `map`).
FIRST_CHECKS = """
def deeper(work, levels=300):
    return work() if levels == 0 else list(map(lambda _: deeper(work, levels - 1), [0]))[0]

def checked_at_the_top():
    Model()._serialize()
    return deeper(model._serialize)

def raised_at_the_top():
    try:
        model._serialize()
    except RecursionError:
        pass
    return deeper(model._serialize)
"""


@sandboxed
@pytest.mark.parametrize("work", ["model._serialize", "checked_at_the_top", "raised_at_the_top"],
                         ids=["at once", "deeper after a first check", "deeper after a RecursionError"])
def test_a_thread_whose_bounds_nothing_tells_stays_guarded_below_what_was_assumed(work):
    # Neither the thread library nor the process's mappings (no descriptor free) give the bounds.
    run = f"outcome(without_descriptors({work}), {512 << 10})\n"
    out = ended(AFFINITY_REFUSED + STARVED + SELF_HOLDING + FIRST_CHECKS + run)
    assert out.split() == ["RecursionError"]


# `on_given_stack(work)` runs `work` on a thread whose stack the program gives (`pthread_attr_setstack`):
# the top 256 KiB of a 4 MiB mapping whose lower part holds the program's data, a read-only page below it.
# It prints how the work ended and whether the data is intact.
GIVEN_STACK = """
import ctypes
import mmap

def on_given_stack(work, stack_size=256 << 10, mapping_size=4 << 20):
    page = mmap.PAGESIZE
    region = mmap.mmap(-1, page + mapping_size, flags=mmap.MAP_PRIVATE | mmap.MAP_ANONYMOUS)
    base = ctypes.addressof(ctypes.c_char.from_buffer(region))
    libc = ctypes.CDLL(None, use_errno=True)
    assert libc.mprotect(ctypes.c_void_p(base), ctypes.c_size_t(page), mmap.PROT_READ) == 0
    data = slice(page, page + mapping_size - stack_size)
    region[data] = b"\\xa5" * (data.stop - data.start)
    attr = ctypes.create_string_buffer(256)
    assert libc.pthread_attr_init(attr) == 0
    stack = ctypes.c_void_p(base + page + mapping_size - stack_size)
    assert libc.pthread_attr_setstack(attr, stack, ctypes.c_size_t(stack_size)) == 0
    ended = []

    def run(_):
        ended.append(ending(work))

    callback = ctypes.CFUNCTYPE(None, ctypes.c_void_p)(run)
    thread = ctypes.c_ulong()
    assert libc.pthread_create(ctypes.byref(thread), attr, callback, None) == 0
    assert libc.pthread_join(thread, None) == 0
    intact = region[data].count(b"\\xa5") == data.stop - data.start
    print(ended[0], "intact" if intact else "overwritten")
"""


@pytest.mark.parametrize("sandbox", [pytest.param("", id="bounds read"),
                                     pytest.param(AFFINITY_REFUSED, id="affinity refused", marks=sandboxed)])
def test_a_stack_that_the_program_gives_inside_a_larger_mapping_stays_guarded(sandbox):
    out = ended(sandbox + SELF_HOLDING + GIVEN_STACK + "on_given_stack(model._serialize)\n")
    assert out.split() == ["RecursionError", "intact"]
