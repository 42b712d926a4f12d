// Loads along a line: line forces and line moments on beams, and line moments
// and line forces on the edges of planes.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- enumeration texts -----------------------------------------------------------------------

std::string beam_c_def_doc() {
    // Text for the CDef members as seen on a beam. It is passed to c_def_enum by LineLoad and
    // LineMomentOnBeam, while the two plane classes use edge_c_def_doc instead.
    return member_list({{"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
                        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"}});
}

// Text for the Origin members as seen on a beam. It is used by the same two beam classes as
// beam_c_def_doc.
std::string beam_origin_doc() {
    return member_list({{"FROM_START", "position is measured from the beginning of the beam"},
                        {"FROM_END", "position is measured from the end of the beam"}});
}

// Edge counterpart of beam_c_def_doc, used by LineMomentOnPlane and LineForceSurface. The members
// and values are the same; only the wording names the plane edge.
std::string edge_c_def_doc() {
    return member_list(
        {{"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the plane edge"},
         {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"}});
}

// Edge counterpart of beam_origin_doc, used by the two plane classes.
std::string edge_origin_doc() {
    return member_list({{"FROM_START", "position is measured from the beginning of the plane edge"},
                        {"FROM_END", "position is measured from the end of the plane edge"}});
}

// Each class body calls these factories, so each class gets its own nested enumeration of that
// name. Code reaches these through the class, as in member<"LineForceSurface", "CSys", "LOCAL">,
// and not through a shared object.
rt::Enumeration c_sys_enum() { return {"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}}; }
rt::Enumeration direction_enum() { return {"Direction", {{"X", 0}, {"Y", 1}, {"Z", 2}}}; }
rt::Enumeration distribution_enum() { return {"Distribution", {{"UNIFORM", 0}, {"TRAPEZOIDAL", 1}}}; }
// Only CDef and Origin take a doc argument, because their text differs between beams and plane
// edges. The other enumerations carry no doc.
rt::Enumeration c_def_enum(std::string doc) { return {"CDef", {{"ABSOLUTE", 0}, {"RELATIVE", 1}}, std::move(doc)}; }
rt::Enumeration origin_enum(std::string doc) {
    return {"Origin", {{"FROM_START", 0}, {"FROM_END", 1}}, std::move(doc)};
}

// The optional keys shared by the two line moments, written when set.
Properties& put_moment_options(Properties& properties, PyObject* self) {
    // Appends to the caller's Properties, after the keys the caller has already written, and
    // returns the same object so the chain can end with done(). Enumeration fields (direction,
    // c_def, origin) go through the put_value variants and the numbers through plain put. Every
    // key is skipped when its attribute is unset. m2 is read from its public name, the rest from
    // underscored names.
    return properties.put_if_set<"m2">(get<"m2">(self))
        .put_value_if_set<"direction">(get<"_direction">(self))
        .put_value_if_set<"c_def">(get<"_c_def">(self))
        .put_if_set<"position_x1">(get<"_position_x1">(self))
        .put_if_set<"position_x2">(get<"_position_x2">(self))
        .put_value_if_set<"origin">(get<"_origin">(self));
}

// The stored options of a line moment, in the order they are kept.
void store_moment_options(PyObject* self, PyObject* m1, PyObject* m2, PyObject* direction, PyObject* c_def,
                          PyObject* position_x1, PyObject* position_x2, PyObject* origin) {
    // Both moment initialisers call this only after their edge and position checks have passed.
    // The attribute names here must match the ones read back by put_moment_options.
    set<"m1">(self, m1);
    set<"m2">(self, m2);
    set<"_direction">(self, direction);
    set<"_c_def">(self, c_def);
    set<"_position_x1">(self, position_x1);
    set<"_position_x2">(self, position_x2);
    set<"_origin">(self, origin);
}

// ---- LineLoad ----------------------------------------------------------------------------------

ref line_load_init(const rt::Call& call) {
    // The unpacking order must match the parameter order declared for LineLoad below: self,
    // object_id and name, then the 14 declared parameters. Two names swapped here would silently
    // store values under the wrong attributes.
    auto [self, object_id, name, load_case, beam, load_type, distribution, load_start, load_end, direction, c_sys,
          position_start, position_end, c_def, origin, ey, ez] = call.args<17>();
    // init_base writes the id and name first. LineLoad then stores every argument as given, with
    // no position or edge checks in this function.
    init_base(call, object_id, name);
    // Only beam and load_case are stored under underscored names, and they are read back through
    // the read-only properties of the class. Every other argument becomes a plain public
    // attribute.
    set<"_load_case">(self, load_case);
    set<"_beam">(self, beam);
    set<"load_type">(self, load_type);
    set<"distribution">(self, distribution);
    set<"load_start">(self, load_start);
    set<"load_end">(self, load_end);
    set<"direction">(self, direction);
    set<"c_sys">(self, c_sys);
    set<"position_start">(self, position_start);
    set<"position_end">(self, position_end);
    set<"c_def">(self, c_def);
    set<"origin">(self, origin);
    set<"ey">(self, ey);
    set<"ez">(self, ez);
    return {};
}

// Writes all fourteen keys unconditionally, since every LineLoad parameter is required. Linked
// objects go through put_id, enumerations through put_value, and the floats unchanged.
ref line_load_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam">(get<"_beam">(self))
        .put_value<"load_type">(get<"load_type">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put_value<"direction">(get<"direction">(self))
        .put_value<"distribution">(get<"distribution">(self))
        .put<"load_start">(get<"load_start">(self))
        .put<"load_end">(get<"load_end">(self))
        .put_value<"c_sys">(get<"c_sys">(self))
        .put<"position_start">(get<"position_start">(self))
        .put<"position_end">(get<"position_end">(self))
        .put_value<"c_def">(get<"c_def">(self))
        .put_value<"origin">(get<"origin">(self))
        .put<"ey">(get<"ey">(self))
        .put<"ez">(get<"ez">(self))
        .done();
}

// ---- LineMomentOnBeam ----------------------------------------------------------------------------

ref line_moment_on_beam_init(const rt::Call& call) {
    // Here beam comes before load_case, which is the reverse of LineLoad. The order follows this
    // class's own parameter list.
    auto [self, object_id, name, beam, load_case, m1, m2, direction, c_def, position_x1, position_x2, origin] =
        call.args<12>();
    init_base(call, object_id, name);
    // Runs before any load attribute is stored. A rejected position therefore leaves the object
    // holding only what init_base wrote. The class's own CDef.ABSOLUTE member is passed alongside
    // c_def.
    check_positions(c_def, member<"LineMomentOnBeam", "CDef", "ABSOLUTE">(call).get(), position_x1, position_x2);
    set<"_beam">(self, beam);
    set<"_load_case">(self, load_case);
    store_moment_options(self, m1, m2, direction, c_def, position_x1, position_x2, origin);
    return {};
}

// The fixed keys are written first into a local, and put_moment_options then appends the optional
// ones. The output order is beam, load_case, m1, then m2, direction, c_def, positions and origin.
ref line_moment_on_beam_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_id<"beam">(get<"_beam">(self))
        .put_id<"load_case">(get<"_load_case">(self))
        .put<"m1">(get<"m1">(self));
    return put_moment_options(properties, self).done();
}

// ---- LineMomentOnPlane ---------------------------------------------------------------------------

ref line_moment_on_plane_init(const rt::Call& call) {
    // Same layout as the beam moment, with edge taking beam's place.
    auto [self, object_id, name, edge, load_case, m1, m2, direction, c_def, position_x1, position_x2, origin] =
        call.args<12>();
    init_base(call, object_id, name);
    // Uses the default edge check. LineForceSurface instead passes
    // EdgeCheck::skip_without_corners.
    check_plane_edge(edge);
    check_positions(c_def, member<"LineMomentOnPlane", "CDef", "ABSOLUTE">(call).get(), position_x1, position_x2);
    set<"_edge">(self, edge);
    set<"_load_case">(self, load_case);
    store_moment_options(self, m1, m2, direction, c_def, position_x1, position_x2, origin);
    return {};
}

// The plane is not stored. It is computed from the stored edge on each read, and both plane-edge
// classes use this as their plane property.
ref edge_load_plane(const rt::Call& call) { return plane_of_edge(get<"_edge">(call[0]).get()); }

ref line_moment_on_plane_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    // The edge is written through written_edge rather than put_id, because the declared edge type
    // is a (Plane, int) tuple or an InternalEdge rather than a single object with an id.
    properties.put<"edge">(written_edge(get<"_edge">(self).get()))
        .put_id<"load_case">(get<"_load_case">(self))
        .put<"m1">(get<"m1">(self));
    return put_moment_options(properties, self).done();
}

// ---- LineForceSurface ----------------------------------------------------------------------------

ref line_force_surface_init(const rt::Call& call) {
    // Fourteen values: self, object_id, name and the eleven declared parameters, in declaration
    // order.
    auto [self, object_id, name, edge, load_case, p1, p2, direction, location, c_sys, c_def, position_x1,
          position_x2, origin] = call.args<14>();
    init_base(call, object_id, name);
    check_plane_edge(edge, EdgeCheck::skip_without_corners);
    check_positions(c_def, member<"LineForceSurface", "CDef", "ABSOLUTE">(call).get(), position_x1, position_x2);
    // This check runs only when c_sys is passed as LOCAL. Passing c_sys=LOCAL with
    // location=PROJECTION raises ValueError. An omitted c_sys is None and skips the check, even
    // though the c_sys property then reports LOCAL and location reports LENGTH.
    if (is_member<"LineForceSurface", "CSys", "LOCAL">(call, c_sys)) {
        ref length = member<"LineForceSurface", "Location", "LENGTH">(call);
        if (not_equal(location, length.get()))
            value_error({"location must be ", length, " with c_sys = ", c_sys, "."});
    }
    // direction, p1 and p2 are public attributes. The remaining options are stored under
    // underscored names, exactly as passed including None, and the properties supply defaults when
    // reading them.
    set<"_edge">(self, edge);
    set<"_load_case">(self, load_case);
    set<"direction">(self, direction);
    set<"p1">(self, p1);
    set<"p2">(self, p2);
    set<"_c_sys">(self, c_sys);
    set<"_location">(self, location);
    set<"_c_def">(self, c_def);
    set<"_position_x1">(self, position_x1);
    set<"_position_x2">(self, position_x2);
    set<"_origin">(self, origin);
    return {};
}

// Distribution is never stored; it is derived from p2 alone. With p1=2.0 and p2=None the result is
// UNIFORM. With p1=2.0 and p2=5.0 it is TRAPEZOIDAL, and so is p2 equal to p1.
ref line_force_surface_distribution(const rt::Call& call) {
    if (is_none(get<"p2">(call[0]).get())) return member<"LineForceSurface", "Distribution", "UNIFORM">(call);
    return member<"LineForceSurface", "Distribution", "TRAPEZOIDAL">(call);
}

// Reads the raw underscored attributes rather than the defaulting properties. An option left as
// None is therefore omitted instead of being written as its default (LOCAL, LENGTH, RELATIVE,
// FROM_START), and distribution is not written at all.
ref line_force_surface_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put<"edge">(written_edge(get<"_edge">(self).get()))
        .put_id<"load_case">(get<"_load_case">(self))
        .put<"p1">(get<"p1">(self))
        .put_if_set<"p2">(get<"p2">(self))
        .put_value_if_set<"direction">(get<"direction">(self))
        .put_value_if_set<"c_sys">(get<"_c_sys">(self))
        .put_value_if_set<"location">(get<"_location">(self))
        .put_value_if_set<"c_def">(get<"_c_def">(self))
        .put_if_set<"position_x1">(get<"_position_x1">(self))
        .put_if_set<"position_x2">(get<"_position_x2">(self))
        .put_value_if_set<"origin">(get<"_origin">(self))
        .done();
}

}  // namespace

// Every __init__ parameter is required, as none has an rt::none default. The Type enumeration
// exists only on this class. Apart from beam and load_case, the stored fields are the public
// attributes set in line_load_init.
const rt::Class line_load{
    .name = "LineLoad",
    .base = "StruxObject",
    .body = {
        c_sys_enum(),
        c_def_enum(beam_c_def_doc()),
        direction_enum(),
        distribution_enum(),
        origin_enum(beam_origin_doc()),
        rt::Enumeration{"Type", {{"FORCE", 0}, {"SELF_WEIGHT", 1}}},
        rt::Def("__init__",
                object_params({{"load_case", "LoadCase"},
                               {"beam", "Beam"},
                               {"load_type", "Type"},
                               {"distribution", "Distribution"},
                               {"load_start", "float"},
                               {"load_end", "float"},
                               {"direction", "Direction"},
                               {"c_sys", "CSys"},
                               {"position_start", "float"},
                               {"position_end", "float"},
                               {"c_def", "CDef"},
                               {"origin", "Origin"},
                               {"ey", "float"},
                               {"ez", "float"}}),
                &line_load_init)
            .doc(factory_doc("create_line_load"))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        serializer(&line_load_serialize_properties),
    },
};

// Every parameter after m1 defaults to None, and those unset values are what put_moment_options
// skips. No properties are declared here, so beam and load_case are reachable only through their
// underscored attributes.
const rt::Class line_moment_on_beam{
    .name = "LineMomentOnBeam",
    .base = "StruxObject",
    .body = {
        c_def_enum(beam_c_def_doc()),
        direction_enum(),
        origin_enum(beam_origin_doc()),
        rt::Def("__init__",
                object_params({{"beam", "Beam"},
                               {"load_case", "LoadCase"},
                               {"m1", "float"},
                               {"m2", "float", rt::none},
                               {"direction", "Direction", rt::none},
                               {"c_def", "CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "Origin", rt::none}}),
                &line_moment_on_beam_init)
            .doc(factory_doc("create_line_moment_on_beam", "."))
            .super_call(),
        serializer(&line_moment_on_beam_serialize_properties),
    },
};

// Mirrors LineMomentOnBeam with edge in place of beam, plus a plane property derived from the
// edge.
const rt::Class line_moment_on_plane{
    .name = "LineMomentOnPlane",
    .base = "StruxObject",
    .body = {
        c_def_enum(edge_c_def_doc()),
        direction_enum(),
        origin_enum(edge_origin_doc()),
        rt::Def("__init__",
                object_params({{"edge", "Union[Tuple[Plane, int], 'InternalEdge']"},
                               {"load_case", "LoadCase"},
                               {"m1", "float"},
                               {"m2", "float", rt::none},
                               {"direction", "Direction", rt::none},
                               {"c_def", "CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "Origin", rt::none}}),
                &line_moment_on_plane_init)
            .doc(factory_doc("create_line_moment_on_plane", "."))
            .super_call(),
        property("plane", &edge_load_plane, "Plane"),
        serializer(&line_moment_on_plane_serialize_properties),
    },
};

// The stored_or_member properties return the stored value, or the named member when nothing was
// passed. The defaults are c_sys LOCAL, location LENGTH, c_def RELATIVE and origin FROM_START. The
// position properties have no default and return the stored value as is.
const rt::Class line_force_surface{
    .name = "LineForceSurface",
    .base = "StruxObject",
    .body = {
        c_sys_enum(),
        direction_enum(),
        distribution_enum(),
        rt::Enumeration{"Location", {{"LENGTH", 0}, {"PROJECTION", 1}}},
        c_def_enum(edge_c_def_doc()),
        origin_enum(edge_origin_doc()),
        rt::Def("__init__",
                object_params({{"edge", "Union[Tuple['Plane', int], 'InternalEdge']"},
                               {"load_case", "LoadCase"},
                               {"p1", "float"},
                               {"p2", "float", rt::none},
                               {"direction", "Direction", rt::none},
                               {"location", "Location", rt::none},
                               {"c_sys", "CSys", rt::none},
                               {"c_def", "CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "Origin", rt::none}}),
                &line_force_surface_init)
            .doc(factory_doc("create_line_load_on_plane"))
            .super_call(),
        property("plane", &edge_load_plane, "Plane"),
        property("load_case", &stored<"_load_case">, "LoadCase"),
        property("c_sys", &stored_or_member<"_c_sys", "LineForceSurface", "CSys", "LOCAL">, "'LineForceSurface.CSys'"),
        property("location", &stored_or_member<"_location", "LineForceSurface", "Location", "LENGTH">, "'LineForceSurface.Location'"),
        property("distribution", &line_force_surface_distribution, "'LineForceSurface.Distribution'"),
        property("c_def", &stored_or_member<"_c_def", "LineForceSurface", "CDef", "RELATIVE">, "'LineForceSurface.CDef'"),
        property("position_x1", &stored<"_position_x1">, "Optional[float]"),
        property("position_x2", &stored<"_position_x2">, "Optional[float]"),
        property("origin", &stored_or_member<"_origin", "LineForceSurface", "Origin", "FROM_START">, "'LineForceSurface.Origin'"),
        serializer(&line_force_surface_serialize_properties),
    },
};

}  // namespace ostrel::object
