"""Building and writing out a large model: the model's factories against direct construction and a
pure-Python twin of the model, and the document and input-file generation against their floors.

The model: n nodes, n beams, n point supports, three load groups, six load cases, n line loads, n point
loads and four combinations, for n = 10,000, 30,000 and 100,000.

Targets:
- build time per object flat within 1.3x from the smallest to the largest n;
- at most 1.5x the time of constructing the same objects directly;
- at least 100x faster than the pure-Python twin at the largest n (the twin, whose membership tests are
  linear in the size of the model, is timed at smaller sizes and extrapolated);
- `generate_xml_input` at most 1.2x its floor (`json.dumps` of the finished document, `gzip.compress`,
  `base64.b64encode`), `_serialize` at least 2x faster than `json.loads(json.dumps(..., default=...))`.
"""
import argparse
import base64
import gc
import gzip
import json
import time

from ostrel.external.strux import object as so
from ostrel.external.strux import strux

LOAD_CASES = 6
COMBINATIONS = 4


# ---- the pure-Python twin of the model, for the factories that the benchmark uses ---------------

class TwinModel:
    def __init__(self, *, mesh_setup=None, solver_setup=None, project_data=None):
        self._layers = {}
        self._cross_sections = []
        self._nodes = []
        self._beams = []
        self._point_supports = []
        self._load_cases = []
        self._load_groups = []
        self._load_combinations = []
        self._point_loads = []
        self._line_loads = []
        self._mesh_setup = mesh_setup if mesh_setup else so.MeshSetup()
        self._solver_setup = solver_setup if solver_setup else so.SolverSetup()
        self._project_data = project_data if project_data else so.ProjectData()

    def create_node(self, name, x, y, z):
        obj = so.Node(len(self._nodes) + 1, name, x, y, z)
        self._nodes.append(obj)
        return obj

    def create_rectangular_cross_section(self, name, material, width, height):
        obj = so.RectangularCrossSection(len(self._cross_sections) + 1, name, material, width, height)
        self._cross_sections.append(obj)
        return obj

    def create_beam(self, begin_node, end_node, cross_section, *, name=None, ez=None, lcs_rotation=None,
                    layer=None):
        if begin_node not in self._nodes:
            raise ValueError("Begin node not defined in current model")
        if end_node not in self._nodes:
            raise ValueError("End node not defined in current model")
        if cross_section not in self._cross_sections:
            raise ValueError("Cross section not defined in current model")
        if layer and layer not in self._layers.values():
            raise ValueError("Layer not defined in current model")
        object_id = len(self._beams) + 1
        name = name if name else f"B{object_id}"
        obj = so.Beam(object_id, name, begin_node, end_node, cross_section, ez, lcs_rotation, layer)
        self._beams.append(obj)
        return obj

    def create_point_support(self, name, node, spring_type, freedom, stiffness, c_sys, default_size=0.2, *,
                             angle=None):
        if node not in self._nodes:
            raise ValueError("Node not defined in current model")
        obj = so.PointSupport(len(self._point_supports) + 1, name, node, spring_type, freedom, stiffness, c_sys,
                              default_size, angle)
        self._point_supports.append(obj)
        return obj

    def create_load_group(self, name, load_option, relation=None, load_type=None):
        obj = so.LoadGroup(len(self._load_groups) + 1, name, load_option, relation, load_type)
        self._load_groups.append(obj)
        return obj

    def create_permanent_load_case(self, name, description, load_group, load_type, direction=None,
                                   primary_effect=None):
        if load_group not in self._load_groups:
            raise ValueError("Load group not defined in current model")
        if primary_effect and primary_effect not in self._load_cases:
            raise ValueError("Primary effect load case not defined in current model")
        obj = so.PermanentLoadCase(len(self._load_cases) + 1, name, description, load_group, load_type, direction,
                                   primary_effect)
        self._load_cases.append(obj)
        return obj

    def create_load_combination(self, name, load_type, load_cases, *, description=None):
        for load_case in load_cases:
            if load_case not in self._load_cases:
                raise ValueError("One or more load cases not defined in current model")
        obj = so.LoadCombination(len(self._load_combinations) + 1, name, load_type, load_cases,
                                 description=description)
        self._load_combinations.append(obj)
        return obj

    def create_point_load(self, name, load_case, beam, direction, load_type, load_value, c_sys=None, c_def=None,
                          position_x=None, origin=None, repeat=None, ey=None, ez=None, *, angle=None):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        obj = so.PointLoad(len(self._point_loads) + 1, name, load_case, beam, direction, load_type, load_value, c_sys,
                           c_def, position_x, origin, repeat, ey, ez, angle=angle)
        self._point_loads.append(obj)
        return obj

    def create_line_load(self, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                         position_start, position_end, c_def, c_sys, origin, ey, ez):
        if load_case not in self._load_cases:
            raise ValueError("Load case not defined in current model")
        if beam not in self._beams:
            raise ValueError("Beam not defined in current model")
        obj = so.LineLoad(len(self._line_loads) + 1, name, load_case, beam, load_type, distribution, load_start,
                          load_end, direction, c_sys, position_start, position_end, c_def, origin, ey, ez)
        self._line_loads.append(obj)
        return obj


