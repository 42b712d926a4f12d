// Free loads: loads of a load case placed by XY coordinates (a point, a line
// between two points, a polygon) instead of on a node, a beam or a plane edge.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- FreeLoad ------------------------------------------------------------------------------------

ref free_load_init(const rt::Call& call) {
    // The unpacking order matches the FreeLoad parameters: `load_case`, `direction`, `select`,
    // `validity`, `load_type`, `c_sys`. Only `direction` is stored under a public name.
    auto [self, object_id, name, load_case, direction, select, validity, load_type, c_sys] = call.args<9>();
    init_base(call, object_id, name);
    set<"_load_case">(self, load_case);
    set<"direction">(self, direction);
    set<"_validity">(self, validity);
    set<"_load_type">(self, load_type);
    set<"_select">(self, select);
    set<"_c_sys">(self, c_sys);
    return {};
}

// `super().__init__(object_id, name, load_case, direction, select, validity, load_type, system)`
void init_free_load(const rt::Call& call, PyObject* object_id, PyObject* name, PyObject* load_case,
                    PyObject* direction, PyObject* select, PyObject* validity, PyObject* load_type,
                    PyObject* system) {
    // The arguments are passed positionally in FreeLoad's order, whose last parameter is `c_sys`.
    // Subclasses take `select`, `validity` and `load_type` in other positions. For example,
    // FreeLineLoad receives `select` as its 13th argument but must pass it 5th here.
    call.call_super(id<"__init__">(), {object_id, name, load_case, direction, select, validity, load_type, system});
}

// ---- FreeLineLoad --------------------------------------------------------------------------------

ref free_line_load_init(const rt::Call& call) {
    // These follow FreeLineLoad's parameter order, in which `select` comes after `load_type` and
    // `system`.
    auto [self, object_id, name, load_case, point_1, point_2, direction, magnitude_1, magnitude_2, distribution,
          validity, load_type, select, system, location] = call.args<15>();
    // The base init runs first, so the shared fields are set before the line-specific ones.
    init_free_load(call, object_id, name, load_case, direction, select, validity, load_type, system);
    set<"point_1">(self, point_1);
    set<"point_2">(self, point_2);
    set<"magnitude_1">(self, magnitude_1);
    set<"magnitude_2">(self, magnitude_2);
    set<"_distribution">(self, distribution);
    set<"_location">(self, location);
    return {};
}

// Keys are emitted in this order. `load_case` is written through `put_id`, and the three optional
// enumerations through `put_value_if_set`.
ref free_line_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put<"point_1">(get<"point_1">(self))
        .put<"point_2">(get<"point_2">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put_value<"direction">(get<"direction">(self))
        .put_value<"distribution">(get<"_distribution">(self))
        .put<"magnitude_1">(get<"magnitude_1">(self))
        .put<"magnitude_2">(get<"magnitude_2">(self))
        .put_value<"select">(get<"_select">(self))
        .put_value<"location">(get<"_location">(self))
        .put_value_if_set<"load_type">(get<"_load_type">(self))
        .put_value_if_set<"validity">(get<"_validity">(self))
        .put_value_if_set<"c_sys">(get<"_c_sys">(self))
        .done();
}

// ---- FreePointLoad -------------------------------------------------------------------------------

ref free_point_load_init(const rt::Call& call) {
    // In this signature `load_type` comes before `validity`, unlike FreeLineLoad.
    auto [self, object_id, name, load_case, direction, magnitude, position, load_type, validity, select, system] =
        call.args<11>();
    init_free_load(call, object_id, name, load_case, direction, select, validity, load_type, system);
    set<"magnitude">(self, magnitude);
    set<"position">(self, position);
    return {};
}

ref free_point_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"load_case">(get<"_load_case">(self))
        .put_value<"direction">(get<"direction">(self))
        .put_value<"select">(get<"_select">(self))
        .put<"magnitude">(get<"magnitude">(self))
        .put<"position">(get<"position">(self))
        .put_value_if_set<"load_type">(get<"_load_type">(self))
        .put_value_if_set<"validity">(get<"_validity">(self))
        .put_value_if_set<"c_sys">(get<"_c_sys">(self))
        .done();
}

// ---- FreeSurfaceLoad -----------------------------------------------------------------------------

// A new list of the items, or an empty list when the value is false (None, empty).
ref list_or_empty(PyObject* items) {
    // Because of the truth test, both None and an empty list become a fresh empty list.
    if (rt::truth(items)) return new_list(items);
    return rt::check(PyList_New(0));
}

