// Factories of the model for loads: point forces and moments in nodes, loads
// on beams and plane edges, surface and thermal loads, and free loads.

#include "model_loads.hpp"

namespace ostrel::strux {

namespace {

// Messages handed to the checks below, one for each kind of model object a load may refer to.
// Every factory in this file checks its load case, and the three free loads check no node, beam or
// edge.
constexpr const char* kLoadCaseMissing = "Load case not defined in current model";
constexpr const char* kNodeMissing = "Node not defined in current model";
constexpr const char* kBeamMissing = "Beam not defined in current model";
// Planes are checked for surface and thermal surface loads and for the selection of a free surface
// load. Plane edges go through require_edge and need no message here.
constexpr const char* kPlaneMissing = "Plane not defined in current model";

// ---- behaviour -----------------------------------------------------------------------------------

ref create_point_load_node(const rt::Call& call) {
    // The binding follows the order declared in load_factories. node, load_case and load are
    // positional; name, direction, c_sys and angle are keyword-only with None defaults.
    auto [self, node, load_case, load, name, direction, c_sys, angle] = call.args<8>();
    // The load case is checked before the node here, the reverse of create_point_moment_node.
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    require(self, Collection::nodes, node, kNodeMissing);
    // name goes to build on its own, with the prefix "F" that matches the documented default
    // 'F{i}'. The value list keeps the remaining arguments in declared order, name dropped from
    // between load and direction.
    return build<"PointLoadNode">(call, Collection::point_loads_node, name, "F",
                                  {node, load_case, load, direction, c_sys, angle});
}

ref create_point_load(const rt::Call& call) {
    // There are fifteen bindings for fifteen declared parameters, since the "*" entry before angle
    // is not counted. Every parameter after load_value defaults to None.
    auto [self, name, load_case, beam, direction, load_type, load_value, c_sys, c_def, position_x, origin, repeat, ey,
          ez, angle] = call.args<15>();
    // The load case is checked first, then the beam, the same order as every beam load in this
    // file.
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // The beam must already be in the model's beams collection, so beams are made before the loads
    // placed on them.
    require(self, Collection::beams, beam, kBeamMissing);
    // nullptr stands where other factories pass a prefix, because name is a required parameter
    // here. The name given to build corresponds to angle, which is the last entry of the value
    // list and the only keyword-only parameter.
    return build<"PointLoad">(call, Collection::point_loads, name, nullptr,
                              {load_case, beam, direction, load_type, load_value, c_sys, c_def, position_x, origin,
                               repeat, ey, ez, angle},
                              rt::names<"angle">());
}

ref create_point_moment_node(const rt::Call& call) {
    // Unlike create_point_load_node, direction comes before name and is required, and c_sys
    // defaults to PointMomentNode.CSys.GLOBAL instead of None.
    auto [self, node, load_case, load, direction, name, c_sys] = call.args<7>();
    // The node is checked before the load case here, the reverse of create_point_load_node.
    require(self, Collection::nodes, node, kNodeMissing);
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // The prefix "M" matches the documented default name 'M{i}'. The value list is the declared
    // order with name taken out, and c_sys is passed even when it keeps its default.
    return build<"PointMomentNode">(call, Collection::point_moments_node, name, "M",
                                    {node, load_case, load, direction, c_sys});
}

ref create_line_load(const rt::Call& call) {
    // All sixteen parameters are required and positional, in this order. c_def comes before c_sys
    // in the declaration, and the return below swaps them back.
    auto [self, name, load_case, beam, load_type, distribution, load_start, load_end, direction, position_start,
          position_end, c_def, c_sys, origin, ey, ez] = call.args<16>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    require(self, Collection::beams, beam, kBeamMissing);
    // The class takes the coordinate system right after the direction.
    return build<"LineLoad">(call, Collection::line_loads, name, nullptr,
                             {load_case, beam, load_type, distribution, load_start, load_end, direction, c_sys,
                              position_start, position_end, c_def, origin, ey, ez});
}

ref create_line_moment_on_beam(const rt::Call& call) {
    // beam and load_case lead and m1 is required. Everything from m2 on defaults to None, and
    // everything after m2 is keyword-only.
    auto [self, beam, load_case, m1, m2, name, direction, c_def, position_x1, position_x2, origin] = call.args<11>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    require(self, Collection::beams, beam, kBeamMissing);
    // m2 is passed on even when it is None, which the documentation reads as a uniform moment of
    // magnitude m1. The prefix "LM" matches the documented default 'LM{i}'.
    return build<"LineMomentOnBeam">(call, Collection::line_moments_on_beam, name, "LM",
                                     {beam, load_case, m1, m2, direction, c_def, position_x1, position_x2, origin});
}

ref create_line_moment_on_plane(const rt::Call& call) {
    // load_case comes after m2 here. Declared after "*" with no default, it must be given by
    // keyword.
    auto [self, edge, m1, m2, load_case, name, direction, c_def, position_x1, position_x2, origin] = call.args<11>();
    // Only the load case is looked up in a collection. The edge gets its own check next.
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // edge, declared as a (Plane, int) pair or an InternalEdge, goes through require_edge rather
    // than a collection lookup.
    require_edge(self, edge);
    // The value list moves load_case up to second place, after the edge, so the class sees the
    // same layout as LineMomentOnBeam even though the signature puts m1 and m2 first. The prefix
    // "LMS" matches the documented default 'LMS{i}'.
    return build<"LineMomentOnPlane">(call, Collection::line_moments_on_plane, name, "LMS",
                                      {edge, load_case, m1, m2, direction, c_def, position_x1, position_x2, origin});
}

ref create_line_load_on_plane(const rt::Call& call) {
    // The layout is the same as the line moment on a plane, with direction before name and with
    // location and c_sys added. load_case is again keyword-only without a default.
    auto [self, edge, p1, p2, load_case, direction, name, location, c_sys, c_def, position_x1, position_x2, origin] =
        call.args<13>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    require_edge(self, edge);
    // The class and the collection are named differently from the factory: LineForceSurface in
    // line_force_surface_list. load_case is again moved up after the edge, and name is dropped
    // from between direction and location. The prefix "LFS" matches the documented default
    // 'LFS{i}'.
    return build<"LineForceSurface">(
        call, Collection::line_force_surface_list, name, "LFS",
        {edge, load_case, p1, p2, direction, location, c_sys, c_def, position_x1, position_x2, origin});
}

ref create_surface_load(const rt::Call& call) {
    // All nine parameters are required and positional.
    auto [self, name, load_case, plane, direction, load_type, load_value, c_sys, location] = call.args<9>();
    // The load case is checked first, then the plane, as in create_thermal_surface_load.
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // The plane must already be held by the model's planes collection.
    require(self, Collection::planes, plane, kPlaneMissing);
    // The value list is the declared order without self and name.
    return build<"SurfaceLoad">(call, Collection::surface_loads, name, nullptr,
                                {load_case, plane, direction, load_type, load_value, c_sys, location});
}

ref create_thermal_load(const rt::Call& call) {
    // All fourteen parameters are required and positional. All five temperature differences are
    // taken and passed on as given, whichever distribution is chosen.
    auto [self, name, load_case, beam, distribution, delta, left_delta, right_delta, top_delta, bottom_delta,
          position_start, position_end, c_def, origin] = call.args<14>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // A thermal load on a beam checks beams, where create_thermal_surface_load checks planes.
    require(self, Collection::beams, beam, kBeamMissing);
    return build<"ThermalLoad">(call, Collection::thermal_loads, name, nullptr,
                                {load_case, beam, distribution, delta, left_delta, right_delta, top_delta,
                                 bottom_delta, position_start, position_end, c_def, origin});
}

ref create_thermal_surface_load(const rt::Call& call) {
    // delta, top_delta and bottom_delta default to None, unlike the beam version, where every
    // temperature difference is required.
    auto [self, name, load_case, plane, delta, top_delta, bottom_delta] = call.args<7>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // The plane is checked against planes, as for create_surface_load.
    require(self, Collection::planes, plane, kPlaneMissing);
    return build<"ThermalSurfaceLoad">(call, Collection::thermal_surface_loads, name, nullptr,
                                       {load_case, plane, delta, top_delta, bottom_delta});
}

ref create_free_surface_load(const rt::Call& call) {
    // q2, q3 and points default to None. distribution and selection are keyword-only with None
    // defaults.
    auto [self, name, load_case, direction, q1, q2, q3, points, distribution, selection] = call.args<10>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // selection is checked only when it tests true, so None or an empty list skips the check and
    // is passed on unchanged. create_result_class instead swaps such a value for a new list.
    if (rt::truth(selection))
        require_each(self, Collection::planes, selection, "One or more planes are not defined in current model");
    // The names given to build correspond to distribution and selection, the last two entries of
    // the value list, in that order.
    return build<"FreeSurfaceLoad">(call, Collection::free_surface_loads, name, nullptr,
                                    {load_case, direction, q1, q2, q3, points, distribution, selection},
                                    rt::names<"distribution", "selection">());
}

ref create_free_line_load(const rt::Call& call) {
    // Free loads refer to no node, beam or plane, so only the load case is checked. point_1 and
    // point_2 are XY pairs, as declared.
    auto [self, name, load_case, point_1, point_2, direction, magnitude_1, magnitude_2] = call.args<8>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    return build<"FreeLineLoad">(call, Collection::free_line_loads, name, nullptr,
                                 {load_case, point_1, point_2, direction, magnitude_1, magnitude_2});
}

ref create_free_point_load(const rt::Call& call) {
    // As with the free line load, only the load case is checked. position is a single XY pair.
    auto [self, name, load_case, direction, magnitude, position] = call.args<6>();
    require(self, Collection::load_cases, load_case, kLoadCaseMissing);
    // The four remaining arguments are required and passed on in declared order.
    return build<"FreePointLoad">(call, Collection::free_point_loads, name, nullptr,
                                  {load_case, direction, magnitude, position});
}

// ---- declarations --------------------------------------------------------------------------------

constexpr const char* kEdgeDoc = "edge as for :meth:`create_line_support_on_plane`";
// Shared text for the load_case parameter of the factories that place a load in a case.
constexpr const char* kLoadCaseDoc = "previously created load case in which the load is placed";

}  // namespace

// Collects the load factory definitions in declaration order. Each Def pairs the parameter list
// that its create_ function reads by position through call.args with a return type and
// documentation, so both must change together.
Members load_factories() {
    Members defs;
    // The "*" entry makes name, direction, c_sys and angle keyword-only. It is not counted by
    // call.args<8>().
    defs.push_back(rt::Def("create_point_load_node",
                           {{"self"},
                            {"node", "Node"},
                            {"load_case", "LoadCase"},
                            {"load", "float"},
                            {"*"},
                            {"name", "str", rt::none},
                            {"direction", "PointLoadNode.Direction", rt::none},
                            {"c_sys", "PointLoadNode.CSys", rt::none},
                            {"angle", "Tuple[float, float, float]", rt::none}},
                           &create_point_load_node)
                       .returns("PointLoadNode")
                       .doc(method_doc("", {
                           {"node", "node (created by :meth:`create_node`) on which the load acts"},
                           {"load_case", kLoadCaseDoc},
                           {"load", "magnitude of the load [N]"},
                           {"name", "name of the load as shown in Strux (default: 'F{i}')"},
                           {"direction", "direction of the load"},
                           {"c_sys", "coordinate system"},
                           {"angle", "angles (Rx, Ry, Rz) of the load about the global X, Y and Z axes [deg]"},
                       })));
    // Every parameter from c_sys on is optional, and only angle is keyword-only. A summary line is
    // given here, where several factories pass an empty one to method_doc.
    defs.push_back(rt::Def("create_point_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"beam", "Beam"},
                            {"direction", "PointLoad.Direction"},
                            {"load_type", "PointLoad.Type"},
                            {"load_value", "float"},
                            {"c_sys", "PointLoad.CSys", rt::none},
                            {"c_def", "PointLoad.CDef", rt::none},
                            {"position_x", "float", rt::none},
                            {"origin", "PointLoad.Origin", rt::none},
                            {"repeat", "int", rt::none},
                            {"ey", "float", rt::none},
                            {"ez", "float", rt::none},
                            {"*"},
                            {"angle", "Tuple[float, float, float]", rt::none}},
                           &create_point_load)
                       .returns("PointLoad")
                       .doc(method_doc("Create a point load on a beam.",
                                        {
                                            {"name", "name of the load as shown in Strux"},
                                            {"load_case", kLoadCaseDoc},
                                            {"beam", "beam (created by :meth:`create_beam`) on which the load acts"},
                                            {"direction", "direction of the load"},
                                            {"load_type", "type of the load"},
                                            {"load_value", "magnitude of the load [N]"},
                                            {"c_sys", "coordinate system type"},
                                            {"c_def", "coordinate definition type"},
                                            {"position_x", "position of the load"},
                                            {"origin", "origin type"},
                                            {"repeat", "number of loads on the beam, uniformly distributed"},
                                            {"ey", "eccentricity in y with respect to the centre line of the beam [m]"},
                                            {"ez", "eccentricity in z with respect to the centre line of the beam [m]"},
                                            {"angle", "angles (Rx, Ry, Rz) of the load about the X, Y and Z axes "
                                                      "[deg]"},
                                        })));
    // c_sys defaults to an expression, PointMomentNode.CSys.GLOBAL, rather than None, and no
    // parameter is keyword-only.
    defs.push_back(rt::Def("create_point_moment_node",
                           {{"self"},
                            {"node", "Node"},
                            {"load_case", "LoadCase"},
                            {"load", "float"},
                            {"direction", "PointMomentNode.Direction"},
                            {"name", "str", rt::none},
                            {"c_sys", "PointMomentNode.CSys", rt::expr("PointMomentNode.CSys.GLOBAL")}},
                           &create_point_moment_node)
                       .returns("PointMomentNode")
                       .doc(method_doc("Create a point moment on an existing node.",
                                        {
                                            {"node", "node of appliance (created by :meth:`create_node`)"},
                                            {"load_case", "previously created load case of appliance"},
                                            {"load", "magnitude of the moment [Nm]"},
                                            {"direction", "direction of the load"},
                                            {"name", "name of the load in Strux (default: 'M{i}')"},
                                            {"c_sys", "coordinate system"},
                                        })));
    // No parameter has a default, so all sixteen must be given, in this order when passed by
    // position.
    defs.push_back(rt::Def("create_line_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"beam", "Beam"},
                            {"load_type", "LineLoad.Type"},
                            {"distribution", "LineLoad.Distribution"},
                            {"load_start", "float"},
                            {"load_end", "float"},
                            {"direction", "LineLoad.Direction"},
                            {"position_start", "float"},
                            {"position_end", "float"},
                            {"c_def", "LineLoad.CDef"},
                            {"c_sys", "LineLoad.CSys"},
                            {"origin", "LineLoad.Origin"},
                            {"ey", "float"},
                            {"ez", "float"}},
                           &create_line_load)
                       .returns("LineLoad")
                       .doc(method_doc("Create a line load on a beam.",
                                        {
                                            {"name", "name of the load as shown in Strux"},
                                            {"load_case", kLoadCaseDoc},
                                            {"beam", "beam (created by :meth:`create_beam`) on which the load acts"},
                                            {"load_type", "type of the load"},
                                            {"distribution", "distribution option"},
                                            {"load_start", "magnitude of the load at the start point [N]"},
                                            {"load_end", "magnitude of the load at the end point [N]"},
                                            {"direction", "direction of the load"},
                                            {"position_start", "position of the start point on the beam [m]"},
                                            {"position_end", "position of the end point on the beam [m]"},
                                            {"c_def", "coordinate definition type"},
                                            {"c_sys", "coordinate system type"},
                                            {"origin", "origin type"},
                                            {"ey", "eccentricity in y with respect to the centre line of the beam [m]"},
                                            {"ez", "eccentricity in z with respect to the centre line of the beam [m]"},
                                        })));
    // m2 defaults to None and stays positional. The "*" entry makes name and every later parameter
    // keyword-only.
    defs.push_back(rt::Def("create_line_moment_on_beam",
                           {{"self"},
                            {"beam", "Beam"},
                            {"load_case", "LoadCase"},
                            {"m1", "float"},
                            {"m2", "float", rt::none},
                            {"*"},
                            {"name", "str", rt::none},
                            {"direction", "LineMomentOnBeam.Direction", rt::none},
                            {"c_def", "LineMomentOnBeam.CDef", rt::none},
                            {"position_x1", "float", rt::none},
                            {"position_x2", "float", rt::none},
                            {"origin", "LineMomentOnBeam.Origin", rt::none}},
                           &create_line_moment_on_beam)
                       .returns("LineMomentOnBeam")
                       .doc(method_doc("", {
                           {"beam", "beam (created by :meth:`create_beam`) on which the moment acts"},
                           {"load_case", "previously created load case"},
                           {"m1", "moment on point 1 [Nm/m]"},
                           {"m2", "moment on point 2 [Nm/m], None for a uniform moment of magnitude m1"},
                           {"name", "name of the moment as shown in Strux (default: 'LM{i}')"},
                           {"direction", "direction of the moment"},
                           {"c_def", "coordinate definition"},
                           {"position_x1", "position of p1 along the beam, measured from origin (m if c_def is "
                                           "ABSOLUTE, otherwise relative)"},
                           {"position_x2", "position of p2 along the beam, measured from origin (m if c_def is "
                                           "ABSOLUTE, otherwise relative)"},
                           {"origin", "reference for position_x1 and position_x2"},
                       })));
    // load_case follows the "*" entry without a default, which makes it a required keyword
    // argument, unlike create_line_moment_on_beam, where it is positional.
    defs.push_back(rt::Def("create_line_moment_on_plane",
                           {{"self"},
                            {"edge", "Union[Tuple[Plane, int], InternalEdge]"},
                            {"m1", "float"},
                            {"m2", "float", rt::none},
                            {"*"},
                            {"load_case", "LoadCase"},
                            {"name", "str", rt::none},
                            {"direction", "LineMomentOnPlane.Direction", rt::none},
                            {"c_def", "LineMomentOnPlane.CDef", rt::none},
                            {"position_x1", "float", rt::none},
                            {"position_x2", "float", rt::none},
                            {"origin", "LineMomentOnPlane.Origin", rt::none}},
                           &create_line_moment_on_plane)
                       .returns("LineMomentOnPlane")
                       .doc(method_doc("Create a line moment on a plane edge.",
                                        {
                                            {"edge", kEdgeDoc},
                                            {"m1", "moment on point 1 [Nm/m]"},
                                            {"m2", "moment on point 2 [Nm/m], None for a uniform moment of "
                                                   "magnitude m1"},
                                            {"load_case", "previously created load case"},
                                            {"name", "name of the moment as shown in Strux (default: 'LMS{i}')"},
                                            {"direction", "direction of the moment"},
                                            {"c_def", "coordinate definition"},
                                            {"position_x1", kEdgePosition1Doc},
                                            {"position_x2", kEdgePosition2Doc},
                                            {"origin", "reference for position_x1 and position_x2"},
                                        })));
    // This is declared like create_line_moment_on_plane, with load_case again a required keyword
    // argument and p1 and p2 in place of m1 and m2.
    defs.push_back(rt::Def("create_line_load_on_plane",
                           {{"self"},
                            {"edge", "Union[Tuple[Plane, int], InternalEdge]"},
                            {"p1", "float"},
                            {"p2", "float", rt::none},
                            {"*"},
                            {"load_case", "LoadCase"},
                            {"direction", "LineForceSurface.Direction", rt::none},
                            {"name", "str", rt::none},
                            {"location", "LineForceSurface.Location", rt::none},
                            {"c_sys", "LineForceSurface.CSys", rt::none},
                            {"c_def", "LineForceSurface.CDef", rt::none},
                            {"position_x1", "float", rt::none},
                            {"position_x2", "float", rt::none},
                            {"origin", "LineForceSurface.Origin", rt::none}},
                           &create_line_load_on_plane)
                       .returns("LineForceSurface")
                       .doc(method_doc("Create a line load on a plane edge.",
                                        {
                                            {"edge", kEdgeDoc},
                                            {"p1", "load on point 1 [N/m]"},
                                            {"p2", "load on point 2 [N/m], None for a uniform load of magnitude p1"},
                                            {"load_case", "previously created load case"},
                                            {"direction", "direction of the load"},
                                            {"name", "name of the load as shown in Strux (default: 'LFS{i}')"},
                                            {"location", "location type"},
                                            {"c_sys", "coordinate system"},
                                            {"c_def", "coordinate definition"},
                                            {"position_x1", kEdgePosition1Doc},
                                            {"position_x2", kEdgePosition2Doc},
                                            {"origin", "reference for position_x1 and position_x2"},
                                        })));
    // All eight parameters after self are required.
    defs.push_back(rt::Def("create_surface_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"plane", "Plane"},
                            {"direction", "SurfaceLoad.Direction"},
                            {"load_type", "SurfaceLoad.Type"},
                            {"load_value", "float"},
                            {"c_sys", "SurfaceLoad.CSys"},
                            {"location", "SurfaceLoad.Location"}},
                           &create_surface_load)
                       .returns("SurfaceLoad")
                       .doc(method_doc("Create a surface load on a plane.",
                                        {
                                            {"name", "name of the load as shown in Strux"},
                                            {"load_case", kLoadCaseDoc},
                                            {"plane", "plane (created by :meth:`create_plane`) on which the load acts"},
                                            {"direction", "direction of the load"},
                                            {"load_type", "type of the load"},
                                            {"load_value", "magnitude of the load [N]"},
                                            {"c_sys", "coordinate system type"},
                                            {"location", "location option"},
                                        })));
    // There are fourteen parameters including self, all required, matching call.args<14>() in
    // create_thermal_load.
    defs.push_back(rt::Def("create_thermal_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"beam", "Beam"},
                            {"distribution", "ThermalLoad.Distribution"},
                            {"delta", "float"},
                            {"left_delta", "float"},
                            {"right_delta", "float"},
                            {"top_delta", "float"},
                            {"bottom_delta", "float"},
                            {"position_start", "float"},
                            {"position_end", "float"},
                            {"c_def", "ThermalLoad.CDef"},
                            {"origin", "ThermalLoad.Origin"}},
                           &create_thermal_load)
                       .returns("ThermalLoad")
                       .doc(method_doc("Create a temperature load on a beam.",
                                        {
                                            {"name", "name of the load as shown in Strux"},
                                            {"load_case", "previously created load case"},
                                            {"beam", "beam (created by :meth:`create_beam`) on which the load acts"},
                                            {"distribution", "distribution option"},
                                            {"delta", "temperature difference, for distribution CONSTANT"},
                                            {"left_delta", "temperature difference in the +Y direction"},
                                            {"right_delta", "temperature difference in the -Y direction"},
                                            {"top_delta", "temperature difference in the +Z direction"},
                                            {"bottom_delta", "temperature difference in the -Z direction"},
                                            {"position_start", "position of the start point on the beam [m]"},
                                            {"position_end", "position of the end point on the beam [m]"},
                                            {"c_def", "coordinate definition type"},
                                            {"origin", "origin type"},
                                        })));
    // The three temperature differences default to None here, so any of them may be left out.
    defs.push_back(rt::Def("create_thermal_surface_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"plane", "Plane"},
                            {"delta", "float", rt::none},
                            {"top_delta", "float", rt::none},
                            {"bottom_delta", "float", rt::none}},
                           &create_thermal_surface_load)
                       .returns("ThermalSurfaceLoad")
                       .doc(method_doc("Create a temperature load on a plane.",
                                        {
                                            {"name", "name of the load as shown in Strux"},
                                            {"load_case", "previously created load case"},
                                            {"plane", "plane (created by :meth:`create_plane`) on which the load acts"},
                                            {"delta", "temperature difference, for a constant distribution"},
                                            {"top_delta", "temperature difference in the +Z direction"},
                                            {"bottom_delta", "temperature difference in the -Z direction"},
                                        })));
    // The ten entries besides "*" match call.args<10>(). distribution and selection sit after "*"
    // and so are keyword-only.
    defs.push_back(rt::Def("create_free_surface_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"direction", "FreeSurfaceLoad.Direction"},
                            {"q1", "float"},
                            {"q2", "float", rt::none},
                            {"q3", "float", rt::none},
                            {"points", "List[Tuple[float, float]]", rt::none},
                            {"*"},
                            {"distribution", "FreeSurfaceLoad.Distribution", rt::none},
                            {"selection", "List[Plane]", rt::none}},
                           &create_free_surface_load)
                       .returns("FreeSurfaceLoad")
                       .doc(method_doc(
                           "Create a free surface load. It can only be defined in the XY plane.",
                           {
                               {"name", "name of the load as shown in Strux"},
                               {"load_case", "previously created load case"},
                               {"direction", "direction of the load"},
                               {"q1", "magnitude of the load in the first point [N]"},
                               {"q2", "magnitude of the load in the second point [N], for distribution DIR_X, DIR_Y "
                                      "or POINTS only"},
                               {"q3", "magnitude of the load in the third point [N], for distribution POINTS only"},
                               {"points", "list of at least three XY coordinates: for DIR_X and DIR_Y, q1 and q2 "
                                          "apply to the first and the second point; for POINTS, q1, q2 and q3 apply "
                                          "to the first three points"},
                               {"distribution", "distribution of the load"},
                               {"selection", "one or more planes (created by :meth:`create_plane`) on which the load "
                                             "is generated"},
                           })));
    // There are eight required parameters. The points are declared as XY tuples only.
    defs.push_back(rt::Def("create_free_line_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"point_1", "Tuple[float, float]"},
                            {"point_2", "Tuple[float, float]"},
                            {"direction", "FreeLineLoad.Direction"},
                            {"magnitude_1", "float"},
                            {"magnitude_2", "float"}},
                           &create_free_line_load)
                       .returns("FreeLineLoad")
                       .doc(method_doc("", {
                           {"name", "name of the load as shown in Strux"},
                           {"load_case", "previously created load case"},
                           {"point_1", "XY coordinates of the first point"},
                           {"point_2", "XY coordinates of the second point"},
                           {"direction", "direction option"},
                           {"magnitude_1", "magnitude of the load in point_1 [N]"},
                           {"magnitude_2", "magnitude of the load in point_2 [N]"},
                       })));
    // There are six required parameters, and position is a single XY pair.
    defs.push_back(rt::Def("create_free_point_load",
                           {{"self"},
                            {"name", "str"},
                            {"load_case", "LoadCase"},
                            {"direction", "FreePointLoad.Direction"},
                            {"magnitude", "float"},
                            {"position", "Tuple[float, float]"}},
                           &create_free_point_load)
                       .returns("FreePointLoad")
                       .doc(method_doc("", {
                           {"name", "name of the load as shown in Strux"},
                           {"load_case", "previously created load case"},
                           {"direction", "direction option"},
                           {"magnitude", "magnitude of the load [N]"},
                           {"position", "XY coordinates of the load"},
                       })));
    return defs;
}

}  // namespace ostrel::strux
