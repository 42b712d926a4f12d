"""Construction and serialisation of structural objects against pure-Python twins.

Builds and serialises 100,000 objects of a few representative classes, with
the extension module and with Python classes of the same semantics written
below, and prints the time per object and the speed-up of the extension.
Targets: construction at least 1.5x and `_serialize` at least 2x faster.
"""
import argparse
import gc
import time
from abc import ABC, abstractmethod

from ostrel.external.strux import object as so


# ---- pure-Python twins --------------------------------------------------------------------------

class StruxObject(ABC):
    def __init__(self, object_id, name):
        self._object_id = object_id
        self._name = name

    @property
    def object_id(self):
        return self._object_id

    @property
    def name(self):
        return self._name

    @abstractmethod
    def _serialize_properties(self):
        raise NotImplementedError

    def _serialize(self):
        return {self.__class__.__name__: {"object_id": self._object_id, "name": self._name,
                                          **self._serialize_properties()}}


class Layer(StruxObject):
    def __init__(self, object_id, name, comment=None, structural_model_only=None, current_used_activity=None):
        super().__init__(object_id, name)
        self._comment = comment
        self._structural_model_only = structural_model_only
        self._current_used_activity = current_used_activity

    def _serialize_properties(self):
        properties = {}
        if self._comment is not None:
            properties["comment"] = self._comment
        if self._structural_model_only is not None:
            properties["structural_model_only"] = self._structural_model_only
        if self._current_used_activity is not None:
            properties["current_used_activity"] = self._current_used_activity
        return properties


class CrossSection(StruxObject):
    def __init__(self, object_id, name, material):
        super().__init__(object_id, name)
        self.material = material


class RectangularCrossSection(CrossSection):
    def __init__(self, object_id, name, material, width, height):
        super().__init__(object_id, name, material)
        self.width = width
        self.height = height

    def _serialize_properties(self):
        return {"material": self.material, "width": self.width, "height": self.height}


SECTION_VALUES = ("A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely", "Welz", "Wply",
                  "Wplz", "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y",
                  "beta_z")


class NumericalCrossSection(CrossSection):
    def __init__(self, object_id, name, material, *, A=None, Ay=None, Az=None, AL=None, AD=None, cYUCS=None,
                 cZUCS=None, alpha=None, Iy=None, Iz=None, Wely=None, Welz=None, Wply=None, Wplz=None,
                 Mply_plus=None, Mply_min=None, Mplz_plus=None, Mplz_min=None, dy=None, dz=None, It=None, Iw=None,
                 beta_y=None, beta_z=None):
        super().__init__(object_id, name, material)
        self.A = A; self.Ay = Ay; self.Az = Az; self.AL = AL; self.AD = AD; self.cYUCS = cYUCS
        self.cZUCS = cZUCS; self.alpha = alpha; self.Iy = Iy; self.Iz = Iz; self.Wely = Wely; self.Welz = Welz
        self.Wply = Wply; self.Wplz = Wplz; self.Mply_plus = Mply_plus; self.Mply_min = Mply_min
        self.Mplz_plus = Mplz_plus; self.Mplz_min = Mplz_min; self.dy = dy; self.dz = dz; self.It = It
        self.Iw = Iw; self.beta_y = beta_y; self.beta_z = beta_z

    def _serialize_properties(self):
        properties = {"material": self.material}
        for name in SECTION_VALUES:
            value = getattr(self, name)
            if value is not None:
                properties[name] = value
        return properties


class Node(StruxObject):
    def __init__(self, object_id, name, x, y, z):
        super().__init__(object_id, name)
        self.x = x
        self.y = y
        self.z = z

    def _serialize_properties(self):
        return {"x": self.x, "y": self.y, "z": self.z}


class Beam(StruxObject):
    def __init__(self, object_id, name, begin_node, end_node, cross_section, ez=None, lcs_rotation=None, layer=None):
        super().__init__(object_id, name)
        self._begin_node = begin_node
        self._end_node = end_node
        self._cross_section = cross_section
        self._ez = ez
        self.lcs_rotation = lcs_rotation
        self._layer = layer

    def _serialize_properties(self):
        properties = {"begin_node": self._begin_node.object_id, "end_node": self._end_node.object_id,
                      "cross_section": self._cross_section.object_id}
        if self._ez is not None:
            properties["ez"] = self._ez
        if self.lcs_rotation is not None:
            properties["lcs_rotation"] = self.lcs_rotation
        if self._layer is not None:
            properties["layer"] = self._layer.object_id
        return properties