ref free_surface_load_init(const rt::Call& call) {
    // `selection` is last; there is no `select` parameter, because `select` is derived from
    // `selection` below.
    auto [self, object_id, name, load_case, direction, q1, q2, q3, points, distribution, load_type, validity,
          system, location, selection] = call.args<15>();

    // len(points or [])
    Py_ssize_t count = 0;
    // None or an empty value counts as 0, while a truthy object without a length raises. With None
    // or two points the count is below 3, so a polygon is effectively required even though the
    // parameter defaults to None.
    if (rt::truth(points)) {
        count = PyObject_Size(points);
        if (count < 0) rt::raise();
    }
    if (count < 3) rt::raise(PyExc_ValueError, "Polygon must have at least 3 points");

    // `select` is derived: a non-empty selection gives Select.SELECT, and otherwise AUTO.
    ref select = rt::truth(selection) ? member<"FreeLoad", "Select", "SELECT">(call)
                                      : member<"FreeLoad", "Select", "AUTO">(call);
    // The derived `select` takes the place of a parameter in the base init.
    init_free_load(call, object_id, name, load_case, direction, select.get(), validity, load_type, system);

    set<"q1">(self, q1);
    set<"_q2">(self, q2);
    set<"_q3">(self, q3);
    // `_points` keeps the argument as given, while the `points` property returns a new list on
    // each read.
    set<"_points">(self, points);
    set<"_distribution">(self, distribution);
    set<"_location">(self, location);
    set<"_selection">(self, selection);

    // The checks run after all fields are stored and read the `distribution` property. When
    // `_distribution` is None, that property falls back to POINTS. For example, q1 alone with no
    // distribution resolves to POINTS and fails here. The message shows the argument as passed,
    // not the resolved value.
    if (is_none(q2)) {
        ref effective = get<"distribution">(self);
        if (is_member<"FreeSurfaceLoad", "Distribution", "DIR_X">(call, effective.get()) ||
            is_member<"FreeSurfaceLoad", "Distribution", "DIR_Y">(call, effective.get()) ||
            is_member<"FreeSurfaceLoad", "Distribution", "POINTS">(call, effective.get()))
            value_error({"q2 should be defined with distribution = ", distribution, "."});
    }
    // q3 is needed only for POINTS; DIR_X and DIR_Y need only q2, and UNIFORM needs neither.
    if (is_none(q3)) {
        ref effective = get<"distribution">(self);
        if (is_member<"FreeSurfaceLoad", "Distribution", "POINTS">(call, effective.get()))
            value_error({"q3 should be defined with distribution = ", distribution, "."});
    }
    return {};
}

// A new list is built on every read, so mutating the returned list leaves `_points` unchanged.
ref free_surface_load_points(const rt::Call& call) { return list_or_empty(get<"_points">(call[0]).get()); }

// A new list is built on every read, so mutating the returned list leaves `_selection` unchanged.
ref free_surface_load_selection(const rt::Call& call) { return list_or_empty(get<"_selection">(call[0]).get()); }

// The properties are built step by step because `distribution` and `selection` are added
// conditionally.
ref free_surface_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_id<"load_case">(get<"_load_case">(self))
        .put_value<"direction">(get<"direction">(self))
        .put<"q1">(get<"q1">(self))
        .put<"points">(get<"_points">(self))
        .put_if_set<"q2">(get<"_q2">(self))
        .put_if_set<"q3">(get<"_q3">(self))
        .put_value_if_set<"load_type">(get<"_load_type">(self));
    // `distribution` is written only when one was passed explicitly. The POINTS fallback that the
    // property reports is never serialized.
    if (!is_none(get<"_distribution">(self).get()))
        properties.put_value<"distribution">(get<"distribution">(self));
    // `validity` is placed after `distribution`, keeping the key order of the chain above.
    properties.put_value_if_set<"validity">(get<"_validity">(self));
    ref selection = get<"_selection">(self);
    // The planes are written as their object ids, and only when the selection is non-empty.
    if (rt::truth(selection.get())) properties.put<"selection">(object_ids(selection.get()));
    return properties.put_value_if_set<"c_sys">(get<"_c_sys">(self))
        .put_value_if_set<"location">(get<"_location">(self))
        .done();
}

// This is the docstring of the abstract FreeLoad `__init__`, and it points to the three factory
// methods.
constexpr const char* kFreeLoadInitDoc =
    "\n        Do not use this __init__ directly, but create the object by "
    ":meth:`~.strux.Model.create_free_point_load`,\n"
    "         :meth:`~.strux.Model.create_free_line_load` or :meth:`~.strux.Model.create_free_surface_load`\n"
    "        ";

}  // namespace

