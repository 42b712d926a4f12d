// 2D members and their edges: hinges along plane edges, planes, openings in
// planes and internal edges.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- HingeOnPlane --------------------------------------------------------------------------------

ref hinge_on_plane_init(const rt::Call& call) {
    // The sixteen names follow the HingeOnPlane parameter order. The edge and the positions are
    // checked before any field is set, so a rejected call leaves these fields unset even though
    // init_base has already run.
    auto [self, object_id, name, edge, ux, stiffness_ux, uy, stiffness_uy, uz, stiffness_uz, fix, stiffness_fix, c_def,
          position_x1, position_x2, origin] = call.args<16>();
    init_base_by_keyword(call, object_id, name);
    check_plane_edge(edge);
    // check_positions gets the given c_def, the HingeOnPlane.CDef.ABSOLUTE member looked up
    // through the call, and both positions, so it can compare the choice against absolute
    // coordinates.
    check_positions(c_def, member<"HingeOnPlane", "CDef", "ABSOLUTE">(call).get(), position_x1, position_x2);
    set<"_edge">(self, edge);
    set<"_ux">(self, ux);
    set<"_uy">(self, uy);
    set<"_uz">(self, uz);
    set<"_fix">(self, fix);
    set<"_stiffness_ux">(self, stiffness_ux);
    set<"_stiffness_uy">(self, stiffness_uy);
    set<"_stiffness_uz">(self, stiffness_uz);
    set<"_stiffness_fix">(self, stiffness_fix);
    set<"_c_def">(self, c_def);
    set<"_position_x1">(self, position_x1);
    set<"_position_x2">(self, position_x2);
    set<"_origin">(self, origin);
    return {};
}

// Holds no plane of its own; each read derives the plane from the stored edge through
// plane_of_edge.
ref hinge_on_plane_plane(const rt::Call& call) {
    ref edge = get<"_edge">(call[0]);
    return plane_of_edge(edge.get());
}

ref hinge_on_plane_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    ref edge = get<"_edge">(self);
    // The edge goes through written_edge because it can be a plane-and-index tuple or an
    // InternalEdge. Every other key is optional, with enumerations through put_value_if_set and
    // numbers through put_if_set, each direction followed by its stiffness.
    return Properties()
        .put<"edge">(written_edge(edge.get()))
        .put_value_if_set<"ux">(get<"_ux">(self))
        .put_if_set<"stiffness_ux">(get<"_stiffness_ux">(self))
        .put_value_if_set<"uy">(get<"_uy">(self))
        .put_if_set<"stiffness_uy">(get<"_stiffness_uy">(self))
        .put_value_if_set<"uz">(get<"_uz">(self))
        .put_if_set<"stiffness_uz">(get<"_stiffness_uz">(self))
        .put_value_if_set<"fix">(get<"_fix">(self))
        .put_if_set<"stiffness_fix">(get<"_stiffness_fix">(self))
        .put_value_if_set<"c_def">(get<"_c_def">(self))
        .put_if_set<"position_x1">(get<"_position_x1">(self))
        .put_if_set<"position_x2">(get<"_position_x2">(self))
        .put_value_if_set<"origin">(get<"_origin">(self))
        .done();
}

// ---- Plane -----------------------------------------------------------------------------------------

// The given node collection, or a new empty list when it is None or empty.
ref nodes_or_empty(PyObject* nodes) {
    // Falsiness covers None and any empty collection, so an empty list passed in is replaced by a
    // new one. A non-empty collection is kept as is, with an added reference.
    if (rt::truth(nodes)) return ref::borrow(nodes);
    return rt::check(PyList_New(0));
}

ref plane_init(const rt::Call& call) {
    auto [self, object_id, name, thickness, material, plane_type, layer, corner_nodes, internal_nodes, swap_orientation,
          lcs_rotation, fem_model, orthotropy, center_node, vertex_node, axis] = call.args<16>();
    init_base(call, object_id, name);
    // Only this pairing is rejected: an orthotropic fem_model with no orthotropy. The check runs
    // after init_base but before any plane field is stored, and the fem_model value is appended to
    // the message.
    if (is_none(orthotropy) && is_member<"Plane", "FEMModel", "ORTHOTROPIC">(call, fem_model))
        value_error({"orthotropy must be defined when fem_model = ", fem_model});
    set<"_layer">(self, layer);
    set<"material">(self, material);
    set<"plane_type">(self, plane_type);
    set<"thickness">(self, thickness);
    // Both node collections always end up stored as a non-None value, so the properties and the
    // serializer below can read them without a None check.
    set<"_corner_nodes">(self, nodes_or_empty(corner_nodes).get());
    set<"_internal_nodes">(self, nodes_or_empty(internal_nodes).get());
    set<"_swap_orientation">(self, swap_orientation);
    set<"_lcs_rotation">(self, lcs_rotation);
    set<"_fem_model">(self, fem_model);
    set<"_orthotropy">(self, orthotropy);
    set<"_center_node">(self, center_node);
    set<"_vertex_node">(self, vertex_node);
    set<"_axis">(self, axis);
    return {};
}