Freedom = so.LineSupport.Freedom
DIRECTIONS = ("x", "y", "z", "rx", "ry", "rz")


class LineSupport(StruxObject):
    Freedom = Freedom

    def __init__(self, object_id, name, x=None, stiffness_x=None, function_x=None, y=None, stiffness_y=None,
                 function_y=None, z=None, stiffness_z=None, function_z=None, rx=None, stiffness_rx=None,
                 function_rx=None, ry=None, stiffness_ry=None, function_ry=None, rz=None, stiffness_rz=None,
                 function_rz=None, c_sys=None, c_def=None, position_x1=None, position_x2=None, origin=None):
        super().__init__(object_id, name)
        freedoms = (x, y, z, rx, ry, rz)
        stiffnesses = (stiffness_x, stiffness_y, stiffness_z, stiffness_rx, stiffness_ry, stiffness_rz)
        functions = (function_x, function_y, function_z, function_rx, function_ry, function_rz)
        for direction, freedom in zip(DIRECTIONS[3:], freedoms[3:]):
            if freedom and freedom not in (LineSupport.Freedom.FREE, LineSupport.Freedom.RIGID,
                                           LineSupport.Freedom.FLEXIBLE, LineSupport.Freedom.NONLINEAR):
                raise ValueError(f"{direction} must be of type FREE | RIGID | FLEXIBLE | NONLINEAR")
        for direction, freedom, stiffness in zip(DIRECTIONS, freedoms, stiffnesses):
            if stiffness is None and freedom in (LineSupport.Freedom.FLEXIBLE, LineSupport.Freedom.FLEXIBLE_PRESS_ONLY,
                                                 LineSupport.Freedom.FLEXIBLE_TENSION_ONLY,
                                                 LineSupport.Freedom.NONLINEAR):
                raise ValueError(f"stiffness_{direction} must be defined when {direction} = {freedom}")
        for direction, freedom, function in zip(DIRECTIONS, freedoms, functions):
            if function is None and freedom == LineSupport.Freedom.NONLINEAR:
                raise ValueError(f"function_{direction} must be defined when {direction} = {freedom}")
        self._x, self._y, self._z, self._rx, self._ry, self._rz = freedoms
        (self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx, self._stiffness_ry,
         self._stiffness_rz) = stiffnesses
        (self._function_x, self._function_y, self._function_z, self._function_rx, self._function_ry,
         self._function_rz) = functions
        self.c_sys = c_sys
        self.c_def = c_def
        self.position_x1 = position_x1
        self.position_x2 = position_x2
        self.origin = origin

    @property
    def freedom(self):
        return tuple(f if f else LineSupport.Freedom.RIGID
                     for f in (self._x, self._y, self._z, self._rx, self._ry, self._rz))

    @property
    def stiffness(self):
        return (self._stiffness_x, self._stiffness_y, self._stiffness_z, self._stiffness_rx, self._stiffness_ry,
                self._stiffness_rz)


class LineSupportLine(LineSupport):
    def __init__(self, object_id, name, beam, x=None, stiffness_x=None, function_x=None, y=None, stiffness_y=None,
                 function_y=None, z=None, stiffness_z=None, function_z=None, rx=None, stiffness_rx=None,
                 function_rx=None, ry=None, stiffness_ry=None, function_ry=None, rz=None, stiffness_rz=None,
                 function_rz=None, c_sys=None, extent=None, c_def=None, position_x1=None, position_x2=None,
                 origin=None):
        super().__init__(object_id, name, x, stiffness_x, function_x, y, stiffness_y, function_y, z, stiffness_z,
                         function_z, rx, stiffness_rx, function_rx, ry, stiffness_ry, function_ry, rz, stiffness_rz,
                         function_rz, c_sys, c_def, position_x1, position_x2, origin)
        self._beam = beam
        self.extent = extent

    def _serialize_properties(self):
        properties = {"beam": self._beam.object_id, "freedom": [f.value for f in self.freedom]}
        if any(f is not None for f in self.stiffness):
            properties["stiffness"] = self.stiffness
        for key, function in zip(("function_x", "function_y", "function_z", "function_rx", "function_ry",
                                  "function_rz"),
                                 (self._function_x, self._function_y, self._function_z, self._function_rx,
                                  self._function_ry, self._function_rz)):
            if function:
                properties[key] = function.object_id
        if self.c_sys is not None:
            properties["c_sys"] = self.c_sys.value
        if self.extent is not None:
            properties["extent"] = self.extent.value
        if self.c_def is not None:
            properties["c_def"] = self.c_def.value
        if self.position_x1 is not None:
            properties["position_x1"] = self.position_x1
        if self.position_x2 is not None:
            properties["position_x2"] = self.position_x2
        if self.origin is not None:
            properties["origin"] = self.origin.value
        return properties