# ---- the model, built through a model's factories and directly -----------------------------------

PS, LL, PL = so.PointSupport, so.LineLoad, so.PointLoad
FREEDOM = (PS.Freedom.RIGID,) * 3 + (PS.Freedom.FREE,) * 3
STIFFNESS = (0.0,) * 6


def build_through(model_class, n):
    """The model through its factories; returns the model and the number of objects made."""
    m = model_class()
    section = m.create_rectangular_cross_section("R", so.Material(1, "C30/37"), 0.3, 0.5)
    nodes = [m.create_node(f"K{i}", float(i), 0.0, 0.0) for i in range(n)]
    beams = [m.create_beam(nodes[i], nodes[i + 1 if i + 1 < n else 0], section) for i in range(n)]
    for node in nodes:
        m.create_point_support("S", node, PS.Type.STANDARD, FREEDOM, STIFFNESS, PS.CSys.GLOBAL)
    groups = [m.create_load_group(f"LG{g}", so.LoadGroup.LoadOption.PERMANENT) for g in range(3)]
    cases = [m.create_permanent_load_case(f"LC{c}", "", groups[c % 3], so.LoadCase.PermanentLoadType.STANDARD)
             for c in range(LOAD_CASES)]
    for i, beam in enumerate(beams):
        m.create_line_load("L", cases[i % LOAD_CASES], beam, LL.Type.FORCE, LL.Distribution.UNIFORM, -1.0, -1.0,
                           LL.Direction.Z, 0.0, 1.0, LL.CDef.RELATIVE, LL.CSys.GLOBAL, LL.Origin.FROM_START, 0.0, 0.0)
    for i, beam in enumerate(beams):
        m.create_point_load("P", cases[i % LOAD_CASES], beam, PL.Direction.Z, PL.Type.FORCE, -1.0)
    for c in range(COMBINATIONS):
        m.create_load_combination(f"C{c}", so.LoadCombination.Type.ENVELOPE_ULTIMATE, {lc: 1.0 for lc in cases})
    return m, 1 + 5 * n + 3 + LOAD_CASES + COMBINATIONS


def build_directly(n):
    """The same objects made by calling their classes, numbered and named as the model does it."""
    kept = [[] for _ in range(9)]
    section = so.RectangularCrossSection(1, "R", so.Material(1, "C30/37"), 0.3, 0.5)
    kept[0].append(section)
    nodes = kept[1]
    for i in range(n):
        nodes.append(so.Node(i + 1, f"K{i}", float(i), 0.0, 0.0))
    beams = kept[2]
    for i in range(n):
        beams.append(so.Beam(i + 1, f"B{i + 1}", nodes[i], nodes[i + 1 if i + 1 < n else 0], section, None, None,
                             None))
    for i, node in enumerate(nodes):
        kept[3].append(so.PointSupport(i + 1, "S", node, PS.Type.STANDARD, FREEDOM, STIFFNESS, PS.CSys.GLOBAL, 0.2,
                                       None))
    groups = kept[4]
    for g in range(3):
        groups.append(so.LoadGroup(g + 1, f"LG{g}", so.LoadGroup.LoadOption.PERMANENT, None, None))
    cases = kept[5]
    for c in range(LOAD_CASES):
        cases.append(so.PermanentLoadCase(c + 1, f"LC{c}", "", groups[c % 3], so.LoadCase.PermanentLoadType.STANDARD,
                                          None, None))
    for i, beam in enumerate(beams):
        kept[6].append(so.LineLoad(i + 1, "L", cases[i % LOAD_CASES], beam, LL.Type.FORCE, LL.Distribution.UNIFORM,
                                   -1.0, -1.0, LL.Direction.Z, LL.CSys.GLOBAL, 0.0, 1.0, LL.CDef.RELATIVE,
                                   LL.Origin.FROM_START, 0.0, 0.0))
    for i, beam in enumerate(beams):
        kept[7].append(so.PointLoad(i + 1, "P", cases[i % LOAD_CASES], beam, PL.Direction.Z, PL.Type.FORCE, -1.0,
                                    None, None, None, None, None, None, None, angle=None))
    for c in range(COMBINATIONS):
        kept[8].append(so.LoadCombination(c + 1, f"C{c}", so.LoadCombination.Type.ENVELOPE_ULTIMATE,
                                          {lc: 1.0 for lc in cases}, description=None))
    return kept