// Each read builds a list with new_list from the stored collection rather than returning the
// stored object.
ref plane_corner_nodes(const rt::Call& call) {
    ref nodes = get<"_corner_nodes">(call[0]);
    return new_list(nodes.get());
}

ref plane_internal_nodes(const rt::Call& call) {
    ref nodes = get<"_internal_nodes">(call[0]);
    return new_list(nodes.get());
}

ref plane_swap_orientation(const rt::Call& call) {
    ref value = get<"_swap_orientation">(call[0]);
    // A stored value is returned only when it is truthy; anything else, including the default
    // None, reads as False. For example, None gives False and True gives True.
    if (rt::truth(value.get())) return value;
    return ref::borrow(Py_False);
}

ref plane_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    // material and thickness are always written with plain put, so material is not reduced to an
    // id here, unlike layer or orthotropy.
    properties.put<"material">(get<"material">(self)).put<"thickness">(get<"thickness">(self));
    {
        // The scoped blocks drop each fetched node collection as soon as its ids are written. Both
        // node keys are written even when the collections are empty.
        ref corners = get<"_corner_nodes">(self);
        properties.put<"corner_nodes">(object_ids(corners.get()));
    }
    {
        ref internals = get<"_internal_nodes">(self);
        properties.put<"internal_nodes">(object_ids(internals.get()));
    }
    properties.put_id_if_set<"layer">(get<"_layer">(self))
        .put_value_if_set<"plane_type">(get<"plane_type">(self))
        .put_if_set<"swap_orientation">(get<"_swap_orientation">(self))
        .put_if_set<"lcs_rotation">(get<"_lcs_rotation">(self))
        .put_value_if_set<"fem_model">(get<"_fem_model">(self))
        .put_id_if_set<"orthotropy">(get<"_orthotropy">(self))
        .put_id_if_set<"center_node">(get<"_center_node">(self))
        .put_id_if_set<"vertex_node">(get<"_vertex_node">(self));
    ref axis = get<"_axis">(self);
    // The axis key appears only when an axis was given, and it is written as a list made by
    // new_list.
    if (!is_none(axis.get())) properties.put<"axis">(new_list(axis.get()));
    return properties.done();
}

// ---- OpenSlab --------------------------------------------------------------------------------------

ref open_slab_init(const rt::Call& call) {
    // Unlike Plane, the corner nodes are stored exactly as passed, with no nodes_or_empty, so None
    // stays None.
    auto [self, object_id, name, plane, corner_nodes] = call.args<5>();
    init_base(call, object_id, name);
    set<"_plane">(self, plane);
    set<"_corner_nodes">(self, corner_nodes);
    return {};
}

ref open_slab_corner_nodes(const rt::Call& call) {
    ref nodes = get<"_corner_nodes">(call[0]);
    return new_list(nodes.get());
}

ref open_slab_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    ref plane = get<"_plane">(self);
    Properties properties;
    // The plane is written through object_id_of and the corners through object_ids, with plane
    // first.
    properties.put<"plane">(object_id_of(plane.get()));
    ref corners = get<"_corner_nodes">(self);
    properties.put<"corner_nodes">(object_ids(corners.get()));
    return properties.done();
}

// ---- InternalEdge ----------------------------------------------------------------------------------

ref internal_edge_init(const rt::Call& call) {
    auto [self, object_id, name, plane, node_1, node_2] = call.args<6>();
    init_base(call, object_id, name);
    // Reads the plane's public corner_nodes and internal_nodes properties and joins them with +,
    // which gives one sequence of every node the edge may use.
    ref candidates;
    {
        ref corners = get<"corner_nodes">(plane);
        ref internals = get<"internal_nodes">(plane);
        candidates = rt::check(PyNumber_Add(corners.get(), internals.get()));
    }
    // node_1 is checked before node_2, and each failure names the node it concerns. Membership
    // uses equality, and both checks run before any edge field is stored.
    if (!rt::check(PySequence_Contains(candidates.get(), node_1)))
        rt::raise(PyExc_ValueError, "Node 1 is not found as a corner or internal node of the plane");
    if (!rt::check(PySequence_Contains(candidates.get(), node_2)))
        rt::raise(PyExc_ValueError, "Node 2 is not found as a corner or internal node of the plane");
    set<"_plane">(self, plane);
    set<"_node_1">(self, node_1);
    set<"_node_2">(self, node_2);
    return {};
}

ref internal_edge_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"plane">(get<"_plane">(self))
        .put_id<"node_1">(get<"_node_1">(self))
        .put_id<"node_2">(get<"_node_2">(self))
        .done();
}

// ---- documentation -----------------------------------------------------------------------------

constexpr const char* kPlaneInitDoc =
    "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.create_plane` or\n"
    "        :meth:`~.strux.Model.create_circular_plane`\n        ";

}  // namespace

