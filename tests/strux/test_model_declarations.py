"""The class statement of the model builder: its namespace, signatures, annotations and documentation."""
import inspect

import pytest

from ostrel.external.strux.strux import Model

# The whole class namespace in order; the support, hinge and load factories
# stand at their places once they are declared.
MEMBERS = [
    "__init__",
    "layers", "concrete_materials", "nonlinear_functions", "subsoils", "orthotropy_objects", "selections",
    "cross_sections", "nodes", "beams", "cross_links", "arbitrary_profiles", "hinges_on_beam", "hinges_on_plane",
    "sections_on_beam", "sections_on_plane", "planes", "open_slabs", "internal_edges", "rigid_arms",
    "point_supports", "point_supports_line", "line_supports_line", "line_supports_surface", "surface_supports",
    "load_cases", "load_groups", "load_combinations", "nonlinear_load_combinations", "result_classes",
    "point_loads_node", "point_loads", "point_moments_node", "line_loads", "line_moments_on_beam",
    "line_moments_on_plane", "line_force_surface_list", "surface_loads", "thermal_loads", "thermal_surface_loads",
    "free_surface_loads", "free_line_loads", "free_point_loads", "integration_strips", "averaging_strips",
    "mesh_setup", "solver_setup", "project_data",
    "create_layer", "update_concrete_material", "create_nonlinear_function", "create_subsoil", "create_orthotropy",
    "create_selection", "create_arbitrary_profile_span", "create_rectangular_cross_section",
    "create_circular_cross_section", "create_circular_hollow_cross_section", "create_circular_composed_cross_section",
    "create_numerical_cross_section", "create_library_cross_section", "create_general_cross_section_element",
    "create_general_cross_section", "create_node", "create_beam", "create_cross_link", "create_arbitrary_profile",
    "create_hinge_on_beam", "create_section_on_beam", "create_section_on_plane", "create_rigid_arm", "create_plane",
    "create_circular_plane", "create_open_slab", "create_internal_edge", "create_integration_strip",
    "create_averaging_strip", "create_point_support", "create_point_support_on_beam", "create_line_support_on_beam",
    "create_line_support_on_plane", "create_surface_support", "create_hinge_on_plane", "create_load_group",
    "create_permanent_load_case", "create_variable_load_case", "create_load_combination",
    "create_nonlinear_load_combination", "create_result_class", "create_point_load_node", "create_point_load",
    "create_point_moment_node", "create_line_load", "create_line_moment_on_beam", "create_line_moment_on_plane",
    "create_line_load_on_plane", "create_surface_load", "create_thermal_load", "create_thermal_surface_load",
    "create_free_surface_load", "create_free_line_load", "create_free_point_load",
    "generate_xml_input", "_serialize",
]
LATER = {"create_hinge_on_beam"} | set(MEMBERS[77:102])

PROPERTIES = {name: f"Tuple[{cls}, ...]" for name, cls in [
    ("layers", "Layer"), ("concrete_materials", "Concrete"), ("nonlinear_functions", "NonLinearFunction"),
    ("subsoils", "Subsoil"), ("orthotropy_objects", "Orthotropy"), ("selections", "Selection"),
    ("cross_sections", "CrossSection"), ("nodes", "Node"), ("beams", "Beam"), ("cross_links", "CrossLink"),
    ("arbitrary_profiles", "ArbitraryProfile"), ("hinges_on_beam", "HingeOnBeam"),
    ("hinges_on_plane", "HingeOnPlane"), ("sections_on_beam", "SectionOnBeam"),
    ("sections_on_plane", "SectionOnPlane"), ("planes", "Plane"), ("open_slabs", "OpenSlab"),
    ("internal_edges", "InternalEdge"), ("rigid_arms", "RigidArm"), ("point_supports", "PointSupport"),
    ("point_supports_line", "PointSupportLine"), ("line_supports_line", "LineSupportLine"),
    ("line_supports_surface", "LineSupportSurface"), ("surface_supports", "SurfaceSupportSurface"),
    ("load_cases", "LoadCase"), ("load_groups", "LoadGroup"), ("load_combinations", "LoadCombination"),
    ("nonlinear_load_combinations", "NonLinearLoadCombination"), ("result_classes", "ResultClass"),
    ("point_loads_node", "PointLoadNode"), ("point_loads", "PointLoad"), ("point_moments_node", "PointMomentNode"),
    ("line_loads", "LineLoad"), ("line_moments_on_beam", "LineMomentOnBeam"),
    ("line_moments_on_plane", "LineMomentOnPlane"), ("line_force_surface_list", "LineForceSurface"),
    ("surface_loads", "SurfaceLoad"), ("thermal_loads", "ThermalLoad"),
    ("thermal_surface_loads", "ThermalSurfaceLoad"), ("free_surface_loads", "FreeSurfaceLoad"),
    ("free_line_loads", "FreeLineLoad"), ("free_point_loads", "FreePointLoad"),
    ("integration_strips", "IntegrationStrip"), ("averaging_strips", "AveragingStrip")]}
