"""The declarations of the model's support, hinge and load factories, written in Python.

Annotations are kept as their source text, as the module keeps them; the
defaults are evaluated here as the class statement evaluates them.
"""
from __future__ import annotations

from typing import Dict, List, Tuple, Union

from ostrel.external.strux.object import HingeOnBeam, PointMomentNode


class Model:
    def create_hinge_on_beam(self, beam: Beam, position: HingeOnBeam.Position, *, name: str = None,
                             freedom_ux: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID,
                             freedom_uy: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID,
                             freedom_uz: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID,
                             freedom_fix: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID,
                             freedom_fiy: HingeOnBeam.Freedom = HingeOnBeam.Freedom.FREE,
                             freedom_fiz: HingeOnBeam.Freedom = HingeOnBeam.Freedom.RIGID,
                             stiffness_ux: float = 0, stiffness_uy: float = 0, stiffness_uz: float = 0,
                             stiffness_fix: float = 0, stiffness_fiy: float = 0,
                             stiffness_fiz: float = 0) -> HingeOnBeam: ...

    def create_point_support(self, name: str, node: Node, spring_type: PointSupport.Type,
                             freedom: Tuple[PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom,
                                            PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom],
                             stiffness: Tuple[float, float, float, float, float, float], c_sys: PointSupport.CSys,
                             default_size: float = 0.2, *,
                             angle: Tuple[float, float, float] = None) -> PointSupport: ...

    def create_point_support_on_beam(self, beam: Beam, *, name: str = None,
                                     x: 'PointSupportLine.Freedom' = None, stiffness_x: float = None,
                                     y: 'PointSupportLine.Freedom' = None, stiffness_y: float = None,
                                     z: 'PointSupportLine.Freedom' = None, stiffness_z: float = None,
                                     rx: 'PointSupportLine.Freedom' = None, stiffness_rx: float = None,
                                     ry: 'PointSupportLine.Freedom' = None, stiffness_ry: float = None,
                                     rz: 'PointSupportLine.Freedom' = None, stiffness_rz: float = None,
                                     default_size: float = None, c_sys: 'PointSupportLine.CSys' = None,
                                     c_def: 'PointSupportLine.CDef' = None, position_x: float = None,
                                     origin: 'PointSupportLine.Origin' = None, repeat: int = None,
                                     delta_x: float = None) -> PointSupportLine: ...

    def create_line_support_on_beam(self, beam: Beam, *, name: str = None,
                                    x: LineSupportLine.Freedom = None, stiffness_x: float = None,
                                    function_x: NonLinearFunction = None,
                                    y: LineSupportLine.Freedom = None, stiffness_y: float = None,
                                    function_y: NonLinearFunction = None,
                                    z: LineSupportLine.Freedom = None, stiffness_z: float = None,
                                    function_z: NonLinearFunction = None,
                                    rx: LineSupportLine.Freedom = None, stiffness_rx: float = None,
                                    function_rx: NonLinearFunction = None,
                                    ry: LineSupportLine.Freedom = None, stiffness_ry: float = None,
                                    function_ry: NonLinearFunction = None,
                                    rz: LineSupportLine.Freedom = None, stiffness_rz: float = None,
                                    function_rz: NonLinearFunction = None,
                                    c_sys: LineSupportLine.CSys = None, extent: LineSupportLine.Extent = None,
                                    c_def: LineSupportLine.CDef = None, position_x1: float = None,
                                    position_x2: float = None,
                                    origin: LineSupportLine.Origin = None) -> LineSupportLine: ...

    def create_line_support_on_plane(self, edge: Union[Tuple[Plane, int], InternalEdge], *, name: str = None,
                                     x: LineSupportSurface.Freedom = None, stiffness_x: float = None,
                                     y: LineSupportSurface.Freedom = None, stiffness_y: float = None,
                                     z: LineSupportSurface.Freedom = None, stiffness_z: float = None,
                                     rx: LineSupportSurface.Freedom = None, stiffness_rx: float = None,
                                     ry: LineSupportSurface.Freedom = None, stiffness_ry: float = None,
                                     rz: LineSupportSurface.Freedom = None, stiffness_rz: float = None,
                                     c_sys: LineSupportSurface.CSys = None, c_def: LineSupportSurface.CDef = None,
                                     position_x1: float = None, position_x2: float = None,
                                     origin: LineSupportSurface.Origin = None) -> LineSupportSurface: ...

    def create_surface_support(self, plane: Plane, subsoil: Subsoil, *,
                               name: str = None) -> SurfaceSupportSurface: ...

    def create_hinge_on_plane(self, edge: Union[Tuple[Plane, int], InternalEdge], *, name: str = None,
                              ux: HingeOnPlane.Freedom = None, stiffness_ux: float = None,
                              uy: HingeOnPlane.Freedom = None, stiffness_uy: float = None,
                              uz: HingeOnPlane.Freedom = None, stiffness_uz: float = None,
                              fix: HingeOnPlane.Freedom = None, stiffness_fix: float = None,
                              c_def: HingeOnPlane.CDef = None, position_x1: float = None,
                              position_x2: float = None, origin: HingeOnPlane.Origin = None) -> HingeOnPlane: ...

    def create_load_group(self, name: str, load_option: LoadGroup.LoadOption,
                          relation: LoadGroup.RelationOption = None,
                          load_type: LoadGroup.LoadTypeOption = None) -> LoadGroup: ...

    def create_permanent_load_case(self, name: str, description: str, load_group: LoadGroup,
                                   load_type: LoadCase.PermanentLoadType, direction: LoadCase.Direction = None,
                                   primary_effect: LoadCase = None) -> PermanentLoadCase: ...

    def create_variable_load_case(self, name: str, description: str, load_group: LoadGroup,
                                  load_type: LoadCase.VariableLoadType, specification: LoadCase.Specification = None,
                                  duration: LoadCase.Duration = None,
                                  primary_effect: LoadCase = None) -> VariableLoadCase: ...

    def create_load_combination(self, name: str, load_type: LoadCombination.Type,
                                load_cases: Dict[LoadCase, float], *,
                                description: str = None) -> LoadCombination: ...

    def create_nonlinear_load_combination(self, load_type: NonLinearLoadCombination.Type,
                                          load_cases: Dict[LoadCase, float], *, name: str = None,
                                          description: str = None) -> NonLinearLoadCombination: ...

    def create_result_class(self, name: str, combinations: List[LoadCombination] = None,
                            nonlinear_combinations: List[NonLinearLoadCombination] = None) -> ResultClass: ...

    def create_point_load_node(self, node: Node, load_case: LoadCase, load: float, *, name: str = None,
                               direction: PointLoadNode.Direction = None, c_sys: PointLoadNode.CSys = None,
                               angle: Tuple[float, float, float] = None) -> PointLoadNode: ...

    def create_point_load(self, name: str, load_case: LoadCase, beam: Beam, direction: PointLoad.Direction,
                          load_type: PointLoad.Type, load_value: float, c_sys: PointLoad.CSys = None,
                          c_def: PointLoad.CDef = None, position_x: float = None, origin: PointLoad.Origin = None,
                          repeat: int = None, ey: float = None, ez: float = None, *,
                          angle: Tuple[float, float, float] = None) -> PointLoad: ...

    def create_point_moment_node(self, node: Node, load_case: LoadCase, load: float,
                                 direction: PointMomentNode.Direction, name: str = None,
                                 c_sys: PointMomentNode.CSys = PointMomentNode.CSys.GLOBAL) -> PointMomentNode: ...

    def create_line_load(self, name: str, load_case: LoadCase, beam: Beam, load_type: LineLoad.Type,
                         distribution: LineLoad.Distribution, load_start: float, load_end: float,
                         direction: LineLoad.Direction, position_start: float, position_end: float,
                         c_def: LineLoad.CDef, c_sys: LineLoad.CSys, origin: LineLoad.Origin, ey: float,
                         ez: float) -> LineLoad: ...

    def create_line_moment_on_beam(self, beam: Beam, load_case: LoadCase, m1: float, m2: float = None, *,
                                   name: str = None, direction: LineMomentOnBeam.Direction = None,
                                   c_def: LineMomentOnBeam.CDef = None, position_x1: float = None,
                                   position_x2: float = None,
                                   origin: LineMomentOnBeam.Origin = None) -> LineMomentOnBeam: ...

    def create_line_moment_on_plane(self, edge: Union[Tuple[Plane, int], InternalEdge], m1: float,
                                    m2: float = None, *, load_case: LoadCase, name: str = None,
                                    direction: LineMomentOnPlane.Direction = None,
                                    c_def: LineMomentOnPlane.CDef = None, position_x1: float = None,
                                    position_x2: float = None,
                                    origin: LineMomentOnPlane.Origin = None) -> LineMomentOnPlane: ...

    def create_line_load_on_plane(self, edge: Union[Tuple[Plane, int], InternalEdge], p1: float,
                                  p2: float = None, *, load_case: LoadCase,
                                  direction: LineForceSurface.Direction = None, name: str = None,
                                  location: LineForceSurface.Location = None, c_sys: LineForceSurface.CSys = None,
                                  c_def: LineForceSurface.CDef = None, position_x1: float = None,
                                  position_x2: float = None,
                                  origin: LineForceSurface.Origin = None) -> LineForceSurface: ...

    def create_surface_load(self, name: str, load_case: LoadCase, plane: Plane, direction: SurfaceLoad.Direction,
                            load_type: SurfaceLoad.Type, load_value: float, c_sys: SurfaceLoad.CSys,
                            location: SurfaceLoad.Location) -> SurfaceLoad: ...

    def create_thermal_load(self, name: str, load_case: LoadCase, beam: Beam,
                            distribution: ThermalLoad.Distribution, delta: float, left_delta: float,
                            right_delta: float, top_delta: float, bottom_delta: float, position_start: float,
                            position_end: float, c_def: ThermalLoad.CDef,
                            origin: ThermalLoad.Origin) -> ThermalLoad: ...

    def create_thermal_surface_load(self, name: str, load_case: LoadCase, plane: Plane, delta: float = None,
                                    top_delta: float = None, bottom_delta: float = None) -> ThermalSurfaceLoad: ...

    def create_free_surface_load(self, name: str, load_case: LoadCase, direction: FreeSurfaceLoad.Direction,
                                 q1: float, q2: float = None, q3: float = None,
                                 points: List[Tuple[float, float]] = None, *,
                                 distribution: FreeSurfaceLoad.Distribution = None,
                                 selection: List[Plane] = None) -> FreeSurfaceLoad: ...

    def create_free_line_load(self, name: str, load_case: LoadCase, point_1: Tuple[float, float],
                              point_2: Tuple[float, float], direction: FreeLineLoad.Direction, magnitude_1: float,
                              magnitude_2: float) -> FreeLineLoad: ...

    def create_free_point_load(self, name: str, load_case: LoadCase, direction: FreePointLoad.Direction,
                               magnitude: float, position: Tuple[float, float]) -> FreePointLoad: ...


# Each factory's place in the class namespace, counted from 1 (`__init__`).
PLACES = {"create_hinge_on_beam": 68, **{name: place for place, name in enumerate(
    [n for n in vars(Model) if n.startswith("create_")][1:], start=78)}}
