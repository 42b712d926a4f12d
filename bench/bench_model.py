"""Building a large model through its factories, and writing its input file.

Builds n nodes and n beams (beam i from node i to node i + 1) through the
model's factories for n = 10,000, 30,000 and 100,000 and prints:
- the time per object at each size (target: flat within 1.3x from 10k to 100k);
- the ratio to constructing the same objects directly (target: at most 1.5x);
- the ratio to the pure-Python twin of the factories written below, which
  tests membership with `in` on the list; it is timed where it finishes in
  reasonable time and extrapolated with its measured growth (target: at
  least 100x at 100,000);
- the cost of `generate_xml_input` of the largest model against its floor,
  measured in the same run: `json.dumps` of the finished document,
  `gzip.compress` and `base64.b64encode` (target: at most 1.2x). The template
  service is replaced by one that answers at once.
"""
import argparse
import base64
import gc
import gzip
import json
import math
import time
from unittest import mock

from ostrel.external.strux import object as so
from ostrel.external.strux import strux
from ostrel.external.strux.strux import Model

MATERIAL = so.Material(1, "C30/37")


class TwinModel:
    """The two factories and the cross section written as plain Python."""

    def __init__(self):
        self._cross_sections = []
        self._nodes = []
        self._beams = []

    def create_rectangular_cross_section(self, name, material, width, height):
        cs = so.RectangularCrossSection(len(self._cross_sections) + 1, name, material, width, height)
        self._cross_sections.append(cs)
        return cs

    def create_node(self, name, x, y, z):
        node = so.Node(len(self._nodes) + 1, name, x, y, z)
        self._nodes.append(node)
        return node

    def create_beam(self, begin_node, end_node, cross_section, *, name=None, ez=None, lcs_rotation=None, layer=None):
        if begin_node not in self._nodes:
            raise ValueError("Begin node not defined in current model")
        if end_node not in self._nodes:
            raise ValueError("End node not defined in current model")
        if cross_section not in self._cross_sections:
            raise ValueError("Cross-section not defined in current model")
        if layer and layer not in self._layers.values():
            raise ValueError("Layer not defined in current model")
        object_id = len(self._beams) + 1
        beam = so.Beam(object_id, name or f"B{object_id}", begin_node, end_node, cross_section, ez, lcs_rotation,
                       layer)
        self._beams.append(beam)
        return beam


def build(model, n):
    cs = model.create_rectangular_cross_section("R", MATERIAL, 0.2, 0.4)
    create_node, create_beam = model.create_node, model.create_beam
    nodes = [create_node(f"K{i}", float(i), 0.0, 0.0) for i in range(n + 1)]
    for i in range(n):
        create_beam(nodes[i], nodes[i + 1], cs)
    return model


def build_directly(n):
    cs = so.RectangularCrossSection(1, "R", MATERIAL, 0.2, 0.4)
    Node, Beam = so.Node, so.Beam
    nodes = [Node(i + 1, f"K{i}", float(i), 0.0, 0.0) for i in range(n + 1)]
    beams = [Beam(i + 1, f"B{i + 1}", nodes[i], nodes[i + 1], cs) for i in range(n)]
    return nodes, beams


def timed(function, repeat):
    best = math.inf
    for _ in range(repeat):
        gc.collect()
        start = time.perf_counter()
        result = function()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def quiet_service(path, body, *, timeout):
    packed = base64.b64encode(gzip.compress(b"<xml/>")).decode()
    return {"input_file": packed, "def_file": packed}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sizes", type=int, nargs="+", default=[10_000, 30_000, 100_000])
    parser.add_argument("--twin-sizes", type=int, nargs="+", default=[5_000, 10_000, 20_000])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    first, last = args.sizes[0], args.sizes[-1]
    build(Model(), last)  # warm-up: the allocator's arenas grow to the largest size once
    build_directly(last)
    for collector in ("on", "off"):
        print(f"Model with n nodes and n beams through the factories (garbage collector {collector})")
        if collector == "off":
            gc.disable()
        per_object, direct_per_object = {}, {}
        for n in args.sizes:
            factories = timed(lambda: build(Model(), n), args.repeat)
            direct = timed(lambda: build_directly(n), args.repeat)
            per_object[n], direct_per_object[n] = factories / (2 * n), direct / (2 * n)
            print(f"  n={n:>7,}: {per_object[n] * 1e9:7.0f} ns per object, directly {direct_per_object[n] * 1e9:5.0f} ns: "
                  f"{factories / direct:4.2f}x direct construction")
        print(f"  time per object at {last:,} / at {first:,}: {per_object[last] / per_object[first]:.2f}x "
              f"(direct construction: {direct_per_object[last] / direct_per_object[first]:.2f}x)")
        gc.enable()
        if collector == "on":
            measured = dict(per_object)
    per_object = measured

    twin = {n: timed(lambda: build(TwinModel(), n), 1) for n in args.twin_sizes}
    a, b = args.twin_sizes[0], args.twin_sizes[-1]
    growth = math.log(twin[b] / twin[a]) / math.log(b / a)
    for n in args.twin_sizes:
        print(f"  pure-Python twin n={n:>7,}: {twin[n]:7.2f} s")
    for n in args.sizes:
        estimate = twin[b] * (n / b) ** growth if n not in twin else twin[n]
        ours = per_object[n] * 2 * n
        print(f"  n={n:>7,}: twin {'measured' if n in twin else 'extrapolated'} {estimate:8.2f} s "
              f"(growth n^{growth:.2f}), {estimate / ours:7.0f}x slower than the factories")

    model = build(Model(), last)
    with mock.patch.object(strux, "_post_on_addon_endpoint", quiet_service):
        generate = timed(model.generate_xml_input, args.repeat)
    document = model._serialize()

    def floor():
        return base64.b64encode(gzip.compress(json.dumps(document).encode()))

    bound = timed(floor, args.repeat)
    print(f"generate_xml_input of the model with n={last:,}: {generate:.3f} s, floor {bound:.3f} s, "
          f"{generate / bound:.2f}x the floor")


if __name__ == "__main__":
    main()
