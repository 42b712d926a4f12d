"""Instructions per operation, counted by callgrind: figures that hold on a loaded machine.

Wall-clock figures on a shared machine move by tens of percent from one run to the next, more than the
differences between two builds that matter here. Instruction counts do not: each operation runs n and 2n
times in a fresh interpreter under `valgrind --tool=callgrind` (hash seed fixed), and the difference of
the two totals over n is the count per operation, the interpreter's start and the setup cancelling out.
The operations are those of the other benchmarks: constructing and serialising the objects of
`bench_objects.py`, a five-argument factory, a method and a property, building the model of
`bench_model_build.py` (per object, at 10,000 and at 100,000 nodes, beams, supports and loads), writing that
model out (`_serialize` and `generate_xml_input`, per object made), traversing a cross-section result
file of `bench_xsc_results.py` (per section, with and without every accessor of each record), and
importing each module (against importing what it imports first).

One operation's count also depends on where the interpreter's objects happen to lie: its cache of type
attributes is indexed by the addresses of the attribute names, so two names that an operation looks up may
share an entry and miss on every run, for a few hundred instructions, in one build's layout and not in
another's (an import, which looks up many names, moves by some percent). Each operation and each import is
therefore also counted in further layouts of the heap (short strings made before anything else, a
different number for each layout), and the median over all layouts is given next to the figure of the
plain run: two builds are compared by the medians.

Run against an earlier build with `./dev bench --against <commit>`; targets: every figure within 1.05x of
that build, imports within 1.3x. Without valgrind on the machine it says so and measures nothing.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import textwrap
from pathlib import Path

from bench_calls import MODULES

HERE = Path(__file__).resolve().parent
# What the modules import before their own body runs.
PRELUDE = ("import abc, base64, enum, gzip, io, json, math, typing, unittest.mock, xml.etree.ElementTree, munch, "
           "ostrel.core, ostrel.errors, ostrel.geometry, ostrel.external, ostrel.external.external_program")

OBJECTS = "import bench_objects\nmakers = {name: make for name, make, _ in bench_objects.cases()}\n"
CALLS = """
from ostrel.external.strux import object as so
from ostrel.external.strux.strux import Model
model = Model()
master, slave = model.create_node("m", 0.0, 0.0, 0.0), model.create_node("s", 1.0, 0.0, 0.0)
node = so.Node(1, "n", 0.0, 0.0, 0.0)
"""


def operations():
    """(name, setup, statement run n times with `i` counting, n)."""
    import bench_objects
    for name, _, _ in bench_objects.cases():
        yield f"construct {name}", OBJECTS + f"make = makers[{name!r}]", "make(i)", 2000
        yield f"_serialize {name}", OBJECTS + f"obj = makers[{name!r}](1)", "obj._serialize()", 2000
    yield ("create_rigid_arm, 5 arguments by position", CALLS, "model.create_rigid_arm('arm', master, slave, True, False)",
           2000)
    yield ("create_rigid_arm, 5 arguments by keyword", CALLS,
           "model.create_rigid_arm(name='arm', master_node=master, slave_node=slave, hinge_on_master=True, "
           "hinge_on_slave=False)", 2000)
    yield "Node._serialize()", CALLS, "node._serialize()", 2000
    yield "Node.object_id", CALLS, "node.object_id", 5000


def run_counted(python, script):
    """The instructions that running `script` takes, and what it printed."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", python, "-c", script],
                          capture_output=True, text=True, env={**os.environ, "PYTHONHASHSEED": "0"},
                          cwd=HERE, check=True)
    return int(re.search(r"refs:\s+([\d,]+)", done.stderr)[1].replace(",", "")), done.stdout


def count(python, script):
    return run_counted(python, script)[0]


def layout_strings(layout):
    """What makes the heap's layout number `layout` (0: as it comes)."""
    return f"_layout = [str(j).zfill(10 + j % 24) for j in range({37 * layout})]\n"


