// Factories of the frame: nodes, beams, cross links, arbitrary profiles,
// sections on beams and planes, and rigid arms.

#include "model.hpp"

namespace ostrel::strux {

namespace {

// A node refers to no other model object, so nothing is checked before building. Its name has no
// default in the signature, so no default-name prefix is passed (nullptr). x, y and z become the
// node's fields in that order.
ref create_node(const rt::Call& call) {
    // The structured binding must list the arguments in the same order as the parameter list in
    // frame_factories, with self first. The name goes to build on its own rather than into the
    // field list.
    auto [self, name, x, y, z] = call.args<5>();
    return build<"Node">(call, Collection::nodes, name, nullptr, {x, y, z});
}

ref create_beam(const rt::Call& call) {
    // args<8> counts self plus the seven named parameters. The {"*"} marker in the Def is not a
    // parameter, so it is not counted.
    auto [self, begin_node, end_node, cross_section, name, ez, lcs_rotation, layer] = call.args<8>();
    // Each reference is checked against its own collection of the model held by self, with its own
    // message. The objects checked here are the same ones passed into the field list below.
    require(self, Collection::nodes, begin_node, "Begin node not defined in current model");
    require(self, Collection::nodes, end_node, "End node not defined in current model");
    require(self, Collection::cross_sections, cross_section, "Cross-section not defined in current model");
    // layer is optional, defaulting to rt::none in the Def, unlike the three references above.
    // That is why it goes through the if-given check instead of require.
    require_layer_if_given(self, layer, "Layer not defined in current model");
    // The "B" prefix matches the documented default name 'B{i}' for when name is left as None. The
    // field list keeps the argument order, minus self and name.
    return build<"Beam">(call, Collection::beams, name, "B",
                         {begin_node, end_node, cross_section, ez, lcs_rotation, layer});
}

ref create_cross_link(const rt::Call& call) {
    // The binding has four slots: self, the two beams and the keyword-only name. The {"*"} marker
    // again takes no slot.
    auto [self, beam_1, beam_2, name] = call.args<4>();
    require(self, Collection::beams, beam_1, "Beam 1 not defined in current model");
    require(self, Collection::beams, beam_2, "Beam 2 not defined in current model");
    // "CL" matches the documented default name 'CL{i}'. Both beams were checked against the same
    // beams collection before being stored as a pair.
    return build<"CrossLink">(call, Collection::cross_links, name, "CL", {beam_1, beam_2});
}

ref create_arbitrary_profile(const rt::Call& call) {
    // Here name comes before the references in the signature, yet it still stays out of the field
    // list.
    auto [self, name, beam, c_def, cross_section, spans] = call.args<6>();
    require(self, Collection::beams, beam, "Beam not defined in current model");
    require(self, Collection::cross_sections, cross_section, "Cross-section not defined in current model");
    // spans is a list, so require_each tests its elements against arbitrary_profile_spans, not the
    // list as one object.
    require_each(self, Collection::arbitrary_profile_spans, spans, "One or more spans not defined in current model");
    return build<"ArbitraryProfile">(call, Collection::arbitrary_profiles, name, nullptr,
                                     {beam, c_def, cross_section, spans});
}

ref create_section_on_beam(const rt::Call& call) {
    // Only beam refers to a model object. c_def, position_x, origin, repeat and delta_x are passed
    // through exactly as given.
    auto [self, name, beam, c_def, position_x, origin, repeat, delta_x] = call.args<8>();
    // The docs say delta_x only matters when repeat is greater than 1, but nothing here compares
    // the two. For example, repeat=1 with delta_x=0.5 is stored unchanged.
    require(self, Collection::beams, beam, "Beam not defined in current model");
    return build<"SectionOnBeam">(call, Collection::sections_on_beam, name, nullptr,
                                  {beam, c_def, position_x, origin, repeat, delta_x});
}

ref create_section_on_plane(const rt::Call& call) {
    // There is no check here: point_1, point_2 and direction_of_cut are coordinate tuples, not
    // model objects, so there is nothing to look up. draw and direction_of_cut default to rt::none
    // and are stored as given.
    auto [self, point_1, point_2, name, draw, direction_of_cut] = call.args<6>();
    return build<"SectionOnPlane">(call, Collection::sections_on_plane, name, "SE",
                                   {point_1, point_2, draw, direction_of_cut});
}

ref create_rigid_arm(const rt::Call& call) {
    // The name is required in the signature, hence the nullptr prefix. The two hinge flags are
    // plain values, stored without any check.
    auto [self, name, master_node, slave_node, hinge_on_master, hinge_on_slave] = call.args<6>();
    // Master and slave are each checked against the nodes collection, each with its own message.
    require(self, Collection::nodes, master_node, "Master node not defined in current model");
    require(self, Collection::nodes, slave_node, "Slave node not defined in current model");
    return build<"RigidArm">(call, Collection::rigid_arms, name, nullptr,
                             {master_node, slave_node, hinge_on_master, hinge_on_slave});
}

}  // namespace

// Each rt::Def binds a method name, a parameter list of (name, type string, optional default), a
// handler from above, a return type name and a doc. method_doc builds the doc from a summary plus
// one text per parameter. Parameters after {"*"} are keyword-only, and rt::none supplies a default
// of None. An empty summary, as for create_node, leaves only the parameter texts.
Members frame_factories() {
    // The list order sets the order in which the methods appear. Each handler unpacks its
    // arguments by position, so reordering a parameter list here also means reordering that
    // handler's binding.
    return {
        rt::Def("create_node", {{"self"}, {"name", "str"}, {"x", "float"}, {"y", "float"}, {"z", "float"}},
                &create_node)
            .returns("Node")
            .doc(method_doc("", {{"name", "name of the node as shown in Strux"},
                                 {"x", "X-coordinate [m]"},
                                 {"y", "Y-coordinate [m]"},
                                 {"z", "Z-coordinate [m]"}})),
        rt::Def("create_beam",
                {{"self"},
                 {"begin_node", "Node"},
                 {"end_node", "Node"},
                 {"cross_section", "CrossSection"},
                 {"*"},
                 {"name", "str", rt::none},
                 {"ez", "float", rt::none},
                 {"lcs_rotation", "float", rt::none},
                 {"layer", "Layer", rt::none}},
                &create_beam)
            .returns("Beam")
            .doc(method_doc(
                "", {{"begin_node", "node (created by :meth:`create_node`) at the start of the beam"},
                     {"end_node", "node (created by :meth:`create_node`) at the end of the beam"},
                     {"cross_section", "previously created cross-section object"},
                     {"name", "name of the beam as shown in Strux (default: 'B{i}')"},
                     {"ez", "eccentricity in z-direction w.r.t. the beam's center line [m]"},
                     {"lcs_rotation", "rotation of the local coordinate system [deg]"},
                     {"layer", "layer (created by :meth:`create_layer`) to which the beam is added"}})),
        rt::Def("create_cross_link",
                {{"self"}, {"beam_1", "Beam"}, {"beam_2", "Beam"}, {"*"}, {"name", "str", rt::none}},
                &create_cross_link)
            .returns("CrossLink")
            .doc(method_doc("Connect two beams by a cross link.",
                            {{"beam_1", "first beam (created by :meth:`create_beam`)"},
                             {"beam_2", "second beam (created by :meth:`create_beam`)"},
                             {"name", "name of the cross link as shown in Strux (default: 'CL{i}')"}})),
        rt::Def("create_arbitrary_profile",
                {{"self"},
                 {"name", "str"},
                 {"beam", "Beam"},
                 {"c_def", "ArbitraryProfile.CDef"},
                 {"cross_section", "CrossSection"},
                 {"spans", "List[ArbitraryProfileSpan]"}},
                &create_arbitrary_profile)
            .returns("ArbitraryProfile")
            .doc(method_doc("", {{"name", "name of the profile as shown in Strux"},
                                 {"beam", "beam created by :meth:`create_beam`"},
                                 {"c_def", "type of coordinate definition"},
                                 {"cross_section", "previously created cross-section object"},
                                 {"spans", "spans created by :meth:`create_arbitrary_profile_span`"}})),
    };
}

// This follows the same layout as frame_factories, for sections on beams and planes and for rigid
// arms.
Members section_and_arm_factories() {
    // In create_section_on_plane, name follows {"*"} with no default, so it must be passed by
    // keyword. The other two methods take name positionally, right after self.
    return {
        rt::Def("create_section_on_beam",
                {{"self"},
                 {"name", "str"},
                 {"beam", "Beam"},
                 {"c_def", "SectionOnBeam.CDef"},
                 {"position_x", "float"},
                 {"origin", "SectionOnBeam.Origin"},
                 {"repeat", "int"},
                 {"delta_x", "float"}},
                &create_section_on_beam)
            .returns("SectionOnBeam")
            .doc(method_doc("Create a section on a beam, at whose position results are received.",
                            {{"name", "name of the section as shown in Strux"},
                             {"beam", "beam created by :meth:`create_beam`"},
                             {"c_def", "type of coordinate definition"},
                             {"position_x", "position of the section on the beam"},
                             {"origin", "type of origin"},
                             {"repeat", "number of sections defined at the same time"},
                             {"delta_x", "distance between the sections when repeat is greater than 1"}})),
        rt::Def("create_section_on_plane",
                {{"self"},
                 {"point_1", "Tuple[float, float, float]"},
                 {"point_2", "Tuple[float, float, float]"},
                 {"*"},
                 {"name", "str"},
                 {"draw", "SectionOnPlane.Draw", rt::none},
                 {"direction_of_cut", "Tuple[float, float, float]", rt::none}},
                &create_section_on_plane)
            .returns("SectionOnPlane")
            .doc(method_doc(
                "Create a section on a plane, at whose position results are received.",
                {{"point_1", "coordinates (x, y, z) of the start position [m]"},
                 {"point_2", "coordinates (x, y, z) of the end position [m]"},
                 {"name", "name of the section as shown in Strux (default: 'SE{i}')"},
                 {"draw", "plane in which the section is drawn"},
                 {"direction_of_cut", "in-plane vector (x, y, z) that defines the direction of cut"}})),
        rt::Def("create_rigid_arm",
                {{"self"},
                 {"name", "str"},
                 {"master_node", "Node"},
                 {"slave_node", "Node"},
                 {"hinge_on_master", "bool"},
                 {"hinge_on_slave", "bool"}},
                &create_rigid_arm)
            .returns("RigidArm")
            .doc(method_doc("", {{"name", "name of the rigid arm as shown in Strux"},
                                 {"master_node", "master node created by :meth:`create_node`"},
                                 {"slave_node", "slave node created by :meth:`create_node`"},
                                 {"hinge_on_master", "True to insert a hinge on the master node"},
                                 {"hinge_on_slave", "True to insert a hinge on the slave node"}})),
    };
}

}  // namespace ostrel::strux