LC = so.LoadCase


class PermanentLoadCase(StruxObject):
    def __init__(self, object_id, name, description, load_group, load_type, direction=None, primary_effect=None):
        super().__init__(object_id, name)
        self.description = description
        self._load_group = load_group
        self.action_type = LC.ActionType.PERMANENT
        self._load_type = load_type
        if load_type == LC.PermanentLoadType.SELF_WEIGHT:
            self._direction = direction
            self._primary_effect = None
        elif load_type == LC.PermanentLoadType.PRIMARY_EFFECT:
            if primary_effect is None:
                raise ValueError("Primary effect must be a valid load case'")
            self._direction = None
            self._primary_effect = primary_effect
        else:
            self._direction = None
            self._primary_effect = None

    @property
    def load_type(self):
        return self._load_type

    @property
    def direction(self):
        return self._direction

    @property
    def primary_effect(self):
        return self._primary_effect

    def _serialize_properties(self):
        properties = {"action_type": self.action_type.value, "description": self.description,
                      "load_group": self._load_group.object_id, "load_type": self.load_type.value}
        if self.direction is not None:
            properties["direction"] = self.direction.value
        if self.primary_effect is not None:
            properties["primary_effect"] = self.primary_effect.object_id
        return properties


class LineLoad(StruxObject):
    def __init__(self, object_id, name, load_case, beam, load_type, distribution, load_start, load_end, direction,
                 c_sys, position_start, position_end, c_def, origin, ey, ez):
        super().__init__(object_id, name)
        self._load_case = load_case
        self._beam = beam
        self.load_type = load_type
        self.distribution = distribution
        self.load_start = load_start
        self.load_end = load_end
        self.direction = direction
        self.c_sys = c_sys
        self.position_start = position_start
        self.position_end = position_end
        self.c_def = c_def
        self.origin = origin
        self.ey = ey
        self.ez = ez

    def _serialize_properties(self):
        return {"beam": self._beam.object_id, "load_type": self.load_type.value,
                "load_case": self._load_case.object_id, "direction": self.direction.value,
                "distribution": self.distribution.value, "load_start": self.load_start, "load_end": self.load_end,
                "c_sys": self.c_sys.value, "position_start": self.position_start, "position_end": self.position_end,
                "c_def": self.c_def.value, "origin": self.origin.value, "ey": self.ey, "ez": self.ez}


class PointLoadNode(StruxObject):
    def __init__(self, object_id, name, node, load_case, load, direction=None, c_sys=None, angle=None):
        super().__init__(object_id, name)
        self._node = node
        self._load_case = load_case
        self.load = load
        self.direction = direction
        self.c_sys = c_sys
        self.angle = angle

    def _serialize_properties(self):
        properties = {"node": self._node.object_id, "load_case": self._load_case.object_id, "load": self.load}
        if self.direction is not None:
            properties["direction"] = self.direction.value
        if self.c_sys is not None:
            properties["c_sys"] = self.c_sys.value
        if self.angle is not None:
            properties["angle"] = self.angle
        return properties


# ---- cases --------------------------------------------------------------------------------------

