// Supports: line supports along beams and plane edges, surface supports of
// planes on a subsoil, and point supports in nodes and along beams.

#include "classes.hpp"

#include <array>
#include <cstddef>

namespace ostrel::object {

namespace {

// ---- rules and forms shared by the supports ----------------------------------------------------

// The six directions, always in this order: three translations, three rotations.
constexpr std::size_t kDirections = 6;
using Six = std::array<PyObject*, kDirections>;

// Expands the pack into one id<S>() per string, in the order given. Brace initialization keeps
// that order, so index 0 is x and index 5 is rz in every table built this way.
template <fixed_string... S>
Six ids() {
    return {id<S>()...};
}

// A function-local static: the six ids are looked up on the first call, and the same array is
// returned afterwards. The three attribute tables name where the constructors store values.
const Six& freedom_attributes() {
    static const Six names = ids<"_x", "_y", "_z", "_rx", "_ry", "_rz">();
    return names;
}

const Six& stiffness_attributes() {
    static const Six names =
        ids<"_stiffness_x", "_stiffness_y", "_stiffness_z", "_stiffness_rx", "_stiffness_ry", "_stiffness_rz">();
    return names;
}

const Six& function_attributes() {
    static const Six names =
        ids<"_function_x", "_function_y", "_function_z", "_function_rx", "_function_ry", "_function_rz">();
    return names;
}

// These keys lack the leading underscore of function_attributes; index i in both tables refers to
// the same direction.
const Six& function_keys() {
    static const Six names =
        ids<"function_x", "function_y", "function_z", "function_rx", "function_ry", "function_rz">();
    return names;
}

// Each message ends in "= " and is completed by the offending freedom, which check_stiffnesses
// passes along with it to value_error. Index i must match direction i of the attribute tables.
constexpr std::array<const char*, kDirections> kStiffnessMissing = {
    "stiffness_x must be defined when x = ",   "stiffness_y must be defined when y = ",
    "stiffness_z must be defined when z = ",   "stiffness_rx must be defined when rx = ",
    "stiffness_ry must be defined when ry = ", "stiffness_rz must be defined when rz = ",
};

// Same layout as kStiffnessMissing, used when a NONLINEAR freedom lacks its function.
constexpr std::array<const char*, kDirections> kFunctionMissing = {
    "function_x must be defined when x = ",   "function_y must be defined when y = ",
    "function_z must be defined when z = ",   "function_rx must be defined when rx = ",
    "function_ry must be defined when ry = ", "function_rz must be defined when rz = ",
};

// Every direction whose stiffness is None must have a freedom that needs none.
template <class NeedsStiffness>
void check_stiffnesses(const Six& freedoms, const Six& stiffnesses, NeedsStiffness needs_stiffness) {
    // A direction fails only when its stiffness is None and needs_stiffness accepts its freedom.
    // Example: freedoms[2] FLEXIBLE with stiffnesses[2] None picks kStiffnessMissing[2], the z
    // message. A given stiffness never fails, whatever the freedom.
    for (std::size_t i = 0; i < kDirections; ++i)
        if (is_none(stiffnesses[i]) && needs_stiffness(freedoms[i])) value_error({kStiffnessMissing[i], freedoms[i]});
}

// names and values are index-aligned. values are borrowed argument pointers from the call, handed
// to set as they are.
void store_each(PyObject* self, const Six& names, const Six& values) {
    for (std::size_t i = 0; i < kDirections; ++i) set(self, names[i], values[i]);
}

using Values = std::array<ref, kDirections>;

// Each read yields an owned ref, so the returned array keeps all six objects alive on its own.
Values read_each(PyObject* self, const Six& names) {
    Values values;
    for (std::size_t i = 0; i < kDirections; ++i) values[i] = get(self, names[i]);
    return values;
}

// The collections below are made only once all six values are at hand: reading
// a value can run app code, which must never meet a half-filled list or tuple.

ref tuple_from(Values values) {
    // rt::check covers a failed allocation. The array arrives by value, so its refs belong to this
    // call. release hands each reference to the tuple, because PyTuple_SET_ITEM takes over the
    // reference instead of adding one.
    ref result = rt::check(PyTuple_New(kDirections));
    for (std::size_t i = 0; i < kDirections; ++i)
        PyTuple_SET_ITEM(result.get(), static_cast<Py_ssize_t>(i), values[i].release());
    return result;
}

// Same transfer as tuple_from: PyList_SET_ITEM also takes over each released reference, and the
// list is filled completely before it is returned.
ref list_from(Values values) {
    ref result = rt::check(PyList_New(kDirections));
    for (std::size_t i = 0; i < kDirections; ++i)
        PyList_SET_ITEM(result.get(), static_cast<Py_ssize_t>(i), values[i].release());
    return result;
}

// A new tuple of the stored values, in direction order.
ref tuple_of(PyObject* self, const Six& names) { return tuple_from(read_each(self, names)); }

// A new list of the stored values, in direction order.
ref list_of(PyObject* self, const Six& names) { return list_from(read_each(self, names)); }

// A new list of the stored freedoms' values, None for a direction without one.
ref freedom_values(PyObject* self) {
    // Example: with only x FLEXIBLE and the rest None, the list holds value_of(FLEXIBLE) first,
    // then None five times.
    Values values;
    for (std::size_t i = 0; i < kDirections; ++i) {
        ref freedom = get(self, freedom_attributes()[i]);
        values[i] = is_none(freedom.get()) ? freedom : value_of(freedom.get());
    }
    return list_from(std::move(values));
}

// ---- LineSupport ---------------------------------------------------------------------------------

// Arguments of the line support constructor: self, object_id, name, then
// freedom, stiffness and function for each direction, then the placement.
constexpr std::size_t kFirstDirection = 3;
// With kFirstDirection 3, direction i has its freedom at 3 + 3i, its stiffness at 4 + 3i and its
// function at 5 + 3i, so x uses 3 to 5 and rz uses 18 to 20. kPlacement is 3 + 18 = 21, giving
// c_sys at 21 through origin at 25. This matches the 23 parameters of LineSupport's __init__ after
// self, object_id and name.
constexpr std::size_t kPlacement = kFirstDirection + 3 * kDirections;

ref line_support_init(const rt::Call& call) {
    PyObject* self = call[0];
    Six freedoms{}, stiffnesses{}, functions{};
    for (std::size_t i = 0; i < kDirections; ++i) {
        freedoms[i] = call[kFirstDirection + 3 * i];
        stiffnesses[i] = call[kFirstDirection + 3 * i + 1];
        functions[i] = call[kFirstDirection + 3 * i + 2];
    }
    PyObject* c_sys = call[kPlacement];
    PyObject* c_def = call[kPlacement + 1];
    PyObject* position_x1 = call[kPlacement + 2];
    PyObject* position_x2 = call[kPlacement + 3];
    PyObject* origin = call[kPlacement + 4];

    // call[1] and call[2] are object_id and name.
    init_base(call, call[1], call[2]);

    // Press-only and tension-only freedoms are for translations only.
    constexpr std::array<const char*, 3> rotation_refused = {
        "rx must be of type FREE | RIGID | FLEXIBLE | NONLINEAR",
        "ry must be of type FREE | RIGID | FLEXIBLE | NONLINEAR",
        "rz must be of type FREE | RIGID | FLEXIBLE | NONLINEAR",
    };
    // The four freedoms a rotation may take. RIGID_PRESS_ONLY, RIGID_TENSION_ONLY and the two
    // FLEXIBLE_ variants are refused for rx, ry and rz.
    ref free = member<"LineSupport", "Freedom", "FREE">(call);
    ref rigid = member<"LineSupport", "Freedom", "RIGID">(call);
    ref flexible = member<"LineSupport", "Freedom", "FLEXIBLE">(call);
    ref nonlinear = member<"LineSupport", "Freedom", "NONLINEAR">(call);
    ref rotation_freedoms = rt::tuple(free, rigid, flexible, nonlinear);
    // r runs over freedoms 3 to 5, the rotations. A false value, such as None for an omitted
    // direction, skips the test. rt::check turns the -1 that PySequence_Contains returns on error
    // into a raised exception. Example: ry RIGID_PRESS_ONLY is not in rotation_freedoms, so
    // rotation_refused[1] is raised.
    for (std::size_t r = 0; r < 3; ++r) {
        PyObject* freedom = freedoms[3 + r];
        if (rt::truth(freedom) && !rt::check(PySequence_Contains(rotation_freedoms.get(), freedom)))
            rt::raise(PyExc_ValueError, rotation_refused[r]);
    }

    // The freedoms that need a stiffness are FLEXIBLE, both FLEXIBLE_ variants and NONLINEAR.
    // FREE, RIGID and the RIGID_ variants pass with stiffness None.
    ref with_stiffness = rt::tuple(flexible, member<"LineSupport", "Freedom", "FLEXIBLE_PRESS_ONLY">(call),
                                   member<"LineSupport", "Freedom", "FLEXIBLE_TENSION_ONLY">(call), nonlinear);
    // The lambda captures with_stiffness by reference; the tuple stays alive for the whole
    // check_stiffnesses call.
    check_stiffnesses(freedoms, stiffnesses, [&with_stiffness](PyObject* freedom) {
        return rt::check(PySequence_Contains(with_stiffness.get(), freedom)) != 0;
    });

    // Only NONLINEAR needs a function, so a NONLINEAR direction must carry both a stiffness,
    // checked above, and a function. Example: z NONLINEAR with function_z None raises
    // kFunctionMissing[2].
    for (std::size_t i = 0; i < kDirections; ++i)
        if (is_none(functions[i]) && equals(freedoms[i], nonlinear.get()))
            value_error({kFunctionMissing[i], freedoms[i]});

    // Storing starts only after every check has passed, so a ValueError from the checks leaves no
    // direction or placement attribute written. init_base has already run by then.
    store_each(self, freedom_attributes(), freedoms);
    store_each(self, stiffness_attributes(), stiffnesses);
    store_each(self, function_attributes(), functions);
    set<"c_sys">(self, c_sys);
    set<"c_def">(self, c_def);
    set<"position_x1">(self, position_x1);
    set<"position_x2">(self, position_x2);
    set<"origin">(self, origin);
    return {};
}

// Returns CUSTOM for every line support, whatever its freedoms.
ref line_support_constraint(const rt::Call& call) { return member<"LineSupport", "Constraint", "CUSTOM">(call); }

// The stored freedoms, RIGID where a direction holds a false value.
ref line_support_freedom(const rt::Call& call) {
    // A direction left as None therefore reads back as RIGID. The tuple is built through
    // tuple_from only after all six entries are final.
    PyObject* self = call[0];
    Values freedoms;
    for (std::size_t i = 0; i < kDirections; ++i) {
        freedoms[i] = get(self, freedom_attributes()[i]);
        if (!rt::truth(freedoms[i].get())) freedoms[i] = member<"LineSupport", "Freedom", "RIGID">(call);
    }
    return tuple_from(std::move(freedoms));
}

// Stiffnesses come back as stored, including None for a direction given none.
ref line_support_stiffness(const rt::Call& call) { return tuple_of(call[0], stiffness_attributes()); }

// ---- LineSupportLine -----------------------------------------------------------------------------

ref line_support_line_init(const rt::Call& call) {
    // Twenty-eight names. beam comes before the direction triples, and extent sits between c_sys
    // and c_def, matching line_support_line's parameter list.
    auto [self, object_id, name, beam, x, stiffness_x, function_x, y, stiffness_y, function_y, z, stiffness_z,
          function_z, rx, stiffness_rx, function_rx, ry, stiffness_ry, function_ry, rz, stiffness_rz, function_rz,
          c_sys, extent, c_def, position_x1, position_x2, origin] = call.args<28>();
    // LineSupport's __init__ receives the 25 values without beam and extent, in its own order. Its
    // checks and stores therefore run before beam and extent are set here.
    call.call_super(id<"__init__">(),
                    {object_id, name, x, stiffness_x, function_x, y, stiffness_y, function_y, z, stiffness_z,
                     function_z, rx, stiffness_rx, function_rx, ry, stiffness_ry, function_ry, rz, stiffness_rz,
                     function_rz, c_sys, c_def, position_x1, position_x2, origin});
    set<"_beam">(self, beam);
    set<"extent">(self, extent);
    return {};
}

// Every line support on a beam reports the LINE spring type.
ref line_support_line_spring_type(const rt::Call& call) { return member<"LineSupport", "Type", "LINE">(call); }

ref line_support_line_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_id<"beam">(get<"_beam">(self));
    // Reads the freedom property, so omitted directions reach values_of as RIGID.
    properties.put<"freedom">(values_of(get<"freedom">(self).get()));
    ref stiffness = get<"stiffness">(self);
    // Stiffness is written only when any_set accepts the tuple of six values.
    if (any_set(stiffness.get())) properties.put<"stiffness">(stiffness);
    const auto functions = read_each(self, function_attributes());
    // Functions go into the dictionary one at a time because PyDict_SetItem takes the runtime key
    // from function_keys. Each set function is written as its object id; a direction without one
    // gets no key.
    for (std::size_t i = 0; i < kDirections; ++i)
        if (rt::truth(functions[i].get()))
            rt::check(PyDict_SetItem(properties.get(), function_keys()[i], object_id_of(functions[i].get()).get()));
    return properties.put_value_if_set<"c_sys">(get<"c_sys">(self))
        .put_value_if_set<"extent">(get<"extent">(self))
        .put_value_if_set<"c_def">(get<"c_def">(self))
        .put_if_set<"position_x1">(get<"position_x1">(self))
        .put_if_set<"position_x2">(get<"position_x2">(self))
        .put_value_if_set<"origin">(get<"origin">(self))
        .done();
}

// ---- LineSupportSurface --------------------------------------------------------------------------

ref line_support_surface_init(const rt::Call& call) {
    // Twenty-one names: the edge, then a freedom and a stiffness per direction with no function
    // parameters, then the placement.
    auto [self, object_id, name, edge, x, stiffness_x, y, stiffness_y, z, stiffness_z, rx, stiffness_rx, ry,
          stiffness_ry, rz, stiffness_rz, c_sys, c_def, position_x1, position_x2, origin] = call.args<21>();
    // Py_None fills every function slot of LineSupport's argument layout, so a NONLINEAR direction
    // here always fails the function check in line_support_init.
    PyObject* none = Py_None;
    call.call_super(id<"__init__">(),
                    {object_id, name, x, stiffness_x, none, y, stiffness_y, none, z, stiffness_z, none, rx,
                     stiffness_rx, none, ry, stiffness_ry, none, rz, stiffness_rz, none, c_sys, c_def, position_x1,
                     position_x2, origin});
    // The edge and positions are checked after the base constructor has run its freedom checks and
    // stored its attributes. check_positions receives the ABSOLUTE member of LineSupport.CDef
    // alongside c_def and both positions.
    check_plane_edge(edge);
    check_positions(c_def, member<"LineSupport", "CDef", "ABSOLUTE">(call).get(), position_x1, position_x2);
    set<"_edge">(self, edge);
    return {};
}

// The plane is derived from the stored edge on every read; it is not stored itself.
ref line_support_surface_plane(const rt::Call& call) { return plane_of_edge(get<"_edge">(call[0]).get()); }

ref line_support_surface_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    // The edge is written through written_edge rather than as an id.
    properties.put<"edge">(written_edge(get<"_edge">(self).get()));
    // Unlike LineSupportLine, freedom comes from the raw stored values with None kept, and it is
    // written only when any_set accepts the list.
    ref freedom = freedom_values(self);
    if (any_set(freedom.get())) properties.put<"freedom">(freedom);
    ref stiffness = get<"stiffness">(self);
    if (any_set(stiffness.get())) properties.put<"stiffness">(stiffness);
    return properties.put_value_if_set<"c_sys">(get<"c_sys">(self))
        .put_value_if_set<"c_def">(get<"c_def">(self))
        .put_if_set<"position_x1">(get<"position_x1">(self))
        .put_if_set<"position_x2">(get<"position_x2">(self))
        .put_value_if_set<"origin">(get<"origin">(self))
        .done();
}