PROPERTIES.update(mesh_setup="MeshSetup", solver_setup="SolverSetup", project_data="ProjectData")


def opt(names, annotation):
    return ", ".join(f"{n}: '{annotation}' = None" for n in names.split())


SIGNATURES = {
    "__init__": ("(self, *, mesh_setup: 'MeshSetup' = None, solver_setup: 'SolverSetup' = None, "
                 "project_data: 'ProjectData' = None) -> 'None'"),
    "create_layer": ("(self, name: 'str' = None, *, comment: 'str' = None, structural_model_only: 'bool' = None, "
                     "current_used_activity: 'bool' = None) -> 'Layer'"),
    "update_concrete_material": (
        "(self, object_id: 'int', name: 'str', part: 'Concrete.ECPart', "
        + opt("thermal_expansion unit_mass wet_density e_modulus poisson g_modulus log_decrement specific_heat "
              "thermal_conductivity", "float") + ", *, fck: 'float' = None) -> 'Concrete'"),
    "create_nonlinear_function": (
        "(self, name: 'str', function_type: 'NonLinearFunction.Type', positive_end: 'NonLinearFunction.Support', "
        "negative_end: 'NonLinearFunction.Support', impulse: 'List[Tuple[float, float]]') -> 'NonLinearFunction'"),
    "create_subsoil": (
        "(self, name: 'str', *, stiffness: 'float', " + opt("c1x c1y", "float") + ", c1z: 'Subsoil.C1z' = None, "
        "nonlinear_function: 'NonLinearFunction' = None, " + opt("c2x c2y", "float") + ", "
        + opt("is_drained water_air_in_clay_subgrade", "bool") + ", "
        + opt("specific_weight fi sigma_oc c cu", "float") + ") -> 'Subsoil'"),
    "create_orthotropy": ("(self, name: 'str', material: 'Material', thickness: 'float', "
                          + opt("D11 D22 D12 D33 D44 D55 d11 d22 d12 d33 kxy kyx", "float") + ") -> 'Orthotropy'"),
    "create_selection": "(self, name: 'str', objects: 'List[StruxObject]') -> 'Selection'",
    "create_arbitrary_profile_span": (
        "(self, length: 'float', type_of_css: 'ArbitraryProfileSpan.TypeOfCss', "
        "cross_section_start: 'CrossSection', cross_section_end: 'CrossSection', "
        "alignment: 'ArbitraryProfileSpan.Alignment') -> 'ArbitraryProfileSpan'"),
    "create_rectangular_cross_section": ("(self, name: 'str', material: 'Material', width: 'float', "
                                         "height: 'float') -> 'RectangularCrossSection'"),
    "create_circular_cross_section": ("(self, name: 'str', material: 'Material', diameter: 'float') "
                                      "-> 'CircularCrossSection'"),
    "create_circular_hollow_cross_section": ("(self, name: 'str', material: 'Material', diameter: 'float', "
                                             "thickness: 'float') -> 'CircularHollowCrossSection'"),
    "create_circular_composed_cross_section": (
        "(self, name: 'str', material: 'Material', material_2: 'Material', diameter: 'float', "
        "thickness: 'float') -> 'CircularComposedCrossSection'"),
    "create_numerical_cross_section": (
        "(self, name: 'str', material: 'Material', *, "
        + opt("A Ay Az AL AD cYUCS cZUCS alpha Iy Iz Wely Welz Wply Wplz Mply_plus Mply_min Mplz_plus Mplz_min "
              "dy dz It Iw beta_y beta_z", "float") + ") -> 'NumericalCrossSection'"),
    "create_library_cross_section": ("(self, section: 'LibraryCrossSection.Section', profile: 'str', "
                                     "material: 'Material', *, name: 'str' = None) -> 'LibraryCrossSection'"),
    "create_general_cross_section_element": (
        "(self, name: 'str', element_type: 'GeneralCrossSectionElement.Type', "
        "points: 'Sequence[Tuple[float, float]]', *, material: 'Material' = None) -> 'GeneralCrossSectionElement'"),
    "create_general_cross_section": ("(self, elements: 'Sequence[GeneralCrossSectionElement]', *, "
                                     "name: 'str' = None) -> 'GeneralCrossSection'"),
    "create_node": "(self, name: 'str', x: 'float', y: 'float', z: 'float') -> 'Node'",
    "create_beam": ("(self, begin_node: 'Node', end_node: 'Node', cross_section: 'CrossSection', *, "
                    "name: 'str' = None, ez: 'float' = None, lcs_rotation: 'float' = None, layer: 'Layer' = None) "
                    "-> 'Beam'"),
    "create_cross_link": "(self, beam_1: 'Beam', beam_2: 'Beam', *, name: 'str' = None) -> 'CrossLink'",
    "create_arbitrary_profile": ("(self, name: 'str', beam: 'Beam', c_def: 'ArbitraryProfile.CDef', "
                                 "cross_section: 'CrossSection', spans: 'List[ArbitraryProfileSpan]') "
                                 "-> 'ArbitraryProfile'"),
    "create_section_on_beam": ("(self, name: 'str', beam: 'Beam', c_def: 'SectionOnBeam.CDef', "
                               "position_x: 'float', origin: 'SectionOnBeam.Origin', repeat: 'int', "
                               "delta_x: 'float') -> 'SectionOnBeam'"),
    "create_section_on_plane": ("(self, point_1: 'Tuple[float, float, float]', "
                                "point_2: 'Tuple[float, float, float]', *, name: 'str', "
                                "draw: 'SectionOnPlane.Draw' = None, "
                                "direction_of_cut: 'Tuple[float, float, float]' = None) -> 'SectionOnPlane'"),
    "create_rigid_arm": ("(self, name: 'str', master_node: 'Node', slave_node: 'Node', hinge_on_master: 'bool', "
                         "hinge_on_slave: 'bool') -> 'RigidArm'"),
    "create_plane": ("(self, corner_nodes: 'List[Node]', thickness: 'float', *, material: 'Material', "
                     "name: 'str' = None, plane_type: 'Plane.Type' = None, layer: 'Layer' = None, "
                     "internal_nodes: 'List[Node]' = None, swap_orientation: 'bool' = None, "
                     "lcs_rotation: 'float' = None, fem_model: 'Plane.FEMModel' = None, "
                     "orthotropy: 'Orthotropy' = None) -> 'Plane'"),
    "create_circular_plane": ("(self, center_node: 'Node', diameter: 'float', thickness: 'float', *, "
                              "material: 'Material', axis: 'Union[Vector, Tuple[float, float, float]]' = None, "
                              "name: 'str' = None, plane_type: 'Plane.Type' = None, layer: 'Layer' = None, "
                              "internal_nodes: 'List[Node]' = None, swap_orientation: 'bool' = None, "
                              "lcs_rotation: 'float' = None, fem_model: 'Plane.FEMModel' = None, "
                              "orthotropy: 'Orthotropy' = None) -> 'Plane'"),
    "create_open_slab": "(self, name: 'str', plane: 'Plane', corner_nodes: 'List[Node]') -> 'OpenSlab'",
    "create_internal_edge": ("(self, plane: 'Plane', node_1: 'Node', node_2: 'Node', *, name: 'str' = None) "
                             "-> 'InternalEdge'"),
    "create_integration_strip": ("(self, plane: 'Plane', point_1: 'Tuple[float, float, float]', "
                                 "point_2: 'Tuple[float, float, float]', width: 'float') -> 'IntegrationStrip'"),
    "create_averaging_strip": ("(self, plane: 'Plane', *, strip_type: 'AveragingStrip.Type', "
                               "point_1: 'Tuple[float, float, float]', width: 'float', length: 'float', "
                               "angle: 'float', direction: 'AveragingStrip.Direction', name: 'str' = None) "
                               "-> 'AveragingStrip'"),
    "generate_xml_input": ("(self, as_file: 'bool' = False) "
                           "-> 'Union[Tuple[BytesIO, BytesIO], Tuple[File, File]]'"),
    "_serialize": "(self) -> 'dict'",
}


