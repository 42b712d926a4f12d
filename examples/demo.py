"""Demonstration: what the kit's extension modules do."""
import json
import os
import sys
import tempfile
from io import BytesIO
from pathlib import Path

from ostrel.core import File
from ostrel.external.calvex import CalvexAnalysis
from ostrel.external.strux import object as so

HERE = Path(__file__).resolve().parent


def written(value):
    """The JSON form of what an object writes: embedded values write themselves."""
    return value._serialize()


def structure_demo() -> None:
    print("== Strux: a portal frame on two supports, with its loads, as the objects write themselves")
    concrete = so.Material(1, "C30/37")
    layer = so.Layer(1, "frame", comment="main structure")
    column = so.RectangularCrossSection(1, "column 300x300", concrete, 0.3, 0.3)
    girder = so.RectangularCrossSection(2, "girder 300x600", concrete, 0.3, 0.6)
    nodes = [so.Node(i + 1, f"N{i + 1}", x, 0.0, z) for i, (x, z) in enumerate([(0.0, 0.0), (0.0, 4.0), (8.0, 4.0), (8.0, 0.0)])]
    beams = [
        so.Beam(1, "left column", nodes[0], nodes[1], column, layer=layer),
        so.Beam(2, "girder", nodes[1], nodes[2], girder, layer=layer),
        so.Beam(3, "right column", nodes[3], nodes[2], column, layer=layer),
    ]
    supports = [so.PointSupport(i + 1, f"support {i + 1}", node, so.PointSupport.Type.STANDARD,
                                [so.PointSupport.Freedom.RIGID] * 6, [None] * 6, so.PointSupport.CSys.GLOBAL)
                for i, node in enumerate((nodes[0], nodes[3]))]
    group = so.LoadGroup(1, "permanent", so.LoadGroup.LoadOption.PERMANENT)
    dead = so.PermanentLoadCase(1, "self weight", "self weight", group, so.LoadCase.PermanentLoadType.SELF_WEIGHT,
                                so.LoadCase.Direction.NEG_Z)
    finishes = so.PermanentLoadCase(2, "finishes", "finishes", group, so.LoadCase.PermanentLoadType.STANDARD)
    ll = so.LineLoad
    line_load = ll(1, "finishes on girder", finishes, beams[1], ll.Type.FORCE, ll.Distribution.UNIFORM, -12.0e3,
                   -12.0e3, ll.Direction.Z, ll.CSys.GLOBAL, 0.0, 1.0, ll.CDef.RELATIVE, ll.Origin.FROM_START, 0.0,
                   0.0)
    point_load = so.PointLoadNode(1, "crane", nodes[2], finishes, -25.0e3, so.PointLoadNode.Direction.Z)
    combination = so.LoadCombination(1, "ULS", so.LoadCombination.Type.LINEAR_ULTIMATE, {dead: 1.35, finishes: 1.35})
    for obj in [layer, column, girder, *nodes, *beams, *supports, group, dead, finishes, line_load, point_load,
                combination]:
        print(json.dumps(obj._serialize(), default=written))
    try:
        so.LineSupportLine(1, "bedding", beams[1], z=so.LineSupport.Freedom.FLEXIBLE)
    except ValueError as error:
        print("a flexible support without stiffness is refused:", error)


def calvex_demo() -> None:
    print("== Calvex: a blocking script run on the worker")
    script = b"span = 7.5\nload = 12.0\nmoment = load * span ** 2 / 8\n"
    analysis = CalvexAnalysis(files=[("input.cvx", BytesIO(script)), ("notes.txt", File.from_data("demo"))],
                              output_filenames=["result.csv"])
    print("analysis for", analysis.executable_key, "bringing back", analysis.output_filenames)
    with tempfile.TemporaryDirectory() as tmp:
        # The (stand-in) worker runs only what its configuration names.
        config = Path(tmp, "worker.json")
        config.write_text(json.dumps({"calvex": [sys.executable, str(HERE / "calvex_stub.py")]}))
        os.environ["OSTREL_WORKER_CONFIG"] = str(config)
        analysis.execute(timeout=60)
    print(analysis.get_output_file("result.csv").getvalue().decode(), end="")


if __name__ == "__main__":
    structure_demo()
    calvex_demo()