// ---- SurfaceSupportSurface -----------------------------------------------------------------------

ref surface_support_surface_init(const rt::Call& call) {
    // Stores plane and subsoil without checks; the serializer writes both as ids.
    auto [self, object_id, name, plane, subsoil] = call.args<5>();
    init_base(call, object_id, name);
    set<"_plane">(self, plane);
    set<"_subsoil">(self, subsoil);
    return {};
}

ref surface_support_surface_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"plane">(get<"_plane">(self))
        .put_id<"subsoil">(get<"_subsoil">(self))
        .done();
}

// ---- PointSupport --------------------------------------------------------------------------------

ref point_support_init(const rt::Call& call) {
    // Ten names in the order of point_support's parameters. freedom and stiffness arrive as whole
    // tuples, not per direction, and nothing here checks them against each other.
    auto [self, object_id, name, node, spring_type, freedom, stiffness, c_sys, default_size, angle] =
        call.args<10>();
    init_base(call, object_id, name);
    set<"_node">(self, node);
    set<"spring_type">(self, spring_type);
    set<"freedom">(self, freedom);
    set<"stiffness">(self, stiffness);
    set<"default_size">(self, default_size);
    set<"c_sys">(self, c_sys);
    // angle is kept under _angle with no property of its own, so only the serializer reads it.
    set<"_angle">(self, angle);
    return {};
}