def per_run(python, setup, statement, n, layout=0):
    """Per run of `statement`, in the heap's layout number `layout`."""
    def script(times):
        return (f"import sys\nsys.path.insert(0, {str(HERE)!r})\n{layout_strings(layout)}{setup}\n"
                f"for i in range({times}):\n    {statement}\n")
    return (count(python, script(2 * n)) - count(python, script(n))) / n


def module_import(python, module, layout=0):
    """Importing `module` against importing what it imports first, in the heap's layout number `layout`."""
    # The model builder imports the object module first.
    prelude = layout_strings(layout) + PRELUDE + (", ostrel.external.strux.object" if module.endswith(".strux") else "")
    return count(python, f"{prelude}\nimport {module}") - count(python, prelude)


def model_build(python, n):
    """Per object made, for a model of n objects of each kind: the whole build over what it made, the
    collector's passes over a growing heap included."""
    setup = f"import sys\nsys.path.insert(0, {str(HERE)!r})\nimport bench_model_build as b\nfrom ostrel.external.strux import strux\n"
    built, made = run_counted(python, setup + f"m, made = b.build_through(strux.Model, {n})\nprint(made)\n")
    return (built - count(python, setup)) / int(made)


def model_write(python, n, statement):
    """Per object made, for writing out a model of n objects of each kind: the statement run twice
    against once on the same model."""
    setup = (f"import sys\nsys.path.insert(0, {str(HERE)!r})\nimport bench_model_build as b\n"
             f"from ostrel.external.strux import strux\nmodel, made = b.build_through(strux.Model, {n})\n")
    once, made = run_counted(python, setup + f"{statement}\nprint(made)\n")
    return (count(python, setup + f"{statement}\n{statement}\n") - once) / int(made)


def xsc_traversal(python, sections, accessors):
    """Per section, for traversing a result file of `sections` sections with `section_results` (calling
    every accessor of each record, or none): the file traversed twice against once."""
    setup = (f"import sys, tempfile\nsys.path.insert(0, {str(HERE)!r})\nimport bench_xsc_results as b\n"
             "from ostrel.external.kelda_xsc import kelda_xsc as kx\n"
             f"path = tempfile.mkdtemp() + '/results.xml'\nb.write_result_file(path, {sections})\n"
             "stream = open(path, 'rb')\n")
    traverse = ("b.traverse(kx.XscOutputFileParser, stream)\n" if accessors else
                "for section in kx.XscOutputFileParser(stream).section_results(): pass\n")
    once = count(python, setup + traverse)
    return (count(python, setup + traverse + traverse) - once) / sections


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10_000, 100_000])
    parser.add_argument("--only", default="", help="only the figures whose name holds this text")
    parser.add_argument("--layouts", type=int, default=5, help="heap layouts each operation is counted in")
    args = parser.parse_args()
    if not shutil.which("valgrind"):
        print("valgrind is not on this machine: no instruction counts")
        return
    python = sys.executable
    print(f"instructions per operation (callgrind); per run of one operation: plain run, median of {args.layouts} "
          "heap layouts")
    for name, setup, statement, n in operations():
        if args.only not in name:
            continue
        counts = [per_run(python, textwrap.dedent(setup), statement, n, layout) for layout in range(args.layouts)]
        print(f"  {name:<48} {counts[0]:10.0f} {statistics.median(counts):10.0f}")
    for n in args.sizes:
        name = f"model build, per object at n={n:,}"
        if args.only in name:
            print(f"  {name:<48} {model_build(python, n):10.0f}")
    for statement in ("model._serialize()", "model.generate_xml_input()"):
        name = f"{statement}, per object at n=10,000"
        if args.only in name:
            print(f"  {name:<48} {model_write(python, 10_000, statement):10.0f}")
    for accessors in (False, True):
        name = f"section_results{' and every accessor' if accessors else ''}, per section"
        if args.only in name:
            print(f"  {name:<48} {xsc_traversal(python, 200, accessors):10.0f}")
    for module in MODULES:
        if args.only not in f"import {module}":
            continue
        counts = [module_import(python, module, layout) for layout in range(args.layouts)]
        print(f"  {f'import {module}':<48} {counts[0]:10.0f} {statistics.median(counts):10.0f}")


if __name__ == "__main__":
    main()
