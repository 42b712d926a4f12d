// Surface loads on planes, and thermal loads on beams and planes.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- SurfaceLoad ---------------------------------------------------------------------------------

ref surface_load_init(const rt::Call& call) {
    // Unpacks ten arguments: self, object_id and name, then the seven parameters declared for
    // SurfaceLoad's __init__, in the same order. So 3 + 7 = 10, and a new parameter must be added
    // both here and in object_params. init_base handles the shared identity fields. Load case and
    // plane are stored under underscore names so the read-only properties in the class body can
    // return them.
    auto [self, object_id, name, load_case, plane, direction, load_type, load_value, c_sys, location] =
        call.args<10>();
    init_base(call, object_id, name);
    set<"_load_case">(self, load_case);
    set<"_plane">(self, plane);
    set<"direction">(self, direction);
    set<"load_type">(self, load_type);
    set<"load_value">(self, load_value);
    set<"c_sys">(self, c_sys);
    set<"location">(self, location);
    return {};
}

// References to the plane and load case are written with put_id. Enum members are written with
// put_value, and the float load_value with put. Keys are written in the order of these calls.
ref surface_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"plane">(get<"_plane">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put_value<"direction">(get<"direction">(self))
        .put_value<"load_type">(get<"load_type">(self))
        .put<"load_value">(get<"load_value">(self))
        .put_value<"c_sys">(get<"c_sys">(self))
        .put_value<"location">(get<"location">(self))
        .done();
}

// ---- ThermalLoad ---------------------------------------------------------------------------------

ref thermal_load_init(const rt::Call& call) {
    // The fifteen arguments are self, object_id and name plus the twelve ThermalLoad parameters.
    // Their order must match object_params in the class body, where c_def and origin come after
    // the positions. All values are stored unchanged, so no check ties position_start and
    // position_end to the CDef or Origin choice.
    auto [self, object_id, name, load_case, beam, distribution, delta, left_delta, right_delta, top_delta,
          bottom_delta, position_start, position_end, c_def, origin] = call.args<15>();
    init_base(call, object_id, name);
    set<"_load_case">(self, load_case);
    set<"_beam">(self, beam);
    set<"distribution">(self, distribution);
    set<"delta">(self, delta);
    set<"left_delta">(self, left_delta);
    set<"right_delta">(self, right_delta);
    set<"top_delta">(self, top_delta);
    set<"bottom_delta">(self, bottom_delta);
    set<"c_def">(self, c_def);
    set<"position_start">(self, position_start);
    set<"position_end">(self, position_end);
    set<"origin">(self, origin);
    return {};
}

// Mirrors thermal_load_init field by field. Beam and load case go through put_id, the three enums
// through put_value and the floats through put.
ref thermal_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam">(get<"_beam">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put_value<"distribution">(get<"distribution">(self))
        .put<"delta">(get<"delta">(self))
        .put<"left_delta">(get<"left_delta">(self))
        .put<"right_delta">(get<"right_delta">(self))
        .put<"top_delta">(get<"top_delta">(self))
        .put<"bottom_delta">(get<"bottom_delta">(self))
        .put_value<"c_def">(get<"c_def">(self))
        .put<"position_start">(get<"position_start">(self))
        .put<"position_end">(get<"position_end">(self))
        .put_value<"origin">(get<"origin">(self))
        .done();
}

// ---- ThermalSurfaceLoad --------------------------------------------------------------------------

// A constant load is given by `delta`, a linear one by `top_delta` and `bottom_delta`.
ref thermal_surface_load_init(const rt::Call& call) {
    // Eight arguments: self, object_id and name plus the five __init__ parameters.
    auto [self, object_id, name, load_case, plane, delta, top_delta, bottom_delta] = call.args<8>();
    init_base(call, object_id, name);
    set<"_load_case">(self, load_case);
    set<"_plane">(self, plane);
    set<"delta">(self, delta);
    set<"top_delta">(self, top_delta);
    set<"bottom_delta">(self, bottom_delta);
    // A given delta takes precedence, so delta=5 with top_delta=10 still yields CONSTANT. With
    // delta=None, top_delta=10 and bottom_delta=None, a ValueError is raised. With delta=None,
    // top_delta=10 and bottom_delta=2, the distribution is LINEAR. The three delta attributes are
    // already set on self before any raise.
    if (!is_none(delta)) {
        // The Distribution member is looked up on this class's own nested enumeration, not on
        // ThermalLoad.Distribution.
        set<"_distribution">(self, member<"ThermalSurfaceLoad", "Distribution", "CONSTANT">(call).get());
    } else if (is_none(top_delta) || is_none(bottom_delta)) {
        rt::raise(PyExc_ValueError, "top_delta and bottom_delta must be defined if delta = None");
    } else {
        set<"_distribution">(self, member<"ThermalSurfaceLoad", "Distribution", "LINEAR">(call).get());
    }
    return {};
}

