// Factories of planes and of what lies in them: circular planes, open slabs,
// internal edges, integration and averaging strips.

#include "model.hpp"

namespace ostrel::strux {

namespace {

// The internal nodes of a plane: the argument when given, else a new empty list.
ref internal_node_list(PyObject* internal_nodes) {
    // A truthy argument is passed on as the same object, not copied. None and an empty list both
    // give a fresh empty list, so the Plane constructor never receives None for `internal_nodes`.
    if (rt::truth(internal_nodes)) return ref::borrow(internal_nodes);
    return rt::check(PyList_New(0));
}

// The checks that ordinary and circular planes share, after their nodes of the outline.
void check_plane_options(PyObject* self, PyObject* internal_nodes, PyObject* layer, PyObject* orthotropy) {
    // Each internal node must already be in the model's node collection, and an empty list passes.
    // The layer is matched against the values of the model's `_layers`, and the orthotropy against
    // its collection, each only when truthy, so None skips both checks.
    require_each(self, Collection::nodes, internal_nodes, "One or more internal nodes not defined in current model");
    require_layer_if_given(self, layer, "Layer not defined in current model");
    require_if_given(self, Collection::orthotropy_objects, orthotropy, "Orthotropy not defined in current model");
}

// The corner nodes are checked first, then the shared options, and only then is the Plane built. A
// rejected call therefore adds nothing to the planes collection.
ref create_plane(const rt::Call& call) {
    // The unpack order is the parameter order declared for "create_plane" in `plane_factories`, so
    // changing one needs the same change in the other.
    auto [self, corner_nodes, thickness, material, name, plane_type, layer, internal_nodes, swap_orientation,
          lcs_rotation, fem_model, orthotropy] = call.args<12>();
    ref internal = internal_node_list(internal_nodes);
    require_each(self, Collection::nodes, corner_nodes, "One or more corner nodes not defined in current model");
    check_plane_options(self, internal.get(), layer, orthotropy);
    // With prefix "S" and a falsy name, the name is "S" plus the current number of planes plus
    // one, so three planes give "S4". The eight names cover the last eight of the ten values,
    // which leaves thickness and material positional after number and name.
    return build<"Plane">(call, Collection::planes, name, "S",
                          {thickness, material, plane_type, corner_nodes, layer, internal.get(), swap_orientation,
                           lcs_rotation, fem_model, orthotropy},
                          rt::names<"plane_type", "corner_nodes", "layer", "internal_nodes", "swap_orientation",
                                    "lcs_rotation", "fem_model", "orthotropy">());
}

// `a.<name> + b.<name>`
template <fixed_string Name>
ref sum_of(PyObject* a, PyObject* b) {
    // Any object with the attribute works, so a node and a Vector can be combined. The sum is
    // Python's `+`, so int and float coordinates mix as Python mixes them.
    ref left = rt::getattr(a, id<Name>());
    ref right = rt::getattr(b, id<Name>());
    return rt::check(PyNumber_Add(left.get(), right.get()));
}

// Builds `cls(x, y, z)` from three new Python ints, for example the default axis (0, 0, 1) or the
// zero vector used in the comparison below.
ref vector(PyObject* cls, long x, long y, long z) {
    ref vx = rt::new_int(x), vy = rt::new_int(y), vz = rt::new_int(z);
    return rt::call(cls, vx.get(), vy.get(), vz.get());
}

// The geometry of a circular plane: its axis point and the vertex node's
// coordinates, from the centre node, the diameter and the axis.
struct Circle {
    // `axis_point` is a tuple of the centre's coordinates plus the axis vector. The vertex
    // coordinates are kept as three separate values because `create_node` takes them as separate
    // arguments.
    ref axis_point;
    ref vertex_x, vertex_y, vertex_z;
};

// The vertex lies one radius from the centre, along the normalized result of `a.cross` with (1, 0,
// 0). The axis point is the centre shifted by the axis as given, without normalizing.
Circle circle(const rt::Call& call, PyObject* center_node, PyObject* diameter, PyObject* axis) {
    ref cls = call.global<"Vector">();
    ref a;
    // None gives the default axis (0, 0, 1). A tuple is unpacked into the Vector constructor, so
    // (0, 0, 2) becomes Vector(0, 0, 2). Any other object is used as it is and must offer `cross`
    // and the attributes `x`, `y` and `z`.
    if (axis == Py_None) {
        a = vector(cls.get(), 0, 0, 1);
    } else if (PyTuple_Check(axis)) {
        a = rt::check(PyObject_Call(cls.get(), axis, nullptr));
    } else {
        a = ref::borrow(axis);
    }
    ref unit_x = vector(cls.get(), 1, 0, 0);
    ref p = rt::call_method<"cross">(a.get(), {unit_x.get()});
    ref zero = vector(cls.get(), 0, 0, 0);
    // When the cross result equals the zero vector, (0, 1, 0) is used instead, so `normalize` is
    // never handed that zero result.
    if (rt::equals(p.get(), zero.get())) p = vector(cls.get(), 0, 1, 0);
    ref unit = rt::call_method<"normalize">(p.get());
    ref two = rt::new_int(2);
    // True division keeps the radius exact for an integer diameter: a diameter of 3 gives 1.5, not
    // 1.
    ref radius = rt::check(PyNumber_TrueDivide(diameter, two.get()));
    ref s = rt::check(PyNumber_Multiply(unit.get(), radius.get()));
    Circle c;
    {
        // For example, a centre at (2, 0, 1) with the default axis gives the axis point (2, 0, 2).
        // An axis of (0, 0, 5) would place it at (2, 0, 6), because the axis is not normalized
        // here.
        ref x = sum_of<"x">(center_node, a.get());
        ref y = sum_of<"y">(center_node, a.get());
        ref z = sum_of<"z">(center_node, a.get());
        c.axis_point = rt::tuple(std::move(x), std::move(y), std::move(z));
    }
    // The vertex is the centre plus `s`, the unit radial direction scaled by the radius.
    c.vertex_x = sum_of<"x">(center_node, s.get());
    c.vertex_y = sum_of<"y">(center_node, s.get());
    c.vertex_z = sum_of<"z">(center_node, s.get());
    return c;
}

// A circular plane takes its vertex node from `create_node`; when a later
// step fails, the node is taken out again, so that a failed call leaves the
// model as it was.
ref create_circular_plane(const rt::Call& call) {
    // The unpack order matches the declared parameters: centre, diameter and thickness positional,
    // then material and axis keyword-only, then the shared plane options from
    // `with_plane_options`.
    auto [self, center_node, diameter, thickness, material, axis, name, plane_type, layer, internal_nodes,
          swap_orientation, lcs_rotation, fem_model, orthotropy] = call.args<14>();
    // All checks and the geometry come before `create_node`, so a rejected argument or a failing
    // vector operation leaves no vertex node behind.
    ref internal = internal_node_list(internal_nodes);
    require(self, Collection::nodes, center_node, "Center node not defined in current model");
    check_plane_options(self, internal.get(), layer, orthotropy);
    Circle c = circle(call, center_node, diameter, axis);
    ref center_name = rt::getattr(center_node, id<"name">());
    ref suffix = rt::new_str("_vertex");
    // The vertex node's name is derived from the centre's name, so a centre named "N7" gives
    // "N7_vertex".
    ref vertex_name = rt::check(PyNumber_Add(center_name.get(), suffix.get()));
    // The vertex goes through the model's own `create_node`. That is why it must be withdrawn from
    // the node collection if the plane cannot be built.
    ref vertex = rt::call_method<"create_node">(self, {vertex_name.get(), c.vertex_x.get(), c.vertex_y.get(),
                                                       c.vertex_z.get()});
    try {
        // The layout is the same as in create_plane: number, name, thickness and material
        // positional, then ten keyword values, among them center_node, vertex_node and axis.
        return build<"Plane">(call, Collection::planes, name, "S",
                              {thickness, material, plane_type, layer, center_node, vertex.get(), c.axis_point.get(),
                               internal.get(), swap_orientation, lcs_rotation, fem_model, orthotropy},
                              rt::names<"plane_type", "layer", "center_node", "vertex_node", "axis", "internal_nodes",
                                        "swap_orientation", "lcs_rotation", "fem_model", "orthotropy">());
    } catch (const rt::python_error&) {
        // The pending exception is taken off the thread state first, because `withdraw` makes
        // Python calls that must not start with an error set. It is restored afterwards so the
        // caller sees the original failure.
        PyObject* failure = PyErr_GetRaisedException();
        try {
            withdraw(self, Collection::nodes, vertex.get());
        } catch (const rt::python_error&) {
            // An error raised by the rollback itself is dropped, so that the build failure is the
            // one that propagates.
            PyErr_Clear();
        }
        PyErr_SetRaisedException(failure);
        // Rethrowing the same C++ exception, with the Python error restored, hands both back to
        // the calling layer unchanged.
        throw;
    }
}

ref create_open_slab(const rt::Call& call) {
    auto [self, name, plane, corner_nodes] = call.args<4>();
    // The plane is checked before the corner nodes, so its message wins when both are missing.
    require(self, Collection::planes, plane, "Plane not defined in current model");
    require_each(self, Collection::nodes, corner_nodes, "One or more corner nodes not defined in current model");
    // Prefix nullptr means the given name is used verbatim with no numbered fallback; `name` is a
    // required parameter here.
    return build<"OpenSlab">(call, Collection::open_slabs, name, nullptr, {plane, corner_nodes});
}

ref create_internal_edge(const rt::Call& call) {
    auto [self, plane, node_1, node_2, name] = call.args<5>();
    require(self, Collection::planes, plane, "Plane not defined in current model");
    require(self, Collection::nodes, node_1, "Node 1 not defined in current model");
    require(self, Collection::nodes, node_2, "Node 2 not defined in current model");
    // The plane and both nodes must each be in the model, checked in that order. A falsy name
    // gives "ES" plus the count of internal edges plus one.
    return build<"InternalEdge">(call, Collection::internal_edges, name, "ES", {plane, node_1, node_2});
}

ref create_integration_strip(const rt::Call& call) {
    auto [self, plane, point_1, point_2, width] = call.args<5>();
    require(self, Collection::planes, plane, "Plane not defined in current model");
    // The name is passed as None with prefix "CM", so every integration strip gets a generated
    // name such as "CM1". Only the plane is checked; the points and the width are passed on as
    // given.
    return build<"IntegrationStrip">(call, Collection::integration_strips, Py_None, "CM",
                                     {plane, point_1, point_2, width});
}

ref create_averaging_strip(const rt::Call& call) {
    auto [self, plane, strip_type, point_1, width, length, angle, direction, name] = call.args<9>();
    require(self, Collection::planes, plane, "Plane not defined in current model");
    // Only the plane is checked. A falsy name gives "RS" plus the count of averaging strips plus
    // one.
    return build<"AveragingStrip">(call, Collection::averaging_strips, name, "RS",
                                   {plane, strip_type, point_1, width, length, angle, direction});
}

// `first`, then the optional keyword-only settings that both plane factories take.
std::vector<rt::Param> with_plane_options(std::initializer_list<rt::Param> first) {
    // The options are appended after whatever `first` holds. Both callers end `first` after "*",
    // so every appended option is keyword-only, and each one defaults to None.
    std::vector<rt::Param> params(first);
    params.insert(params.end(), {{"name", "str", rt::none},
                                 {"plane_type", "Plane.Type", rt::none},
                                 {"layer", "Layer", rt::none},
                                 {"internal_nodes", "List[Node]", rt::none},
                                 {"swap_orientation", "bool", rt::none},
                                 {"lcs_rotation", "float", rt::none},
                                 {"fem_model", "Plane.FEMModel", rt::none},
                                 {"orthotropy", "Orthotropy", rt::none}});
    return params;
}

}  // namespace

Members plane_factories() {
    // The order of parameters in each Def is the order in which its handler unpacks `call.args`,
    // so adding or moving a parameter needs the matching change in that handler's structured
    // binding.
    return {
        rt::Def("create_plane",
                with_plane_options({{"self"},
                                    {"corner_nodes", "List[Node]"},
                                    {"thickness", "float"},
                                    {"*"},
                                    {"material", "Material"}}),
                &create_plane)
            .returns("Plane")
            .doc(method_doc("Create a 2D member.",
                            {{"corner_nodes", "nodes at the corners of the plane"},
                             {"thickness", "thickness of the plane [m]"},
                             {"material", ":class:`Material` of the plane"},
                             {"name", "name of the plane as shown in Strux (default: 'S{i}')"},
                             {"plane_type", "type of plane"},
                             {"layer", "layer (created by :meth:`create_layer`) to which the plane is added"},
                             {"internal_nodes", "internal nodes of the plane"},
                             {"swap_orientation", "whether to swap the plate orientation"},
                             {"lcs_rotation", "rotation of the local coordinate system [deg]"},
                             {"fem_model", "FEM model used in the calculation"},
                             {"orthotropy", "type of orthotropy (only for fem_model ORTHOTROPIC)"}})),
        rt::Def("create_circular_plane",
                with_plane_options({{"self"},
                                    {"center_node", "Node"},
                                    {"diameter", "float"},
                                    {"thickness", "float"},
                                    {"*"},
                                    {"material", "Material"},
                                    {"axis", "Union[Vector, Tuple[float, float, float]]", rt::none}}),
                &create_circular_plane)
            .returns("Plane")
            .doc(method_doc("Create a circular 2D member.",
                            {{"center_node", "node (created by :meth:`create_node`) at the center of the plane"},
                             {"diameter", "diameter of the plane [m]"},
                             {"thickness", "thickness of the plane [m]"},
                             {"material", "see :meth:`create_plane`"},
                             {"axis", "direction of the axis (default: (0, 0, 1))"},
                             {"name", "see :meth:`create_plane` (default: 'S{i}')"},
                             {"plane_type", "see :meth:`create_plane`"},
                             {"layer", "see :meth:`create_plane`"},
                             {"internal_nodes", "see :meth:`create_plane`"},
                             {"swap_orientation", "see :meth:`create_plane`"},
                             {"lcs_rotation", "see :meth:`create_plane`"},
                             {"fem_model", "see :meth:`create_plane`"},
                             {"orthotropy", "see :meth:`create_plane`"}})),
        rt::Def("create_open_slab",
                {{"self"}, {"name", "str"}, {"plane", "Plane"}, {"corner_nodes", "List[Node]"}},
                &create_open_slab)
            .returns("OpenSlab")
            .doc(method_doc("Create an open slab in a 2D member.",
                            {{"name", "name of the open slab as shown in Strux"},
                             {"plane", "plane created by :meth:`create_plane`"},
                             {"corner_nodes", "nodes at the corners of the open slab"}})),
        rt::Def("create_internal_edge",
                {{"self"}, {"plane", "Plane"}, {"node_1", "Node"}, {"node_2", "Node"}, {"*"}, {"name", "str", rt::none}},
                &create_internal_edge)
            .returns("InternalEdge")
            .doc(method_doc("Create an internal edge in a 2D member.",
                            {{"plane", "plane created by :meth:`create_plane`"},
                             {"node_1", "node at the start of the edge"},
                             {"node_2", "node at the end of the edge"},
                             {"name", "name of the edge as shown in Strux (default: 'ES{i}')"}})),
        rt::Def("create_integration_strip",
                {{"self"},
                 {"plane", "Plane"},
                 {"point_1", "Tuple[float, float, float]"},
                 {"point_2", "Tuple[float, float, float]"},
                 {"width", "float"}},
                &create_integration_strip)
            .returns("IntegrationStrip")
            .doc(method_doc("Create an integration strip, at whose position results are received.",
                            {{"plane", "plane created by :meth:`create_plane`"},
                             {"point_1", "coordinates (x, y, z) of the start position [m]"},
                             {"point_2", "coordinates (x, y, z) of the end position [m]"},
                             {"width", "width of the strip [m]"}})),
        rt::Def("create_averaging_strip",
                {{"self"},
                 {"plane", "Plane"},
                 {"*"},
                 {"strip_type", "AveragingStrip.Type"},
                 {"point_1", "Tuple[float, float, float]"},
                 {"width", "float"},
                 {"length", "float"},
                 {"angle", "float"},
                 {"direction", "AveragingStrip.Direction"},
                 {"name", "str", rt::none}},
                &create_averaging_strip)
            .returns("AveragingStrip")
            .doc(method_doc("Create an averaging strip for the automatic averaging of peak results.",
                            {{"plane", "plane created by :meth:`create_plane`"},
                             {"strip_type", "type of strip (only the point type is supported)"},
                             {"point_1", "coordinates (x, y, z) of the center [m]"},
                             {"width", "width of the strip [m]"},
                             {"length", "length of the strip [m]"},
                             {"angle", "direction of the strip [deg]"},
                             {"direction", "direction in which the averaging is calculated"},
                             {"name", "name of the strip as shown in Strux (default: 'RS{i}')"}})),
    };
}

}  // namespace ostrel::strux
