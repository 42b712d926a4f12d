"""Calls into the modules, and their import.

Times per call, best of several runs:
- a five-argument factory of the model (`create_rigid_arm`), by position and by keyword;
- a constructor that passes its arguments on to its base's (`RigidArm(...)`);
- a method called from Python (`Node._serialize()`) and a property read (`Node.object_id`);
and the time each of the five modules takes to run its own body at import (`-X importtime`, self time,
best of several fresh interpreters).

These are the costs of the call machinery itself. Run against an earlier build with
`./dev bench --against <commit>`; targets: calls within 1.05x and imports within 1.3x of that build.
"""
import argparse
import re
import subprocess
import sys
import time

from ostrel.external.strux import object as so
from ostrel.external.strux.strux import Model

MODULES = ["ostrel.external.strux.object", "ostrel.external.strux.strux", "ostrel.external.kelda_xsc.kelda_xsc",
           "ostrel.external.calvex", "ostrel.testing"]


def per_call(run, count, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        run(count)
        best = min(best, time.perf_counter() - start)
    return best / count


def calls(count, repeats):
    def factory(by_keyword):
        def run(n):
            # A fresh model per run, so that every run adds its objects to one of the same size.
            model = Model()
            master, slave = model.create_node("m", 0.0, 0.0, 0.0), model.create_node("s", 1.0, 0.0, 0.0)
            create = model.create_rigid_arm
            if by_keyword:
                for _ in range(n):
                    create(name="arm", master_node=master, slave_node=slave, hinge_on_master=True,
                           hinge_on_slave=False)
            else:
                for _ in range(n):
                    create("arm", master, slave, True, False)
        return run

    node, other = so.Node(1, "m", 0.0, 0.0, 0.0), so.Node(2, "s", 1.0, 0.0, 0.0)

    def construct(n):
        for _ in range(n):
            so.RigidArm(1, "arm", node, other, True, False)

    def method(n):
        for _ in range(n):
            node._serialize()

    def prop(n):
        for _ in range(n):
            node.object_id

    for name, run in [("create_rigid_arm, 5 arguments by position", factory(False)),
                      ("create_rigid_arm, 5 arguments by keyword", factory(True)),
                      ("RigidArm(...), through its base's __init__", construct),
                      ("Node._serialize()", method),
                      ("Node.object_id", prop)]:
        print(f"  {name:<48} {per_call(run, count, repeats) * 1e9:8.0f} ns")


def import_times(runs):
    best = {m: float("inf") for m in MODULES}
    for _ in range(runs):
        for module in MODULES:
            done = subprocess.run([sys.executable, "-X", "importtime", "-c", f"import {module}"],
                                  capture_output=True, text=True, check=True)
            for line in done.stderr.splitlines():
                found = re.match(r"import time:\s+(\d+) \|\s+\d+ \|\s*(\S+)$", line)
                if found and found[2] == module:
                    best[module] = min(best[module], int(found[1]))
    for module, micros in best.items():
        print(f"  import {module:<40} {micros / 1000:8.2f} ms")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=5)
    parser.add_argument("--imports", type=int, default=15, help="fresh interpreters per module")
    args = parser.parse_args()
    print("Calls (per call, best of runs):")
    calls(args.count, args.repeats)
    print("Module bodies at import (self time, best of runs):")
    import_times(args.imports)


if __name__ == "__main__":
    main()