// Like LineSupport, always returns CUSTOM.
ref point_support_constraint(const rt::Call& call) { return member<"PointSupport", "Constraint", "CUSTOM">(call); }

// Every key except angle is written unconditionally, constraint through the property above.
// default_size defaults to 0.2, so it is set unless a caller passes None.
ref point_support_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_id<"node">(get<"_node">(self))
        .put_value<"constraint">(get<"constraint">(self))
        .put_value<"spring_type">(get<"spring_type">(self))
        .put<"freedom">(value_tuple(get<"freedom">(self).get()))
        .put<"stiffness">(get<"stiffness">(self))
        .put<"default_size">(get<"default_size">(self))
        .put_value<"c_sys">(get<"c_sys">(self));
    ref angle = get<"_angle">(self);
    // A false angle, such as the default None, leaves the key out.
    if (rt::truth(angle.get())) properties.put<"angle">(angle);
    return properties.done();
}

// ---- PointSupportLine ----------------------------------------------------------------------------

ref point_support_line_init(const rt::Call& call) {
    // Twenty-three names: beam, a freedom and a stiffness per direction, then default_size, the
    // placement, repeat and delta_x.
    auto [self, object_id, name, beam, x, stiffness_x, y, stiffness_y, z, stiffness_z, rx, stiffness_rx, ry,
          stiffness_ry, rz, stiffness_rz, default_size, c_sys, c_def, position_x, origin, repeat, delta_x] =
        call.args<23>();
    init_base(call, object_id, name);

    // Borrowed pointers from the call, packed in direction order so the shared check and store
    // helpers apply.
    const Six freedoms = {x, y, z, rx, ry, rz};
    const Six stiffnesses = {stiffness_x, stiffness_y, stiffness_z, stiffness_rx, stiffness_ry, stiffness_rz};
    // Only FLEXIBLE needs a stiffness here. The lambda looks up the Freedom enumeration through
    // self on each call and compares the freedom with its FLEXIBLE member. Example: rz FLEXIBLE
    // with stiffness_rz None raises the rz message.
    check_stiffnesses(freedoms, stiffnesses, [self](PyObject* freedom) {
        ref enumeration = get<"Freedom">(self);
        return equals(freedom, get<"FLEXIBLE">(enumeration.get()).get());
    });

    // repeat None skips both checks. Otherwise 0 or any value below 1 raises, 1 passes with or
    // without delta_x, and 3 needs delta_x. rt::check turns the -1 of a failed comparison into an
    // exception.
    if (!is_none(repeat)) {
        ref one = rt::new_int(1);
        if (rt::check(PyObject_RichCompareBool(repeat, one.get(), Py_LT)))
            rt::raise(PyExc_ValueError, "repeat must be higher than 0");
        if (rt::check(PyObject_RichCompareBool(repeat, one.get(), Py_GT)) && is_none(delta_x))
            rt::raise(PyExc_ValueError, "delta_x must be defined when repeat is higher than 1");
    }

    // Every value goes to an underscored attribute, and the serializer below reads the same names.
    set<"_beam">(self, beam);
    store_each(self, freedom_attributes(), freedoms);
    store_each(self, stiffness_attributes(), stiffnesses);
    set<"_default_size">(self, default_size);
    set<"_c_sys">(self, c_sys);
    set<"_c_def">(self, c_def);
    set<"_position_x">(self, position_x);
    set<"_origin">(self, origin);
    set<"_repeat">(self, repeat);
    set<"_delta_x">(self, delta_x);
    return {};
}