def cases():
    """(name, make with the extension's classes, make with the twins)."""
    material = so.Material(1, "C30/37")
    layer = so.Layer(1, "layer")
    section = so.RectangularCrossSection(1, "section", material, 0.3, 0.5)
    node_1, node_2 = so.Node(1, "n1", 0.0, 0.0, 0.0), so.Node(2, "n2", 5.0, 0.0, 0.0)
    beam = so.Beam(1, "beam", node_1, node_2, section)
    group = so.LoadGroup(1, "group", so.LoadGroup.LoadOption.PERMANENT)
    load_case = so.PermanentLoadCase(1, "case", "dead load", group, so.LoadCase.PermanentLoadType.STANDARD)
    values = dict(A=0.15, Ay=0.12, Az=0.12, Iy=3.1e-3, Iz=1.1e-3, It=2.8e-3, Wely=1.25e-2, Welz=7.5e-3)
    ll = so.LineLoad
    line_load_args = (ll.Type.FORCE, ll.Distribution.UNIFORM, -10.0, -10.0, ll.Direction.Z, ll.CSys.GLOBAL, 0.0,
                      1.0, ll.CDef.RELATIVE, ll.Origin.FROM_START, 0.0, 0.0)
    pln = so.PointLoadNode
    return [
        ("Layer", lambda i: so.Layer(i, "layer", "comment", True), lambda i: Layer(i, "layer", "comment", True)),
        ("RectangularCrossSection", lambda i: so.RectangularCrossSection(i, "r", material, 0.3, 0.5),
         lambda i: RectangularCrossSection(i, "r", material, 0.3, 0.5)),
        ("NumericalCrossSection", lambda i: so.NumericalCrossSection(i, "n", material, **values),
         lambda i: NumericalCrossSection(i, "n", material, **values)),
        ("Node", lambda i: so.Node(i, "node", 1.0, 2.0, 3.0), lambda i: Node(i, "node", 1.0, 2.0, 3.0)),
        ("Beam", lambda i: so.Beam(i, "beam", node_1, node_2, section, 0.1, None, layer),
         lambda i: Beam(i, "beam", node_1, node_2, section, 0.1, None, layer)),
        ("LineSupportLine", lambda i: so.LineSupportLine(i, "s", beam, z=Freedom.FLEXIBLE, stiffness_z=1e6),
         lambda i: LineSupportLine(i, "s", beam, z=Freedom.FLEXIBLE, stiffness_z=1e6)),
        ("PermanentLoadCase",
         lambda i: so.PermanentLoadCase(i, "case", "dead", group, so.LoadCase.PermanentLoadType.SELF_WEIGHT,
                                        so.LoadCase.Direction.NEG_Z),
         lambda i: PermanentLoadCase(i, "case", "dead", group, so.LoadCase.PermanentLoadType.SELF_WEIGHT,
                                     so.LoadCase.Direction.NEG_Z)),
        ("LineLoad", lambda i: so.LineLoad(i, "q", load_case, beam, *line_load_args),
         lambda i: LineLoad(i, "q", load_case, beam, *line_load_args)),
        ("PointLoadNode", lambda i: so.PointLoadNode(i, "f", node_2, load_case, -5.0, pln.Direction.Z),
         lambda i: PointLoadNode(i, "f", node_2, load_case, -5.0, pln.Direction.Z)),
    ]


def best_of(repeats, run):
    best = float("inf")
    for _ in range(repeats):
        gc.collect()
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def measure(make, count, repeats):
    build = best_of(repeats, lambda: [make(i) for i in range(count)])
    objects = [make(i) for i in range(count)]
    serialize = best_of(repeats, lambda: [o._serialize() for o in objects])
    return build, serialize


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    print(f"{args.count} objects per class; microseconds per object (best of {args.repeats})")
    print(f"{'class':<24}{'build ext':>10}{'build py':>10}{'ratio':>7}{'ser ext':>10}{'ser py':>10}{'ratio':>7}")
    for name, ours, twin in cases():
        ours_written, twin_written = ours(1)._serialize(), twin(1)._serialize()
        assert list(ours_written.values())[0] == list(twin_written.values())[0], name
        build_ext, ser_ext = measure(ours, args.count, args.repeats)
        build_py, ser_py = measure(twin, args.count, args.repeats)
        per = 1e6 / args.count
        print(f"{name:<24}{build_ext * per:>10.3f}{build_py * per:>10.3f}{build_py / build_ext:>6.2f}x"
              f"{ser_ext * per:>10.3f}{ser_py * per:>10.3f}{ser_py / ser_ext:>6.2f}x")


if __name__ == "__main__":
    main()