// _distribution is not serialized and is not exposed through a property in this class. The deltas
// are written even when they are None.
ref thermal_surface_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"plane">(get<"_plane">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put<"delta">(get<"delta">(self))
        .put<"top_delta">(get<"top_delta">(self))
        .put<"bottom_delta">(get<"bottom_delta">(self))
        .done();
}

}  // namespace

// Each Enumeration becomes a nested type with the listed integer values, such as Direction.Z = 2.
// The __init__ parameters are typed by these names. Only plane and load_case get properties; the
// other fields are left as the plain attributes set in surface_load_init.
const rt::Class surface_load{
    .name = "SurfaceLoad",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Direction", {{"X", 0}, {"Y", 1}, {"Z", 2}}},
        rt::Enumeration{"Type", {{"FORCE", 0}, {"SELF_WEIGHT", 1}}},
        rt::Enumeration{"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}},
        rt::Enumeration{"Location", {{"LENGTH", 0}, {"PROJECTION", 1}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"plane", "Plane"},
                               {"direction", "Direction"},
                               {"load_type", "Type"},
                               {"load_value", "float"},
                               {"c_sys", "CSys"},
                               {"location", "Location"}}),
                &surface_load_init)
            .doc(factory_doc("create_surface_load"))
            .super_call(),
        property("plane", &stored<"_plane">, "Plane"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        serializer(&surface_load_serialize_properties),
    },
};

// The CDef member docs give the allowed coordinate ranges: 0 to beam length for ABSOLUTE, 0 to 1
// for RELATIVE. Origin decides which beam end positions are measured from. Distribution is a
// caller-supplied parameter here, whereas ThermalSurfaceLoad derives it.
const rt::Class thermal_load{
    .name = "ThermalLoad",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Distribution", {{"CONSTANT", 0}, {"LINEAR", 1}}},
        rt::Enumeration{
            "CDef",
            {{"ABSOLUTE", 0}, {"RELATIVE", 1}},
            member_list({{"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
                         {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"}})},
        rt::Enumeration{"Origin",
                        {{"FROM_START", 0}, {"FROM_END", 1}},
                        member_list({{"FROM_START", "position is measured from the beginning of the beam"},
                                     {"FROM_END", "position is measured from the end of the beam"}})},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"beam", "Beam"},
                               {"distribution", "Distribution"},
                               {"delta", "float"},
                               {"left_delta", "float"},
                               {"right_delta", "float"},
                               {"top_delta", "float"},
                               {"bottom_delta", "float"},
                               {"position_start", "float"},
                               {"position_end", "float"},
                               {"c_def", "CDef"},
                               {"origin", "Origin"}}),
                &thermal_load_init)
            .doc(factory_doc("create_thermal_load"))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        serializer(&thermal_load_serialize_properties),
    },
};

// All three deltas default to rt::none so callers can pass either delta alone or the top/bottom
// pair. thermal_surface_load_init then picks the Distribution or rejects an incomplete pair.
const rt::Class thermal_surface_load{
    .name = "ThermalSurfaceLoad",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Distribution", {{"CONSTANT", 0}, {"LINEAR", 1}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"plane", "Plane"},
                               {"delta", "float", rt::none},
                               {"top_delta", "float", rt::none},
                               {"bottom_delta", "float", rt::none}}),
                &thermal_surface_load_init)
            .doc(factory_doc("create_thermal_surface_load"))
            .super_call(),
        serializer(&thermal_surface_load_serialize_properties),
    },
};

}  // namespace ostrel::object