def test_class():
    assert Model.__module__ == "ostrel.external.strux.strux" and Model.__qualname__ == "Model"
    assert Model.__bases__ == (object,) and type(Model) is type
    assert "Model()" in Model.__doc__ and "generate_xml_input()" in Model.__doc__


def test_namespace_order():
    declared = [k for k in Model.__dict__ if k not in ("__module__", "__doc__", "__dict__", "__weakref__")]
    assert declared == [m for m in MEMBERS if m in declared]
    assert set(MEMBERS) - set(declared) <= LATER


def test_properties():
    for name, annotation in PROPERTIES.items():
        p = Model.__dict__[name]
        assert type(p) is property and p.fset is None and p.fdel is None and p.__doc__ is None
        assert p.fget.__name__ == name and p.fget.__qualname__ == f"Model.{name}"
        assert p.fget.__annotations__ == {"return": annotation}
        assert str(inspect.signature(p.fget)) == f"(self) -> '{annotation}'"


@pytest.mark.parametrize("name", list(SIGNATURES))
def test_methods(name):
    f = Model.__dict__[name]
    assert str(inspect.signature(f)) == SIGNATURES[name]
    assert f.__qualname__ == f"Model.{name}" and f.__module__ == "ostrel.external.strux.strux"
    parameters = list(inspect.signature(f).parameters)[1:]
    assert list(f.__annotations__) == parameters + ["return"]
    assert all(type(a) is str for a in f.__annotations__.values())
    positional = [p for p in inspect.signature(f).parameters.values() if p.kind == p.POSITIONAL_OR_KEYWORD]
    defaults = tuple(p.default for p in positional if p.default is not p.empty)
    assert f.__defaults__ == (defaults or None)
    keyword = {p.name: p.default for p in inspect.signature(f).parameters.values()
               if p.kind == p.KEYWORD_ONLY and p.default is not p.empty}
    assert f.__kwdefaults__ == (keyword or None)
    if name == "_serialize":
        assert f.__doc__ is None
    else:
        assert f.__doc__.startswith("\n        ") and f.__doc__.endswith("\n        ")


