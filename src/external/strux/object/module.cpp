// ostrel.external.strux.object: the object model of a Strux structural model.

#include "classes.hpp"

#include "runtime/module.hpp"

namespace ostrel::object {
namespace {

// The order in which the module body creates the classes: every base before
// the classes derived from it.
const rt::Class* const creation_order[] = {
    &strux_object,
    &layer,
    &material,
    &non_linear_function,
    &subsoil,
    &orthotropy,
    &selection,
    &cross_section,
    &rectangular_cross_section,
    &circular_cross_section,
    &circular_hollow_cross_section,
    &composed_cross_section,
    &circular_composed_cross_section,
    &numerical_cross_section,
    &library_cross_section,
    &general_cross_section_element,
    &general_cross_section,
    &node,
    &beam,
    &cross_link,
    &arbitrary_profile_span,
    &arbitrary_profile,
    &hinge_on_beam,
    &hinge_on_plane,
    &plane,
    &line_support,
    &line_support_line,
    &line_support_surface,
    &surface_support_surface,
    &open_slab,
    &internal_edge,
    &point_support,
    &point_support_line,
    &rigid_arm,
    &section_on_beam,
    &load_group,
    &load_case,
    &permanent_load_case,
    &variable_load_case,
    &load_combination,
    &non_linear_load_combination,
    &result_class,
    &integration_strip,
    &averaging_strip,
    &section_on_plane,
    &project_data,
    &mesh_setup,
    &solver_setup,
    &concrete,
    &free_load,
    &free_line_load,
    &free_point_load,
    &free_surface_load,
    &line_load,
    &line_moment_on_beam,
    &line_moment_on_plane,
    &line_force_surface,
    &point_load_node,
    &point_load,
    &point_moment_node,
    &surface_load,
    &thermal_load,
    &thermal_surface_load,
};

// The public names, in their published order.
constexpr const char* public_name_list[] = {
    "ArbitraryProfile", "ArbitraryProfileSpan", "AveragingStrip", "Beam",
    "CircularComposedCrossSection", "CircularCrossSection", "CircularHollowCrossSection", "ComposedCrossSection",
    "Concrete", "CrossLink", "CrossSection", "FreeLineLoad",
    "FreeLoad", "FreePointLoad", "FreeSurfaceLoad", "GeneralCrossSection",
    "GeneralCrossSectionElement", "HingeOnBeam", "HingeOnPlane", "IntegrationStrip",
    "InternalEdge", "Layer", "LibraryCrossSection", "LineForceSurface",
    "LineLoad", "LineMomentOnBeam", "LineMomentOnPlane", "LineSupport",
    "LineSupportLine", "LineSupportSurface", "LoadCase", "LoadCombination",
    "LoadGroup", "Material", "MeshSetup", "Node",
    "NonLinearFunction", "NonLinearLoadCombination", "NumericalCrossSection", "OpenSlab",
    "Orthotropy", "PermanentLoadCase", "Plane", "PointLoad",
    "PointLoadNode", "PointMomentNode", "PointSupport", "PointSupportLine",
    "ProjectData", "RectangularCrossSection", "ResultClass", "RigidArm",
    "StruxObject", "SectionOnBeam", "SectionOnPlane", "Selection",
    "SolverSetup", "Subsoil", "SurfaceLoad", "SurfaceSupportSurface",
    "ThermalLoad", "ThermalSurfaceLoad", "VariableLoadCase",
};

// Builds a new list with one interned string per entry of public_name_list, in that order. A
// failed append stops the loop through rt::check.
ref public_names() {
    ref names = rt::check(PyList_New(0));
    for (const char* n : public_name_list) rt::check(PyList_Append(names.get(), rt::intern(n)));
    return names;
}

// The imports run first, so the typing, enum and abc names that the class bodies and annotations
// refer to already exist in the module namespace. Classes are then defined in creation_order, so
// each base is found before the classes derived from it.
void body(rt::Loader& load) {
    load.import_from("abc", {"ABC", "abstractmethod"});
    load.import_from("enum", {"Enum"});
    load.import_from("typing", {"Dict", "Tuple", "List", "Union", "Any", "Optional", "Sequence"});
    load.set("__all__", public_names());
    for (const rt::Class* cls : creation_order) load.define_class(*cls);
    ref base = load.lookup("StruxObject");
    // The object_id entry is read from StruxObject's own __dict__ rather than through attribute
    // lookup, so the stored descriptor object itself is passed on. A missing entry makes
    // PyObject_GetItem fail.
    ref base_members = rt::getattr(base.get(), id<"__dict__">());
    recognise_object_id_property(rt::check(PyObject_GetItem(base_members.get(), id<"object_id">())).get());
    // doctest reads a module's __test__ dict for extra tests, so an empty dict adds none.
    load.set("__test__", rt::check(PyDict_New()));
}

rt::Module module{"object", "ostrel.external.strux.object", body};

}  // namespace
}  // namespace ostrel::object

// The import system looks for PyInit_ followed by the last part of the module name, so this name
// has to stay in step with "object".
PyMODINIT_FUNC PyInit_object() { return ostrel::object::module.init(); }