ref point_support_line_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_id<"beam">(get<"_beam">(self));
    // Freedom and stiffness are lists of the raw stored values, each written only when any_set
    // accepts it. The remaining keys all use _if_set forms.
    ref freedom = freedom_values(self);
    if (any_set(freedom.get())) properties.put<"freedom">(freedom);
    ref stiffness = list_of(self, stiffness_attributes());
    if (any_set(stiffness.get())) properties.put<"stiffness">(stiffness);
    return properties.put_if_set<"default_size">(get<"_default_size">(self))
        .put_value_if_set<"c_sys">(get<"_c_sys">(self))
        .put_value_if_set<"c_def">(get<"_c_def">(self))
        .put_if_set<"position_x">(get<"_position_x">(self))
        .put_value_if_set<"origin">(get<"_origin">(self))
        .put_if_set<"repeat">(get<"_repeat">(self))
        .put_if_set<"delta_x">(get<"_delta_x">(self))
        .done();
}

// ---- documentation -------------------------------------------------------------------------------

std::string coordinate_definition_doc() {
    // Shared by the CDef enumerations of LineSupport and PointSupportLine.
    return member_list({
        {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
        {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
    });
}

// Shared by the Origin enumerations of LineSupport and PointSupportLine.
std::string origin_doc() {
    return member_list({
        {"FROM_START", "position is measured from the beginning of the beam"},
        {"FROM_END", "position is measured from the end of the beam"},
    });
}

// Describes the three-member Freedom of PointSupport and PointSupportLine, not the eight-member
// LineSupport.Freedom.
std::string point_freedom_doc() {
    return member_list({
        {"FREE", "The support is free in the specified direction. That is it imposes no constraint in the direction."},
        {"RIGID", "The support in fully rigid in the specified direction."},
        {"FLEXIBLE",
         "The support is flexible (elastic) in the specified direction. The user has to define the\n"
         "required stiffness of the support."},
    });
}

// Type strings for LineSupport's freedom and stiffness properties, with one entry per direction.
constexpr const char* kLineFreedoms =
    "Tuple['LineSupport.Freedom', 'LineSupport.Freedom', 'LineSupport.Freedom', 'LineSupport.Freedom', "
    "'LineSupport.Freedom', 'LineSupport.Freedom']";
constexpr const char* kLineStiffnesses =
    "Tuple[Optional[float], Optional[float], Optional[float], Optional[float], Optional[float], Optional[float]]";

}  // namespace

// Marked abstract through .abstract(). LineSupportLine and LineSupportSurface build on its
// __init__ and inherit the constraint, freedom, stiffness and function properties.
const rt::Class line_support{
    .name = "LineSupport",
    .base = "StruxObject",
    .doc = " Abstract base class of all line supports. ",
    .body = {
        rt::Enumeration{"Constraint", {{"FIXED", 0}, {"HINGED", 1}, {"SLIDING", 2}, {"CUSTOM", 3}}},
        rt::Enumeration{"Type", {{"LINE", 0}, {"FOUNDATION_STRIP", 1}, {"WALL", 2}}},
        rt::Enumeration{"Freedom",
                        {{"FREE", 0},
                         {"RIGID", 1},
                         {"FLEXIBLE", 2},
                         {"RIGID_PRESS_ONLY", 3},
                         {"RIGID_TENSION_ONLY", 4},
                         {"FLEXIBLE_PRESS_ONLY", 5},
                         {"FLEXIBLE_TENSION_ONLY", 6},
                         {"NONLINEAR", 7}}},
        rt::Enumeration{"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}},
        rt::Enumeration{"CDef", {{"ABSOLUTE", 0}, {"RELATIVE", 1}}, coordinate_definition_doc()},
        rt::Enumeration{"Extent",
                        {{"FULL", 0}, {"SPAN", 1}},
                        member_list({{"FULL", "support across the full length"}, {"SPAN", "support across a span"}})},
        rt::Enumeration{"Origin", {{"FROM_START", 0}, {"FROM_END", 1}}, origin_doc()},
        rt::Def("__init__",
                object_params({{"x", "Freedom", rt::none},
                               {"stiffness_x", "float", rt::none},
                               {"function_x", "NonLinearFunction", rt::none},
                               {"y", "Freedom", rt::none},
                               {"stiffness_y", "float", rt::none},
                               {"function_y", "NonLinearFunction", rt::none},
                               {"z", "Freedom", rt::none},
                               {"stiffness_z", "float", rt::none},
                               {"function_z", "NonLinearFunction", rt::none},
                               {"rx", "Freedom", rt::none},
                               {"stiffness_rx", "float", rt::none},
                               {"function_rx", "NonLinearFunction", rt::none},
                               {"ry", "Freedom", rt::none},
                               {"stiffness_ry", "float", rt::none},
                               {"function_ry", "NonLinearFunction", rt::none},
                               {"rz", "Freedom", rt::none},
                               {"stiffness_rz", "float", rt::none},
                               {"function_rz", "NonLinearFunction", rt::none},
                               {"c_sys", "CSys", rt::none},
                               {"c_def", "CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "Origin", rt::none}}),
                &line_support_init)
            .abstract()
            .super_call(),
        property("constraint", &line_support_constraint, "'LineSupport.Constraint'"),
        property("freedom", &line_support_freedom, kLineFreedoms),
        property("stiffness", &line_support_stiffness, kLineStiffnesses),
        property("function_x", &stored<"_function_x">, "Optional[NonLinearFunction]"),
        property("function_y", &stored<"_function_y">, "Optional[NonLinearFunction]"),
        property("function_z", &stored<"_function_z">, "Optional[NonLinearFunction]"),
        property("function_rx", &stored<"_function_rx">, "Optional[NonLinearFunction]"),
        property("function_ry", &stored<"_function_ry">, "Optional[NonLinearFunction]"),
        property("function_rz", &stored<"_function_rz">, "Optional[NonLinearFunction]"),
    },
};

// Parameters are typed with the LineSupport. prefix because the enumerations live on the base
// class.
const rt::Class line_support_line{
    .name = "LineSupportLine",
    .base = "LineSupport",
    .body = {
        rt::Def("__init__",
                object_params({{"beam", "Beam"},
                               {"x", "LineSupport.Freedom", rt::none},
                               {"stiffness_x", "float", rt::none},
                               {"function_x", "NonLinearFunction", rt::none},
                               {"y", "LineSupport.Freedom", rt::none},
                               {"stiffness_y", "float", rt::none},
                               {"function_y", "NonLinearFunction", rt::none},
                               {"z", "LineSupport.Freedom", rt::none},
                               {"stiffness_z", "float", rt::none},
                               {"function_z", "NonLinearFunction", rt::none},
                               {"rx", "LineSupport.Freedom", rt::none},
                               {"stiffness_rx", "float", rt::none},
                               {"function_rx", "NonLinearFunction", rt::none},
                               {"ry", "LineSupport.Freedom", rt::none},
                               {"stiffness_ry", "float", rt::none},
                               {"function_ry", "NonLinearFunction", rt::none},
                               {"rz", "LineSupport.Freedom", rt::none},
                               {"stiffness_rz", "float", rt::none},
                               {"function_rz", "NonLinearFunction", rt::none},
                               {"c_sys", "LineSupport.CSys", rt::none},
                               {"extent", "LineSupport.Extent", rt::none},
                               {"c_def", "LineSupport.CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "LineSupport.Origin", rt::none}}),
                &line_support_line_init)
            .doc(factory_doc("create_line_support_on_beam"))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        property("spring_type", &line_support_line_spring_type, "LineSupport.Type"),
        serializer(&line_support_line_serialize_properties),
    },
};

// No function parameters are offered; line_support_surface_init passes None for each of them to
// the base.
const rt::Class line_support_surface{
    .name = "LineSupportSurface",
    .base = "LineSupport",
    .body = {
        rt::Def("__init__",
                object_params({{"edge", "Union[Tuple[Plane, int], 'InternalEdge']"},
                               {"x", "LineSupport.Freedom", rt::none},
                               {"stiffness_x", "float", rt::none},
                               {"y", "LineSupport.Freedom", rt::none},
                               {"stiffness_y", "float", rt::none},
                               {"z", "LineSupport.Freedom", rt::none},
                               {"stiffness_z", "float", rt::none},
                               {"rx", "LineSupport.Freedom", rt::none},
                               {"stiffness_rx", "float", rt::none},
                               {"ry", "LineSupport.Freedom", rt::none},
                               {"stiffness_ry", "float", rt::none},
                               {"rz", "LineSupport.Freedom", rt::none},
                               {"stiffness_rz", "float", rt::none},
                               {"c_sys", "LineSupport.CSys", rt::none},
                               {"c_def", "LineSupport.CDef", rt::none},
                               {"position_x1", "float", rt::none},
                               {"position_x2", "float", rt::none},
                               {"origin", "LineSupport.Origin", rt::none}}),
                &line_support_surface_init)
            .doc(factory_doc("create_line_support_on_plane"))
            .super_call(),
        property("plane", &line_support_surface_plane, "Plane"),
        serializer(&line_support_surface_serialize_properties),
    },
};

// Carries no directional data, only a plane and a subsoil.
const rt::Class surface_support_surface{
    .name = "SurfaceSupportSurface",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"plane", "Plane"}, {"subsoil", "Subsoil"}}),
                &surface_support_surface_init)
            .doc(factory_doc("create_surface_support"))
            .super_call(),
        property("plane", &stored<"_plane">, "Plane"),
        property("subsoil", &stored<"_subsoil">, "Subsoil"),
        serializer(&surface_support_surface_serialize_properties),
    },
};

// freedom and stiffness take six-element tuples at once. default_size is the only parameter with a
// value default, 0.2.
const rt::Class point_support{
    .name = "PointSupport",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Constraint", {{"FIXED", 0}, {"HINGED", 1}, {"SLIDING", 2}, {"CUSTOM", 3}}},
        rt::Enumeration{"Type", {{"STANDARD", 0}, {"PAD_FOUNDATION", 1}, {"COLUMN", 2}}},
        rt::Enumeration{"Freedom", {{"FREE", 0}, {"RIGID", 1}, {"FLEXIBLE", 2}}, point_freedom_doc()},
        rt::Enumeration{"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}},
        rt::Def("__init__",
                object_params({{"node", "Node"},
                               {"spring_type", "Type"},
                               {"freedom", "Tuple[Freedom, Freedom, Freedom, Freedom, Freedom, Freedom]"},
                               {"stiffness", "Tuple[float, float, float, float, float, float]"},
                               {"c_sys", "CSys"},
                               {"default_size", "float", rt::real(0.2)},
                               {"angle", "Tuple[float, float, float]", rt::none}}),
                &point_support_init)
            .doc(factory_doc("create_point_support"))
            .super_call(),
        property("node", &stored<"_node">, "Node"),
        property("constraint", &point_support_constraint, "'PointSupport.Constraint'"),
        serializer(&point_support_serialize_properties),
    },
};

// Defines its own Freedom, CSys, CDef and Origin instead of reusing LineSupport's. It declares no
// properties, so the stored values are reached only through their underscored names.
const rt::Class point_support_line{
    .name = "PointSupportLine",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Freedom", {{"FREE", 0}, {"RIGID", 1}, {"FLEXIBLE", 2}}, point_freedom_doc()},
        rt::Enumeration{"CSys", {{"GLOBAL", 0}, {"LOCAL", 1}}},
        rt::Enumeration{"CDef", {{"ABSOLUTE", 0}, {"RELATIVE", 1}}, coordinate_definition_doc()},
        rt::Enumeration{"Origin", {{"FROM_START", 0}, {"FROM_END", 1}}, origin_doc()},
        rt::Def("__init__",
                object_params({{"beam", "Beam"},
                               {"x", "'PointSupportLine.Freedom'", rt::none},
                               {"stiffness_x", "float", rt::none},
                               {"y", "'PointSupportLine.Freedom'", rt::none},
                               {"stiffness_y", "float", rt::none},
                               {"z", "'PointSupportLine.Freedom'", rt::none},
                               {"stiffness_z", "float", rt::none},
                               {"rx", "'PointSupportLine.Freedom'", rt::none},
                               {"stiffness_rx", "float", rt::none},
                               {"ry", "'PointSupportLine.Freedom'", rt::none},
                               {"stiffness_ry", "float", rt::none},
                               {"rz", "'PointSupportLine.Freedom'", rt::none},
                               {"stiffness_rz", "float", rt::none},
                               {"default_size", "float", rt::none},
                               {"c_sys", "'PointSupportLine.CSys'", rt::none},
                               {"c_def", "'PointSupportLine.CDef'", rt::none},
                               {"position_x", "float", rt::none},
                               {"origin", "'PointSupportLine.Origin'", rt::none},
                               {"repeat", "int", rt::none},
                               {"delta_x", "float", rt::none}}),
                &point_support_line_init)
            .doc(factory_doc("create_point_support_on_beam"))
            .super_call(),
        serializer(&point_support_line_serialize_properties),
    },
};

}  // namespace ostrel::object