def run_once(run, collector=True):
    """The time of one run, in seconds, after a full collection; with `collector` false the cyclic garbage
    collector is paused while it runs. What the run makes is dropped before this returns."""
    gc.collect()
    if not collector:
        gc.disable()
    try:
        start = time.perf_counter()
        made = run()
        return time.perf_counter() - start
    finally:
        gc.enable()


def best_of(runs, repeat):
    """The best time of each named run over `repeat` rounds; the runs take turns within a round, so that
    the load of the machine weighs on all of them alike."""
    best = {name: float("inf") for name in runs}
    for _ in range(repeat):
        for name, (run, collector) in runs.items():
            best[name] = min(best[name], run_once(run, collector))
    return best


def timed(run, repeat):
    return best_of({"run": (run, True)}, repeat)["run"]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", type=int, nargs="+", default=[10_000, 30_000, 100_000])
    parser.add_argument("--twin-sizes", type=int, nargs="+", default=[2_000, 4_000, 8_000])
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    print("building a model (per object)")
    per_object, paused, direct = {}, {}, {}
    for n in args.sizes:
        objects = build_through(strux.Model, n)[1]
        best = best_of({"model": (lambda: build_through(strux.Model, n), True),
                        "direct": (lambda: build_directly(n), True),
                        "paused": (lambda: build_through(strux.Model, n), False)}, args.repeat)
        per_object[n], direct[n], paused[n] = (best[k] / objects for k in ("model", "direct", "paused"))
        print(f"  n={n:>7,}: model {per_object[n] * 1e9:7.0f} ns, direct {direct[n] * 1e9:7.0f} ns, ratio "
              f"{per_object[n] / direct[n]:4.2f} (target <= 1.5); collector paused: model {paused[n] * 1e9:7.0f} ns")
    smallest, largest = min(args.sizes), max(args.sizes)
    print(f"  flatness {largest:,} / {smallest:,}: model {per_object[largest] / per_object[smallest]:4.2f} "
          f"(target <= 1.3), direct {direct[largest] / direct[smallest]:4.2f}, model with the collector paused "
          f"{paused[largest] / paused[smallest]:4.2f}")

    # The twin's time per object grows linearly with n (each membership test walks a list): fit a + b n.
    twin = {}
    for n in args.twin_sizes:
        twin[n] = timed(lambda: build_through(TwinModel, n), 1) / build_through(strux.Model, n)[1]
        print(f"  twin n={n:>7,}: {twin[n] * 1e9:9.0f} ns per object")
    xs = list(twin)
    mean_x = sum(xs) / len(xs)
    mean_y = sum(twin.values()) / len(xs)
    slope = sum((x - mean_x) * (twin[x] - mean_y) for x in xs) / sum((x - mean_x) ** 2 for x in xs)
    extrapolated = mean_y + slope * (largest - mean_x)
    print(f"  twin extrapolated to n={largest:,}: {extrapolated * 1e6:9.1f} us per object, speed-up "
          f"{extrapolated / per_object[largest]:7.0f}x (target >= 100)")

    print("writing the largest model out")
    model = build_through(strux.Model, largest)[0]
    reply = {"input_file": base64.b64encode(gzip.compress(b"<xml/>")).decode(),
             "def_file": base64.b64encode(gzip.compress(b"def")).decode()}
    strux._post_on_addon_endpoint = lambda path, body, timeout=None: reply
    document = model._serialize()

    def floor():
        return base64.b64encode(gzip.compress(json.dumps(document).encode()))

    def pure_python_serialize():
        # The benchmark's model holds no concrete updates and no numerical cross sections.
        collections = {key: getattr(model, key) if hasattr(strux.Model, key) else [] for key in document}
        return json.loads(json.dumps(collections, default=lambda o: o._serialize()))

    assert pure_python_serialize() == document
    best = best_of({"floor": (floor, True), "generate": (model.generate_xml_input, True),
                    "serialize": (model._serialize, True), "python": (pure_python_serialize, True)}, args.repeat)
    floor_time, generate_time, serialize_time, python_time = (best[k] for k in ("floor", "generate", "serialize",
                                                                                 "python"))
    print(f"  generate_xml_input {generate_time * 1e3:8.1f} ms, floor {floor_time * 1e3:8.1f} ms, ratio "
          f"{generate_time / floor_time:4.2f} (target <= 1.2)")
    print(f"  _serialize {serialize_time * 1e3:8.1f} ms, pure Python {python_time * 1e3:8.1f} ms, speed-up "
          f"{python_time / serialize_time:4.2f} (target >= 2)")


if __name__ == "__main__":
    main()
