// Concentrated loads: point forces in nodes and on beams, point moments in nodes.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// Built fresh by each class that lists it, so PointLoadNode, PointLoad and PointMomentNode each
// get their own nested CSys with GLOBAL 0 and LOCAL 1.
rt::Enumeration c_sys_enum() { return {"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}}; }
// Each class body that calls this gets its own Direction with X 0, Y 1 and Z 2.
rt::Enumeration direction_enum() { return {"Direction", {{"X", 0}, {"Y", 1}, {"Z", 2}}}; }

// ---- PointLoadNode -------------------------------------------------------------------------------

ref point_load_node_init(const rt::Call& call) {
    // The names bind by position: self, object_id and name first, then the six parameters in the
    // order listed in point_load_node's __init__. Reordering either list silently stores values
    // under the wrong attributes.
    auto [self, object_id, name, node, load_case, load, direction, c_sys, angle] = call.args<9>();
    init_base(call, object_id, name);
    // node and load_case go to underscored attributes, which the class exposes through the node
    // and load_case properties; the other values keep their public names.
    set<"_node">(self, node);
    set<"_load_case">(self, load_case);
    set<"load">(self, load);
    set<"direction">(self, direction);
    set<"c_sys">(self, c_sys);
    set<"angle">(self, angle);
    return {};
}

// The keys written with the _if_set forms are exactly the parameters whose default is None
// (direction, c_sys, angle). node, load_case and load are required and always written, node and
// load_case through put_id.
ref point_load_node_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"node">(get<"_node">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put<"load">(get<"load">(self))
        .put_value_if_set<"direction">(get<"direction">(self))
        .put_value_if_set<"c_sys">(get<"c_sys">(self))
        .put_if_set<"angle">(get<"angle">(self))
        .done();
}

// ---- PointLoad -----------------------------------------------------------------------------------

ref point_load_init(const rt::Call& call) {
    // Sixteen names: self, object_id, name, then the thirteen parameters of point_load's __init__
    // in order. angle follows the "*" marker there, which makes it keyword-only for callers but
    // does not change its position here.
    auto [self, object_id, name, load_case, beam, direction, load_type, load_value, c_sys, c_def, position_x, origin,
          repeat, ey, ez, angle] = call.args<16>();
    init_base(call, object_id, name);
    set<"_load_case">(self, load_case);
    set<"_beam">(self, beam);
    set<"direction">(self, direction);
    set<"load_type">(self, load_type);
    set<"load_value">(self, load_value);
    set<"c_sys">(self, c_sys);
    set<"c_def">(self, c_def);
    set<"position_x">(self, position_x);
    set<"origin">(self, origin);
    set<"repeat">(self, repeat);
    set<"ey">(self, ey);
    set<"ez">(self, ez);
    set<"angle">(self, angle);
    return {};
}

// direction, load_type and load_value are required and always written. Every parameter that
// defaults to None goes through an _if_set form. The key order here puts beam before load_case,
// the reverse of the constructor, and this is the order the dictionary receives.
ref point_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam">(get<"_beam">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put_value<"direction">(get<"direction">(self))
        .put_value<"load_type">(get<"load_type">(self))
        .put<"load_value">(get<"load_value">(self))
        .put_value_if_set<"c_sys">(get<"c_sys">(self))
        .put_value_if_set<"c_def">(get<"c_def">(self))
        .put_if_set<"position_x">(get<"position_x">(self))
        .put_value_if_set<"origin">(get<"origin">(self))
        .put_if_set<"repeat">(get<"repeat">(self))
        .put_if_set<"ey">(get<"ey">(self))
        .put_if_set<"ez">(get<"ez">(self))
        .put_if_set<"angle">(get<"angle">(self))
        .done();
}

// ---- PointMomentNode -----------------------------------------------------------------------------

ref point_moment_node_init(const rt::Call& call) {
    // Eight names: self, object_id, name and the five parameters of point_moment_node's __init__,
    // none of which has a default.
    auto [self, object_id, name, node, load_case, load, direction, c_sys] = call.args<8>();
    init_base(call, object_id, name);
    set<"_node">(self, node);
    set<"_load_case">(self, load_case);
    set<"load">(self, load);
    set<"direction">(self, direction);
    set<"c_sys">(self, c_sys);
    return {};
}

// There are no optional parameters, so every key is written unconditionally. Unlike PointLoadNode,
// direction and c_sys use put_value here rather than the _if_set forms.
ref point_moment_node_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"node">(get<"_node">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put<"load">(get<"load">(self))
        .put_value<"direction">(get<"direction">(self))
        .put_value<"c_sys">(get<"c_sys">(self))
        .done();
}

}  // namespace