def test_documented_default_names():
    for name, default in [("create_layer", "Layer{i}"), ("create_library_cross_section", "CS{i}"),
                          ("create_general_cross_section", "CS{i}"), ("create_beam", "B{i}"),
                          ("create_cross_link", "CL{i}"), ("create_section_on_plane", "SE{i}"),
                          ("create_plane", "S{i}"), ("create_circular_plane", "S{i}"),
                          ("create_internal_edge", "ES{i}"), ("create_averaging_strip", "RS{i}")]:
        assert f"'{default}'" in getattr(Model, name).__doc__


@pytest.mark.parametrize("call", [
    lambda m: Model(None),
    lambda m: m.create_layer("a", "comment"),
    lambda m: m.create_section_on_plane((0, 0, 0), (1, 1, 1)),
    lambda m: m.create_plane([], 0.1),
    lambda m: m.create_circular_plane(None, 1, 0.1),
    lambda m: m.create_subsoil("S"),
    lambda m: m.create_averaging_strip(None, strip_type=None),
    lambda m: m.create_node("a", 0, 0),
    lambda m: m.create_node("a", 0, 0, 0, 0),
    lambda m: m.create_beam(None, None, None, None),
    lambda m: m.generate_xml_input(True, as_file=True),
    lambda m: m._serialize(1),
])
def test_calls_that_do_not_match_are_refused_before_the_body(call):
    m = Model()
    with pytest.raises(TypeError):
        call(m)
    assert m.nodes == () and m.layers == () and m.planes == ()
