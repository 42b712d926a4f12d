// Factories of the model for hinges and supports: hinges on beams and plane
// edges, supports in nodes, along beams and plane edges, and planes on a subsoil.

#include "model_loads.hpp"

#include <iterator>

namespace ostrel::strux {

namespace {

// ---- behaviour -----------------------------------------------------------------------------------

ref create_hinge_on_beam(const rt::Call& call) {
    // The binding order is the parameter order declared in `hinge_on_beam_factory`: beam and
    // position, then name, six freedoms and six stiffnesses.
    auto [self, beam, position, name, ux, uy, uz, fix, fiy, fiz, s_ux, s_uy, s_uz, s_fix, s_fiy, s_fiz] =
        call.args<16>();
    // Only the beam is checked against the model; the position, freedoms and stiffnesses go to the
    // constructor unchecked.
    require(self, Collection::beams, beam, "Beam not defined in current model");
    // A falsy name gives "H" plus the current count of hinges on beams plus one, so the first
    // hinge is "H1".
    return build<"HingeOnBeam">(call, Collection::hinges_on_beam, name, "H",
                                {beam, position, ux, uy, uz, fix, fiy, fiz, s_ux, s_uy, s_uz, s_fix, s_fiy, s_fiz});
}

ref create_point_support(const rt::Call& call) {
    auto [self, name, node, spring_type, freedom, stiffness, c_sys, default_size, angle] = call.args<9>();
    // Only the node is checked. `freedom` and `stiffness` are six-tuples and are passed on without
    // any length check here.
    require(self, Collection::nodes, node, "Node not defined in current model");
    // `name` is a required positional parameter and the prefix is nullptr, so the name is used as
    // given, with no numbered fallback.
    return build<"PointSupport">(call, Collection::point_supports, name, nullptr,
                                 {node, spring_type, freedom, stiffness, c_sys, default_size, angle});
}

ref create_point_support_on_beam(const rt::Call& call) {
    auto [self, beam, name, x, s_x, y, s_y, z, s_z, rx, s_rx, ry, s_ry, rz, s_rz, default_size, c_sys, c_def,
          position_x, origin, repeat, delta_x] = call.args<22>();
    // Only the beam is checked; the direction settings are passed on as they are.
    require(self, Collection::beams, beam, "Beam not defined in current model");
    // A falsy name gives "Sb" plus the count of point supports on lines plus one.
    return build<"PointSupportLine">(call, Collection::point_supports_line, name, "Sb",
                                     {beam, x, s_x, y, s_y, z, s_z, rx, s_rx, ry, s_ry, rz, s_rz, default_size, c_sys,
                                      c_def, position_x, origin, repeat, delta_x});
}

// Entry i is the message for `functions[i]` in create_line_support_on_beam, so both arrays follow
// the order x, y, z, rx, ry, rz.
constexpr const char* kFunctionMissing[] = {
    "function_x is not defined in current model",  "function_y is not defined in current model",
    "function_z is not defined in current model",  "function_rx is not defined in current model",
    "function_ry is not defined in current model", "function_rz is not defined in current model",
};

ref create_line_support_on_beam(const rt::Call& call) {
    // 27 values: self, beam and name, then the eighteen from `directions(..., true)`, then six
    // trailing settings, in the order `support_params` builds them.
    auto [self, beam, name, x, s_x, f_x, y, s_y, f_y, z, s_z, f_z, rx, s_rx, f_rx, ry, s_ry, f_ry, rz, s_rz, f_rz,
          c_sys, extent, c_def, position_x1, position_x2, origin] = call.args<27>();
    require(self, Collection::beams, beam, "Beam not defined in current model");
    // Each function is checked only when truthy, and the checks stop at the first missing one. For
    // example, a `function_ry` that is not in the model raises "function_ry is not defined in
    // current model" before anything is built.
    PyObject* const functions[] = {f_x, f_y, f_z, f_rx, f_ry, f_rz};
    for (std::size_t i = 0; i < std::size(functions); ++i)
        require_if_given(self, Collection::nonlinear_functions, functions[i], kFunctionMissing[i]);
    // A falsy name gives "Slb" plus the count of line supports on lines plus one.
    return build<"LineSupportLine">(call, Collection::line_supports_line, name, "Slb",
                                    {beam, x, s_x, f_x, y, s_y, f_y, z, s_z, f_z, rx, s_rx, f_rx, ry, s_ry, f_ry, rz,
                                     s_rz, f_rz, c_sys, extent, c_def, position_x1, position_x2, origin});
}

ref create_line_support_on_plane(const rt::Call& call) {
    auto [self, edge, name, x, s_x, y, s_y, z, s_z, rx, s_rx, ry, s_ry, rz, s_rz, c_sys, c_def, position_x1,
          position_x2, origin] = call.args<20>();
    // The edge can be a (plane, number) tuple or an InternalEdge, as `require_edge` accepts.
    require_edge(self, edge);
    // A falsy name gives "Sle" plus the count of line supports on surfaces plus one.
    return build<"LineSupportSurface">(call, Collection::line_supports_surface, name, "Sle",
                                       {edge, x, s_x, y, s_y, z, s_z, rx, s_rx, ry, s_ry, rz, s_rz, c_sys, c_def,
                                        position_x1, position_x2, origin});
}

ref create_surface_support(const rt::Call& call) {
    auto [self, plane, subsoil, name] = call.args<4>();
    // The plane is checked before the subsoil, so its message wins when both are missing.
    require(self, Collection::planes, plane, "Plane not defined in current model");
    require(self, Collection::subsoils, subsoil, "Subsoil not defined in current model");
    // A falsy name gives "SS" plus the count of surface supports plus one.
    return build<"SurfaceSupportSurface">(call, Collection::surface_supports, name, "SS", {plane, subsoil});
}

ref create_hinge_on_plane(const rt::Call& call) {
    auto [self, edge, name, ux, s_ux, uy, s_uy, uz, s_uz, fix, s_fix, c_def, position_x1, position_x2, origin] =
        call.args<15>();
    // The edge rule is the same as for a line support on a plane.
    require_edge(self, edge);
    // A falsy name gives "L" plus the count of hinges on planes plus one.
    return build<"HingeOnPlane">(call, Collection::hinges_on_plane, name, "L",
                                 {edge, ux, s_ux, uy, s_uy, uz, s_uz, fix, s_fix, c_def, position_x1, position_x2,
                                  origin});
}

// ---- declarations --------------------------------------------------------------------------------

// The parameters of the six directions, each a constraint type annotated
// `freedom`, a stiffness and, where `functions` holds, a nonlinear function.
std::vector<rt::Param> directions(const char* freedom, bool functions) {
    // Each row holds the three names for one direction, and the row order fixes the order of the
    // parameters and of the handlers' unpacking.
    static constexpr const char* names[][3] = {
        {"x", "stiffness_x", "function_x"},    {"y", "stiffness_y", "function_y"},
        {"z", "stiffness_z", "function_z"},    {"rx", "stiffness_rx", "function_rx"},
        {"ry", "stiffness_ry", "function_ry"}, {"rz", "stiffness_rz", "function_rz"},
    };
    std::vector<rt::Param> params;
    // Without functions this gives twelve parameters (x, stiffness_x, y, stiffness_y, ...). With
    // functions it gives eighteen (x, stiffness_x, function_x, y, ...). All of them default to
    // None.
    for (const auto& [type, stiffness, function] : names) {
        params.push_back({type, freedom, rt::none});
        params.push_back({stiffness, "float", rt::none});
        if (functions) params.push_back({function, "NonLinearFunction", rt::none});
    }
    return params;
}

// The parameter list of a support factory: `self`, the object it is
// attached to, then keyword-only `name`, the six directions and `after`.
std::vector<rt::Param> support_params(rt::Param attached_to, std::vector<rt::Param> six,
                                      std::initializer_list<rt::Param> after) {
    // "*" comes right after the attached object, so `name` and every later parameter are
    // keyword-only.
    std::vector<rt::Param> params{{"self"}, attached_to, {"*"}, {"name", "str", rt::none}};
    params.insert(params.end(), six.begin(), six.end());
    params.insert(params.end(), after);
    return params;
}

// Shared by the `edge` parameter of create_line_support_on_plane and create_hinge_on_plane, which
// both pass their edge through `require_edge`.
constexpr const char* kEdgeDoc =
    "Tuple of the plane (created by :meth:`create_plane`) and the edge number (1 is the edge between the "
    "first and the second corner node of the plane, and so on), or an internal edge (created by "
    ":meth:`create_internal_edge`)";

}  // namespace

Members hinge_on_beam_factory() {
    // All freedoms default to RIGID except `freedom_fiy`, which defaults to FREE, and every
    // stiffness defaults to the integer 0.
    const auto rigid = rt::expr("HingeOnBeam.Freedom.RIGID");
    Members members;
    // Sixteen parameters, in the order create_hinge_on_beam unpacks them; beam and position are
    // positional, the rest keyword-only.
    members.push_back(rt::Def("create_hinge_on_beam",
                   {{"self"},
                    {"beam", "Beam"},
                    {"position", "HingeOnBeam.Position"},
                    {"*"},
                    {"name", "str", rt::none},
                    {"freedom_ux", "HingeOnBeam.Freedom", rigid},
                    {"freedom_uy", "HingeOnBeam.Freedom", rigid},
                    {"freedom_uz", "HingeOnBeam.Freedom", rigid},
                    {"freedom_fix", "HingeOnBeam.Freedom", rigid},
                    {"freedom_fiy", "HingeOnBeam.Freedom", rt::expr("HingeOnBeam.Freedom.FREE")},
                    {"freedom_fiz", "HingeOnBeam.Freedom", rigid},
                    {"stiffness_ux", "float", rt::integer(0)},
                    {"stiffness_uy", "float", rt::integer(0)},
                    {"stiffness_uz", "float", rt::integer(0)},
                    {"stiffness_fix", "float", rt::integer(0)},
                    {"stiffness_fiy", "float", rt::integer(0)},
                    {"stiffness_fiz", "float", rt::integer(0)}},
                   &create_hinge_on_beam)
        .returns("HingeOnBeam")
        .doc(method_doc("", {
            {"beam", "beam of appliance (created by :meth:`create_beam`)"},
            {"position", "position of appliance"},
            {"name", "name of the hinge (default: 'H{i}')"},
            {"freedom_ux", "freedom in ux"},
            {"freedom_uy", "freedom in uy"},
            {"freedom_uz", "freedom in uz"},
            {"freedom_fix", "freedom in fix"},
            {"freedom_fiy", "freedom in fiy"},
            {"freedom_fiz", "freedom in fiz"},
            {"stiffness_ux", "stiffness in ux [N/m], only used if freedom_ux is flexible"},
            {"stiffness_uy", "stiffness in uy [N/m], only used if freedom_uy is flexible"},
            {"stiffness_uz", "stiffness in uz [N/m], only used if freedom_uz is flexible"},
            {"stiffness_fix", "stiffness in fix [Nm/rad], only used if freedom_fix is flexible"},
            {"stiffness_fiy", "stiffness in fiy [Nm/rad], only used if freedom_fiy is flexible"},
            {"stiffness_fiz", "stiffness in fiz [Nm/rad], only used if freedom_fiz is flexible"},
        })));
    return members;
}

Members support_factories() {
    Members defs;
    // Unlike the other supports, this one takes freedoms and stiffnesses as six-tuples in the
    // order X, Y, Z, Rx, Ry, Rz. `name` is a required positional, `default_size` defaults to 0.2,
    // and only `angle` is keyword-only.
    defs.push_back(
        rt::Def("create_point_support",
                {{"self"},
                 {"name", "str"},
                 {"node", "Node"},
                 {"spring_type", "PointSupport.Type"},
                 {"freedom",
                  "Tuple[PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, PointSupport.Freedom, "
                  "PointSupport.Freedom, PointSupport.Freedom]"},
                 {"stiffness", "Tuple[float, float, float, float, float, float]"},
                 {"c_sys", "PointSupport.CSys"},
                 {"default_size", "float", rt::real(0.2)},
                 {"*"},
                 {"angle", "Tuple[float, float, float]", rt::none}},
                &create_point_support)
            .returns("PointSupport")
            .doc(method_doc("", {
                {"name", "name of the support as shown in Strux"},
                {"node", "node (created by :meth:`create_node`) to which the support is attached"},
                {"spring_type", "spring type"},
                {"freedom", "tuple of constraints of the components in the order X, Y, Z, Rx, Ry, Rz"},
                {"stiffness", "tuple of stiffnesses of the components in the same order [N/m]"},
                {"c_sys", "coordinate system type"},
                {"default_size", "default size [m]"},
                {"angle", "angles (Rx, Ry, Rz) of the support about the global X, Y and Z axes [deg]"},
            })));
    // 22 parameters: self, beam and name, twelve direction parameters, and seven trailing
    // settings, which is the count create_point_support_on_beam unpacks.
    defs.push_back(
        rt::Def("create_point_support_on_beam",
                support_params({"beam", "Beam"}, directions("'PointSupportLine.Freedom'", false),
                               {{"default_size", "float", rt::none},
                                {"c_sys", "'PointSupportLine.CSys'", rt::none},
                                {"c_def", "'PointSupportLine.CDef'", rt::none},
                                {"position_x", "float", rt::none},
                                {"origin", "'PointSupportLine.Origin'", rt::none},
                                {"repeat", "int", rt::none},
                                {"delta_x", "float", rt::none}}),
                &create_point_support_on_beam)
            .returns("PointSupportLine")
            .doc(method_doc("", {
                {"beam", "beam (created by :meth:`create_beam`) to which the support is applied"},
                {"name", "name of the support as shown in Strux (default: 'Sb{i}')"},
                {"x", "constraint type in X-direction"},
                {"stiffness_x", "stiffness in X-direction [N/m], only for constraint type FLEXIBLE"},
                {"y", "constraint type in Y-direction"},
                {"stiffness_y", "stiffness in Y-direction [N/m], only for constraint type FLEXIBLE"},
                {"z", "constraint type in Z-direction"},
                {"stiffness_z", "stiffness in Z-direction [N/m], only for constraint type FLEXIBLE"},
                {"rx", "constraint type in X-rotation"},
                {"stiffness_rx", "stiffness in X-rotation [Nm/rad], only for constraint type FLEXIBLE"},
                {"ry", "constraint type in Y-rotation"},
                {"stiffness_ry", "stiffness in Y-rotation [Nm/rad], only for constraint type FLEXIBLE"},
                {"rz", "constraint type in Z-rotation"},
                {"stiffness_rz", "stiffness in Z-rotation [Nm/rad], only for constraint type FLEXIBLE"},
                {"default_size", "size of the support [m]"},
                {"c_sys", "coordinate system"},
                {"c_def", "coordinate definition"},
                {"position_x", "position of the support (m if c_def is ABSOLUTE, otherwise relative)"},
                {"origin", "reference for position_x"},
                {"repeat", "number of supports, uniformly distributed"},
                {"delta_x", "distance between the supports (m if c_def is ABSOLUTE, otherwise relative), for "
                            "repeat greater than 1"},
            })));
    // 27 parameters: 3 leading, 18 direction parameters with functions, and 6 trailing, matching
    // create_line_support_on_beam.
    defs.push_back(
        rt::Def("create_line_support_on_beam",
                support_params({"beam", "Beam"}, directions("LineSupportLine.Freedom", true),
                               {{"c_sys", "LineSupportLine.CSys", rt::none},
                                {"extent", "LineSupportLine.Extent", rt::none},
                                {"c_def", "LineSupportLine.CDef", rt::none},
                                {"position_x1", "float", rt::none},
                                {"position_x2", "float", rt::none},
                                {"origin", "LineSupportLine.Origin", rt::none}}),
                &create_line_support_on_beam)
            .returns("LineSupportLine")
            .doc(method_doc("", {
                {"beam", "beam (created by :meth:`create_beam`) to which the support is applied"},
                {"name", "name of the support as shown in Strux (default: 'Slb{i}')"},
                {"x", "constraint type in X-direction"},
                {"stiffness_x", "stiffness in X-direction [N/m2], for constraint type FLEXIBLE, "
                                "FLEXIBLE_PRESS_ONLY, FLEXIBLE_TENSION_ONLY or NONLINEAR"},
                {"function_x", "non-linear function in X-direction, for constraint type NONLINEAR"},
                {"y", "constraint type in Y-direction"},
                {"stiffness_y", "stiffness in Y-direction [N/m2], for constraint type FLEXIBLE, "
                                "FLEXIBLE_PRESS_ONLY, FLEXIBLE_TENSION_ONLY or NONLINEAR"},
                {"function_y", "non-linear function in Y-direction, for constraint type NONLINEAR"},
                {"z", "constraint type in Z-direction"},
                {"stiffness_z", "stiffness in Z-direction [N/m2], for constraint type FLEXIBLE, "
                                "FLEXIBLE_PRESS_ONLY, FLEXIBLE_TENSION_ONLY or NONLINEAR"},
                {"function_z", "non-linear function in Z-direction, for constraint type NONLINEAR"},
                {"rx", "constraint type in X-rotation"},
                {"stiffness_rx", "stiffness in X-rotation [Nm/m/rad], for constraint type FLEXIBLE or NONLINEAR"},
                {"function_rx", "non-linear function in X-rotation, for constraint type NONLINEAR"},
                {"ry", "constraint type in Y-rotation"},
                {"stiffness_ry", "stiffness in Y-rotation [Nm/m/rad], for constraint type FLEXIBLE or NONLINEAR"},
                {"function_ry", "non-linear function in Y-rotation, for constraint type NONLINEAR"},
                {"rz", "constraint type in Z-rotation"},
                {"stiffness_rz", "stiffness in Z-rotation [Nm/m/rad], for constraint type FLEXIBLE or NONLINEAR"},
                {"function_rz", "non-linear function in Z-rotation, for constraint type NONLINEAR"},
                {"c_sys", "coordinate system"},
                {"extent", "extension of the support"},
                {"c_def", "coordinate definition"},
                {"position_x1", "start of the support, measured from origin (m if c_def is ABSOLUTE, otherwise "
                                "relative)"},
                {"position_x2", "end of the support, measured from origin (m if c_def is ABSOLUTE, otherwise "
                                "relative)"},
                {"origin", "reference for position_x1 and position_x2"},
            })));
    // 20 parameters: 3 leading, 12 direction parameters and 5 trailing, matching
    // create_line_support_on_plane.
    defs.push_back(
        rt::Def("create_line_support_on_plane",
                support_params({"edge", "Union[Tuple[Plane, int], InternalEdge]"},
                               directions("LineSupportSurface.Freedom", false),
                               {{"c_sys", "LineSupportSurface.CSys", rt::none},
                                {"c_def", "LineSupportSurface.CDef", rt::none},
                                {"position_x1", "float", rt::none},
                                {"position_x2", "float", rt::none},
                                {"origin", "LineSupportSurface.Origin", rt::none}}),
                &create_line_support_on_plane)
            .returns("LineSupportSurface")
            .doc(method_doc("", {
                {"edge", kEdgeDoc},
                {"name", "name of the support as shown in Strux (default: 'Sle{i}')"},
                {"x", "constraint type in X-direction"},
                {"stiffness_x", "stiffness in X-direction [N/m2], only for constraint type FLEXIBLE"},
                {"y", "constraint type in Y-direction"},
                {"stiffness_y", "stiffness in Y-direction [N/m2], only for constraint type FLEXIBLE"},
                {"z", "constraint type in Z-direction"},
                {"stiffness_z", "stiffness in Z-direction [N/m2], only for constraint type FLEXIBLE"},
                {"rx", "constraint type in X-rotation"},
                {"stiffness_rx", "stiffness in X-rotation [Nm/m/rad], only for constraint type FLEXIBLE"},
                {"ry", "constraint type in Y-rotation"},
                {"stiffness_ry", "stiffness in Y-rotation [Nm/m/rad], only for constraint type FLEXIBLE"},
                {"rz", "constraint type in Z-rotation"},
                {"stiffness_rz", "stiffness in Z-rotation [Nm/m/rad], only for constraint type FLEXIBLE"},
                {"c_sys", "coordinate system"},
                {"c_def", "coordinate definition"},
                {"position_x1", "start of the support along the edge, measured from origin (m if c_def is "
                                "ABSOLUTE, otherwise relative)"},
                {"position_x2", "end of the support along the edge, measured from origin (m if c_def is "
                                "ABSOLUTE, otherwise relative)"},
                {"origin", "reference for position_x1 and position_x2"},
            })));
    // `name` is keyword-only and defaults to None, which leads to a generated "SS{n}" name.
    defs.push_back(
        rt::Def("create_surface_support",
                {{"self"}, {"plane", "Plane"}, {"subsoil", "Subsoil"}, {"*"}, {"name", "str", rt::none}},
                &create_surface_support)
            .returns("SurfaceSupportSurface")
            .doc(method_doc("", {
                {"plane", "plane (created by :meth:`create_plane`) to which the support is attached"},
                {"subsoil", "subsoil (created by :meth:`create_subsoil`) that represents the support"},
                {"name", "name of the support as shown in Strux"},
            })));
    // Written out by hand rather than with `support_params`: only four directions, ux, uy, uz and
    // fix, each a freedom followed by its stiffness. This gives the 15 values
    // create_hinge_on_plane unpacks.
    defs.push_back(
        rt::Def("create_hinge_on_plane",
                {{"self"},
                 {"edge", "Union[Tuple[Plane, int], InternalEdge]"},
                 {"*"},
                 {"name", "str", rt::none},
                 {"ux", "HingeOnPlane.Freedom", rt::none},
                 {"stiffness_ux", "float", rt::none},
                 {"uy", "HingeOnPlane.Freedom", rt::none},
                 {"stiffness_uy", "float", rt::none},
                 {"uz", "HingeOnPlane.Freedom", rt::none},
                 {"stiffness_uz", "float", rt::none},
                 {"fix", "HingeOnPlane.Freedom", rt::none},
                 {"stiffness_fix", "float", rt::none},
                 {"c_def", "HingeOnPlane.CDef", rt::none},
                 {"position_x1", "float", rt::none},
                 {"position_x2", "float", rt::none},
                 {"origin", "HingeOnPlane.Origin", rt::none}},
                &create_hinge_on_plane)
            .returns("HingeOnPlane")
            .doc(method_doc("", {
                {"edge", kEdgeDoc},
                {"name", "name of the hinge as shown in Strux (default: 'L{i}')"},
                {"ux", "freedom in ux"},
                {"stiffness_ux", "stiffness in ux [N/m2], only used if ux is flexible"},
                {"uy", "freedom in uy"},
                {"stiffness_uy", "stiffness in uy [N/m2], only used if uy is flexible"},
                {"uz", "freedom in uz"},
                {"stiffness_uz", "stiffness in uz [N/m2], only used if uz is flexible"},
                {"fix", "freedom in fix"},
                {"stiffness_fix", "stiffness in fix [Nm/m/rad], only used if fix is flexible"},
                {"c_def", "coordinate definition"},
                {"position_x1", kEdgePosition1Doc},
                {"position_x2", kEdgePosition2Doc},
                {"origin", "reference for position_x1 and position_x2"},
            })));
    return defs;
}

Members support_and_load_factories() {
    // Support factories come first, then the load-case factories, then the load factories. Each
    // piece is called once and its members are moved out in order.
    Members members = support_factories();
    for (auto piece : {load_case_factories, load_factories})
        for (auto& member : piece()) members.push_back(std::move(member));
    return members;
}

void require_edge(PyObject* model, PyObject* edge) {
    // PyTuple_Check also accepts tuple subclasses. Only item 0 is checked, as a plane of the
    // model, and the edge number is not checked here; an empty tuple raises from the indexing.
    if (PyTuple_Check(edge)) {
        ref plane = rt::check(PyObject_GetItem(edge, rt::new_int(0).get()));
        require(model, Collection::planes, plane.get(), "Plane not defined in current model");
    } else {
        // Anything that is not a tuple must be an internal edge already in the model.
        require(model, Collection::internal_edges, edge, "InternalEdge not defined in current model");
    }
}

}  // namespace ostrel::strux