// Every parameter after edge defaults to None. The edge annotation allows either a plane with an
// integer or an InternalEdge, and the plane property is computed from it rather than stored.
const rt::Class hinge_on_plane{
    .name = "HingeOnPlane",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{
            "CDef",
            {{"ABSOLUTE", 0}, {"RELATIVE", 1}},
            member_list({
                {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the plane edge"},
                {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
            })},
        rt::Enumeration{
            "Freedom",
            {{"FREE", 0}, {"RIGID", 1}, {"FLEXIBLE", 2}},
            member_list({
                {"FREE",
                 "The support is free in the specified direction. That is it imposes no constraint in the direction."},
                {"RIGID", "The support in fully rigid in the specified direction."},
                {"FLEXIBLE",
                 "The support is flexible (elastic) in the specified direction. The user has to define the\n"
                 "required stiffness of the support."},
            })},
        rt::Enumeration{
            "Origin",
            {{"FROM_START", 0}, {"FROM_END", 1}},
            member_list({
                {"FROM_START", "position is measured from the beginning of the plane edge"},
                {"FROM_END", "position is measured from the end of the plane edge"},
            })},
        rt::Def("__init__",
                object_params({{"edge", "Union[Tuple['Plane', int], 'InternalEdge']"},
                               {"ux", "Freedom", rt::none},
                               {"stiffness_ux", "float", rt::none},
                               {"uy", "Freedom", rt::none},
                               {"stiffness_uy", "float", rt::none},
                               {"uz", "Freedom", rt::none},
                               {"stiffness_uz", "float", rt::none},
                               {"fix", "Freedom", rt::none},
                               {"stiffness_fix", "float", rt::none},
                               {"c_def", "CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "Origin", rt::none}}),
                &hinge_on_plane_init)
            .doc(factory_doc("create_hinge_on_plane", "."))
            .super_call(),
        property("plane", &hinge_on_plane_plane, "'Plane'"),
        serializer(&hinge_on_plane_serialize_properties),
    },
};

// The "*" entry makes every parameter after material keyword-only, so only thickness and material
// can be passed by position. FEMModel has no member docs, unlike Type.
const rt::Class plane{
    .name = "Plane",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"FEMModel", {{"ISOTROPIC", 0}, {"ORTHOTROPIC", 1}}},
        rt::Enumeration{
            "Type",
            {{"PLATE", 0}, {"WALL", 1}, {"SHELL", 2}},
            member_list({
                {"PLATE",
                 "A standard plate is a planar 2D member with an arbitrary number of edges that may be straight or "
                 "curved."},
                {"WALL", "A wall is a vertical 2D member whose base is either straight or curved."},
                {"SHELL",
                 "Shells are defined by border lines (i.e. border curves). The shape of the shell can be defined\n"
                 "by four, three or two curves / straight lines."},
            })},
        rt::Def("__init__",
                object_params({{"thickness", "float"},
                               {"material", "Material"},
                               {"*"},
                               {"plane_type", "Type", rt::none},
                               {"layer", "Layer", rt::none},
                               {"corner_nodes", "List[Node]", rt::none},
                               {"internal_nodes", "List[Node]", rt::none},
                               {"swap_orientation", "bool", rt::none},
                               {"lcs_rotation", "float", rt::none},
                               {"fem_model", "FEMModel", rt::none},
                               {"orthotropy", "'Orthotropy'", rt::none},
                               {"center_node", "Node", rt::none},
                               {"vertex_node", "Node", rt::none},
                               {"axis", "Tuple[float, float, float]", rt::none}}),
                &plane_init)
            .doc(kPlaneInitDoc)
            .super_call(),
        property("corner_nodes", &plane_corner_nodes, "List[Node]"),
        property("internal_nodes", &plane_internal_nodes, "List[Node]"),
        property("swap_orientation", &plane_swap_orientation, "bool"),
        property("lcs_rotation", &stored_or_zero<"_lcs_rotation">, "float"),
        serializer(&plane_serialize_properties),
    },
};

// corner_nodes is read through open_slab_corner_nodes, which builds a list on each read, while
// plane reads through stored.
const rt::Class open_slab{
    .name = "OpenSlab",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"plane", "Plane"}, {"corner_nodes", "List[Node]"}}),
                &open_slab_init)
            .doc(factory_doc("create_open_slab"))
            .super_call(),
        property("plane", &stored<"_plane">, "Plane"),
        property("corner_nodes", &open_slab_corner_nodes, "List[Node]"),
        serializer(&open_slab_serialize_properties),
    },
};

// The node checks in internal_edge_init depend on the Plane properties, so a plane passed here
// needs corner_nodes and internal_nodes that support + and membership tests.
const rt::Class internal_edge{
    .name = "InternalEdge",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"plane", "Plane"},
                               {"node_1", "Node"},
                               {"node_2", "Node"}}),
                &internal_edge_init)
            .doc(factory_doc("create_internal_edge"))
            .super_call(),
        property("plane", &stored<"_plane">, "Plane"),
        property("node_1", &stored<"_node_1">, "Node"),
        property("node_2", &stored<"_node_2">, "Node"),
        serializer(&internal_edge_serialize_properties),
    },
};

}  // namespace ostrel::object
