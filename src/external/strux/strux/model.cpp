// The class statement of `Model`, its constructor and its read-only views.

#include "model.hpp"

#include <initializer_list>

namespace ostrel::strux {

namespace {

// ---- constructor -------------------------------------------------------------------------------

// A settings argument when it is true, else a new object of its class made
// without arguments.
ref setting_or_new(const rt::Call& call, PyObject* given, PyObject* cls_name) {
    // This is a truth test, so None and any other false value are replaced. For example,
    // mesh_setup=None stores a new MeshSetup().
    if (rt::truth(given)) return ref::borrow(given);
    // The class is looked up in the module namespace on each call, by the name given.
    ref cls = call.global(cls_name);
    return rt::check(PyObject_CallNoArgs(cls.get()));
}

ref model_init(const rt::Call& call) {
    // The three settings follow the "*" in the signature, so they can only be given by keyword.
    auto [self, mesh_setup, solver_setup, project_data] = call.args<4>();
    // The layers dictionary and then one new empty list per collection are made for each instance,
    // so no two models share a list. The order follows the Collection enumeration.
    ref layers = rt::check(PyDict_New());
    rt::setattr(self, id<"_layers">(), layers.get());
    // collection_count is one more than the last enumerator, so the loop reaches every collection.
    for (std::size_t i = 0; i < collection_count; ++i) {
        ref list = rt::check(PyList_New(0));
        rt::setattr(self, attribute_of(static_cast<Collection>(i)), list.get());
    }
    // Each setting is stored after all collections exist. A given setting is stored as the same
    // object, not a copy.
    rt::setattr(self, id<"_mesh_setup">(), setting_or_new(call, mesh_setup, id<"MeshSetup">()).get());
    rt::setattr(self, id<"_solver_setup">(), setting_or_new(call, solver_setup, id<"SolverSetup">()).get());
    rt::setattr(self, id<"_project_data">(), setting_or_new(call, project_data, id<"ProjectData">()).get());
    return {};
}

// ---- read-only views ---------------------------------------------------------------------------

// A new tuple of the objects of the collection C, in creation order.
template <Collection C>
ref snapshot(const rt::Call& call) {
    // The collection is read from the model at call time and copied into a tuple. Objects added to
    // the model later do not appear in a tuple already returned.
    ref items = collection(call[0], C);
    return rt::check(PySequence_Tuple(items.get()));
}

ref layers_snapshot(const rt::Call& call) {
    ref layers = rt::getattr(call[0], id<"_layers">());
    // The layers view holds the dictionary's values, in insertion order. The keys are not part of
    // it.
    ref values = rt::call_method<"values">(layers.get());
    return rt::check(PySequence_Tuple(values.get()));
}

template <fixed_string A>
ref setting(const rt::Call& call) {
    // The stored settings object itself is returned, so changes made through it reach the model.
    return rt::getattr(call[0], id<A>());
}

rt::Def view(const char* name, rt::Impl impl, const char* annotation) {
    // Every view is a read-only property with no argument besides self.
    return rt::Def(name, {{"self"}}, impl).returns(annotation).property();
}

// The leading newline and the four-space indentation match the other docstrings of the class body.
constexpr const char* model_doc =
    "\n"
    "    This class is used to construct a Strux model, and to generate its input XML file, which in turn\n"
    "    serves as input for :class:`StruxAnalysis`.\n"
    "\n"
    "    Example:\n"
    "\n"
    "    .. code-block:: python\n"
    "\n"
    "        model = Model()\n"
    "\n"
    "        # create nodes\n"
    "        n1 = model.create_node('K:1', 0, 0, 0)\n"
    "        n2 = model.create_node('K:2', 1, 0, 0)\n"
    "\n"
    "        # create a cross section\n"
    "        material = Material(122, 'C30/37')\n"
    "        cs = model.create_circular_cross_section('CS1', material, 0.1)\n"
    "\n"
    "        # create a beam\n"
    "        beam = model.create_beam(n1, n2, cs)\n"
    "\n"
    "        # create a support\n"
    "        freedom = (PointSupport.Freedom.RIGID, PointSupport.Freedom.RIGID, PointSupport.Freedom.RIGID,\n"
    "                   PointSupport.Freedom.RIGID, PointSupport.Freedom.RIGID, PointSupport.Freedom.RIGID)\n"
    "        model.create_point_support('Sn1', n1, PointSupport.Type.STANDARD, freedom, (0, 0, 0, 0, 0, 0),\n"
    "                                   PointSupport.CSys.GLOBAL)\n"
    "\n"
    "        # create a load group and a load case\n"
    "        lg = model.create_load_group('LG1', LoadGroup.LoadOption.VARIABLE, LoadGroup.RelationOption.STANDARD,\n"
    "                                     LoadGroup.LoadTypeOption.CAT_A)\n"
    "        lc = model.create_variable_load_case('LC1', 'My first load case', lg, LoadCase.VariableLoadType.STATIC,\n"
    "                                             LoadCase.Specification.STANDARD, LoadCase.Duration.SHORT)\n"
    "\n"
    "        # create a load combination\n"
    "        load_cases = {\n"
    "            lc: 1\n"
    "        }\n"
    "        model.create_load_combination('C1', LoadCombination.Type.ENVELOPE_ULTIMATE, load_cases)\n"
    "\n"
    "        # generate the input XML file\n"
    "        input_xml, _ = model.generate_xml_input()\n"
    "    ";

}  // namespace

// Not every collection has a view here. general_cross_section_elements and arbitrary_profile_spans
// have none.
Members constructor_and_properties() {
    return {
        rt::Def("__init__",
                {{"self"},
                 {"*"},
                 {"mesh_setup", "MeshSetup", rt::none},
                 {"solver_setup", "SolverSetup", rt::none},
                 {"project_data", "ProjectData", rt::none}},
                &model_init)
            .returns("None")
            .doc(method_doc("", {{"mesh_setup", "mesh settings (optional)"},
                                 {"solver_setup", "solver settings (optional)"},
                                 {"project_data", "project settings (optional)"}})),
        view("layers", &layers_snapshot, "Tuple[Layer, ...]"),
        view("concrete_materials", &snapshot<Collection::concrete_materials>, "Tuple[Concrete, ...]"),
        view("nonlinear_functions", &snapshot<Collection::nonlinear_functions>, "Tuple[NonLinearFunction, ...]"),
        view("subsoils", &snapshot<Collection::subsoils>, "Tuple[Subsoil, ...]"),
        view("orthotropy_objects", &snapshot<Collection::orthotropy_objects>, "Tuple[Orthotropy, ...]"),
        view("selections", &snapshot<Collection::selections>, "Tuple[Selection, ...]"),
        view("cross_sections", &snapshot<Collection::cross_sections>, "Tuple[CrossSection, ...]"),
        view("nodes", &snapshot<Collection::nodes>, "Tuple[Node, ...]"),
        view("beams", &snapshot<Collection::beams>, "Tuple[Beam, ...]"),
        view("cross_links", &snapshot<Collection::cross_links>, "Tuple[CrossLink, ...]"),
        view("arbitrary_profiles", &snapshot<Collection::arbitrary_profiles>, "Tuple[ArbitraryProfile, ...]"),
        view("hinges_on_beam", &snapshot<Collection::hinges_on_beam>, "Tuple[HingeOnBeam, ...]"),
        view("hinges_on_plane", &snapshot<Collection::hinges_on_plane>, "Tuple[HingeOnPlane, ...]"),
        view("sections_on_beam", &snapshot<Collection::sections_on_beam>, "Tuple[SectionOnBeam, ...]"),
        view("sections_on_plane", &snapshot<Collection::sections_on_plane>, "Tuple[SectionOnPlane, ...]"),
        view("planes", &snapshot<Collection::planes>, "Tuple[Plane, ...]"),
        view("open_slabs", &snapshot<Collection::open_slabs>, "Tuple[OpenSlab, ...]"),
        view("internal_edges", &snapshot<Collection::internal_edges>, "Tuple[InternalEdge, ...]"),
        view("rigid_arms", &snapshot<Collection::rigid_arms>, "Tuple[RigidArm, ...]"),
        view("point_supports", &snapshot<Collection::point_supports>, "Tuple[PointSupport, ...]"),
        view("point_supports_line", &snapshot<Collection::point_supports_line>, "Tuple[PointSupportLine, ...]"),
        view("line_supports_line", &snapshot<Collection::line_supports_line>, "Tuple[LineSupportLine, ...]"),
        view("line_supports_surface", &snapshot<Collection::line_supports_surface>,
             "Tuple[LineSupportSurface, ...]"),
        view("surface_supports", &snapshot<Collection::surface_supports>, "Tuple[SurfaceSupportSurface, ...]"),
        view("load_cases", &snapshot<Collection::load_cases>, "Tuple[LoadCase, ...]"),
        view("load_groups", &snapshot<Collection::load_groups>, "Tuple[LoadGroup, ...]"),
        view("load_combinations", &snapshot<Collection::load_combinations>, "Tuple[LoadCombination, ...]"),
        view("nonlinear_load_combinations", &snapshot<Collection::nonlinear_load_combinations>,
             "Tuple[NonLinearLoadCombination, ...]"),
        view("result_classes", &snapshot<Collection::result_classes>, "Tuple[ResultClass, ...]"),
        view("point_loads_node", &snapshot<Collection::point_loads_node>, "Tuple[PointLoadNode, ...]"),
        view("point_loads", &snapshot<Collection::point_loads>, "Tuple[PointLoad, ...]"),
        view("point_moments_node", &snapshot<Collection::point_moments_node>, "Tuple[PointMomentNode, ...]"),
        view("line_loads", &snapshot<Collection::line_loads>, "Tuple[LineLoad, ...]"),
        view("line_moments_on_beam", &snapshot<Collection::line_moments_on_beam>, "Tuple[LineMomentOnBeam, ...]"),
        view("line_moments_on_plane", &snapshot<Collection::line_moments_on_plane>,
             "Tuple[LineMomentOnPlane, ...]"),
        view("line_force_surface_list", &snapshot<Collection::line_force_surface_list>,
             "Tuple[LineForceSurface, ...]"),
        view("surface_loads", &snapshot<Collection::surface_loads>, "Tuple[SurfaceLoad, ...]"),
        view("thermal_loads", &snapshot<Collection::thermal_loads>, "Tuple[ThermalLoad, ...]"),
        view("thermal_surface_loads", &snapshot<Collection::thermal_surface_loads>,
             "Tuple[ThermalSurfaceLoad, ...]"),
        view("free_surface_loads", &snapshot<Collection::free_surface_loads>, "Tuple[FreeSurfaceLoad, ...]"),
        view("free_line_loads", &snapshot<Collection::free_line_loads>, "Tuple[FreeLineLoad, ...]"),
        view("free_point_loads", &snapshot<Collection::free_point_loads>, "Tuple[FreePointLoad, ...]"),
        view("integration_strips", &snapshot<Collection::integration_strips>, "Tuple[IntegrationStrip, ...]"),
        view("averaging_strips", &snapshot<Collection::averaging_strips>, "Tuple[AveragingStrip, ...]"),
        view("mesh_setup", &setting<"_mesh_setup">, "MeshSetup"),
        view("solver_setup", &setting<"_solver_setup">, "SolverSetup"),
        view("project_data", &setting<"_project_data">, "ProjectData"),
    };
}

namespace {

// Each piece function is called once, while this file's static data is initialised. Their members
// are moved out in this fixed order, which is the order of the class namespace.
Members model_body() {
    Members body;
    for (Members piece : {constructor_and_properties(), definition_factories(), cross_section_factories(),
                          frame_factories(), hinge_on_beam_factory(), section_and_arm_factories(),
                          plane_factories(), support_and_load_factories(), document_methods()})
        for (rt::Member& member : piece) body.push_back(std::move(member));
    return body;
}

}  // namespace

// The body is assembled during static initialisation, through model_body.
const rt::Class model{
    .name = "Model",
    .doc = model_doc,
    .body = model_body(),
};

}  // namespace ostrel::strux