// All six enumerations are declared here and shared by the subclasses as `FreeLoad.<Name>`.
const rt::Class free_load{
    .name = "FreeLoad",
    .base = "StruxObject",
    .doc = " Abstract base class of all free loads. ",
    .body = {
        rt::Enumeration{"Direction", {{"X", 0}, {"Y", 1}, {"Z", 2}}},
        rt::Enumeration{"Select", {{"AUTO", 0}, {"SELECT", 1}}},
        rt::Enumeration{"Type", {{"FORCE", 0}}},
        rt::Enumeration{"Validity",
                        {{"ALL", 0},
                         {"NEG_Z", 1},
                         {"POS_Z", 2},
                         {"FROM_TO", 3},
                         {"ZERO_Z", 4},
                         {"NEG_Z_INCL_ZERO", 5},
                         {"POS_Z_INCL_ZERO", 6}}},
        rt::Enumeration{"CSys", {{"GLOBAL", 0}, {"MEMBER_LCS", 1}, {"LOAD_LCS", 2}}},
        rt::Enumeration{"Location", {{"LENGTH", 0}, {"PROJECTION", 1}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"direction", "Direction"},
                               {"select", "Select"},
                               {"validity", "Validity", rt::none},
                               {"load_type", "Type", rt::none},
                               {"c_sys", "CSys", rt::none}}),
                &free_load_init)
            .doc(kFreeLoadInitDoc)
            .abstract()
            .super_call(),
        property("load_case", &stored<"_load_case">, "LoadCase"),
    },
};

// Each `expr_call(..., 0)` default resolves to the member with value 0: Validity.ALL, Type.FORCE,
// Select.AUTO, CSys.GLOBAL and Location.LENGTH. The distribution defaults to TRAPEZOIDAL.
const rt::Class free_line_load{
    .name = "FreeLineLoad",
    .base = "FreeLoad",
    .body = {
        rt::Enumeration{"Distribution", {{"UNIFORM", 0}, {"TRAPEZOIDAL", 1}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"point_1", "Tuple[float, float]"},
                               {"point_2", "Tuple[float, float]"},
                               {"direction", "FreeLoad.Direction"},
                               {"magnitude_1", "float"},
                               {"magnitude_2", "float"},
                               {"distribution", "Distribution", rt::expr("Distribution.TRAPEZOIDAL")},
                               {"validity", "FreeLoad.Validity", rt::expr_call("FreeLoad.Validity", 0)},
                               {"load_type", "FreeLoad.Type", rt::expr_call("FreeLoad.Type", 0)},
                               {"select", "FreeLoad.Select", rt::expr_call("FreeLoad.Select", 0)},
                               {"system", "FreeLoad.CSys", rt::expr_call("FreeLoad.CSys", 0)},
                               {"location", "FreeLoad.Location", rt::expr_call("FreeLoad.Location", 0)}}),
                &free_line_load_init)
            .doc(factory_doc("create_free_line_load"))
            .super_call(),
        serializer(&free_line_load_serialize_properties),
    },
};

// The point load has no distribution or location. Its defaults are the same value-0 members as the
// line load.
const rt::Class free_point_load{
    .name = "FreePointLoad",
    .base = "FreeLoad",
    .body = {
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"direction", "FreeLoad.Direction"},
                               {"magnitude", "float"},
                               {"position", "Tuple[float, float]"},
                               {"load_type", "FreeLoad.Type", rt::expr_call("FreeLoad.Type", 0)},
                               {"validity", "FreeLoad.Validity", rt::expr_call("FreeLoad.Validity", 0)},
                               {"select", "FreeLoad.Select", rt::expr_call("FreeLoad.Select", 0)},
                               {"system", "FreeLoad.CSys", rt::expr_call("FreeLoad.CSys", 0)}}),
                &free_point_load_init)
            .doc(factory_doc("create_free_point_load"))
            .super_call(),
        serializer(&free_point_load_serialize_properties),
    },
};

// Everything except `load_case`, `direction` and `q1` defaults to None. The `distribution`
// property falls back to POINTS, which makes q2, q3 and at least three points necessary.
const rt::Class free_surface_load{
    .name = "FreeSurfaceLoad",
    .base = "FreeLoad",
    .body = {
        rt::Enumeration{"Distribution", {{"UNIFORM", 0}, {"DIR_X", 1}, {"DIR_Y", 2}, {"POINTS", 3}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"direction", "FreeLoad.Direction"},
                               {"q1", "float"},
                               {"q2", "float", rt::none},
                               {"q3", "float", rt::none},
                               {"points", "List[Tuple[float, float]]", rt::none},
                               {"distribution", "Distribution", rt::none},
                               {"load_type", "FreeLoad.Type", rt::none},
                               {"validity", "FreeLoad.Validity", rt::none},
                               {"system", "FreeLoad.CSys", rt::none},
                               {"location", "FreeLoad.Location", rt::none},
                               {"selection", "List[Plane]", rt::none}}),
                &free_surface_load_init)
            .doc(factory_doc("create_free_surface_load"))
            .super_call(),
        property("q2", &stored<"_q2">, "Optional[float]"),
        property("q3", &stored<"_q3">, "Optional[float]"),
        property("points", &free_surface_load_points, "Optional[List[Tuple[float, float]]]"),
        property("distribution", &stored_or_member<"_distribution", "FreeSurfaceLoad", "Distribution", "POINTS">, "'FreeSurfaceLoad.Distribution'"),
        property("selection", &free_surface_load_selection, "Optional[List[Plane]]"),
        serializer(&free_surface_load_serialize_properties),
    },
};

}  // namespace ostrel::object