// The node and load_case properties read the underscored attributes. load, direction, c_sys and
// angle stay plain attributes, set in point_load_node_init.
const rt::Class point_load_node{
    .name = "PointLoadNode",
    .base = "StruxObject",
    .body = {
        c_sys_enum(),
        direction_enum(),
        rt::Def("__init__",
                object_params({{"node", "Node"},
                               {"load_case", "LoadCase"},
                               {"load", "float"},
                               {"direction", "Direction", rt::none},
                               {"c_sys", "CSys", rt::none},
                               {"angle", "Tuple[float, float, float]", rt::none}}),
                &point_load_node_init)
            .doc(factory_doc("create_point_load_node"))
            .super_call(),
        property("node", &stored<"_node">, "Node"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        serializer(&point_load_node_serialize_properties),
    },
};

// CDef and Origin carry member descriptions. The position_x range stated for CDef lives only in
// that text, since point_load_init stores position_x as given.
const rt::Class point_load{
    .name = "PointLoad",
    .base = "StruxObject",
    .body = {
        c_sys_enum(),
        rt::Enumeration{"CDef",
                        {{"ABSOLUTE", 0}, {"RELATIVE", 1}},
                        member_list({{"ABSOLUTE",
                                      "absolute, where the coordinate must lie between 0 and the length of the beam"},
                                     {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"}})},
        direction_enum(),
        rt::Enumeration{"Distribution", {{"UNIFORM", 0}, {"TRAPEZOIDAL", 1}}},
        rt::Enumeration{"Origin",
                        {{"FROM_START", 0}, {"FROM_END", 1}},
                        member_list({{"FROM_START", "position is measured from the beginning of the beam"},
                                     {"FROM_END", "position is measured from the end of the beam"}})},
        rt::Enumeration{"Type", {{"FORCE", 0}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"beam", "Beam"},
                               {"direction", "Direction"},
                               {"load_type", "Type"},
                               {"load_value", "float"},
                               {"c_sys", "CSys", rt::none},
                               {"c_def", "CDef", rt::none},
                               {"position_x", "float", rt::none},
                               {"origin", "Origin", rt::none},
                               {"repeat", "int", rt::none},
                               {"ey", "float", rt::none},
                               {"ez", "float", rt::none},
                               {"*"},
                               {"angle", "Tuple[float, float, float]", rt::none}}),
                &point_load_init)
            .doc(factory_doc("create_point_load"))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        serializer(&point_load_serialize_properties),
    },
};

// Unlike the two force classes, every parameter is required, so the serializer writes each key
// without a presence test.
const rt::Class point_moment_node{
    .name = "PointMomentNode",
    .base = "StruxObject",
    .body = {
        c_sys_enum(),
        direction_enum(),
        rt::Def("__init__",
                object_params({{"node", "Node"},
                               {"load_case", "LoadCase"},
                               {"load", "float"},
                               {"direction", "Direction"},
                               {"c_sys", "CSys"}}),
                &point_moment_node_init)
            .doc(factory_doc("create_point_moment_node", "."))
            .super_call(),
        property("node", &stored<"_node">, "Node"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        serializer(&point_moment_node_serialize_properties),
    },
};

}  // namespace ostrel::object
