// Load combinations, result classes, integration and averaging strips, and
// sections on planes.

#include "classes.hpp"

#include "runtime/unpack.hpp"

#include <vector>

namespace ostrel::object {

namespace {

// `len(items) != len(set(items))`: some item is held twice. The length is
// taken first; the set compares the items by their own hashing and equality.
bool holds_an_item_twice(PyObject* items) {
    // PyObject_Size returns -1 with an exception set on failure, hence the raise on a negative
    // size.
    const Py_ssize_t size = PyObject_Size(items);
    if (size < 0) rt::raise();
    // The set is built from the same items, so an unhashable item makes PySet_New fail and
    // rt::check raises that error.
    ref distinct = rt::check(PySet_New(items));
    const Py_ssize_t distinct_size = PySet_Size(distinct.get());
    if (distinct_size < 0) rt::raise();
    // For [a, b, a] the length is 3 and the set holds 2 items, so the result is true; for an empty
    // list both are 0.
    return size != distinct_size;
}

// ---- LoadCombination, NonLinearLoadCombination -------------------------------------------------

ref combination_init(const rt::Call& call) {
    // The parameters arrive in declaration order; description is keyword-only and defaults to None
    // (see combination_params), and the "*" marker takes no slot.
    auto [self, object_id, name, combination_type, load_cases, description] = call.args<6>();
    // The base constructor receives object_id and name; this class stores only its own three
    // attributes.
    init_base(call, object_id, name);
    set<"combination_type">(self, combination_type);
    // Read back through the load_cases property as a new dict and through the serialiser as
    // (object_id, coefficient) pairs.
    set<"_load_cases">(self, load_cases);
    set<"_description">(self, description);
    return {};
}

// `dict(self._load_cases)`
ref combination_load_cases(const rt::Call& call) {
    ref load_cases = get<"_load_cases">(call[0]);
    // Calling the dict type builds a new dict on each read, so a caller who changes the returned
    // dict leaves _load_cases as it was.
    return rt::call(reinterpret_cast<PyObject*>(&PyDict_Type), load_cases.get());
}

// `[(load_case.object_id, coefficient) for load_case, coefficient in self._load_cases.items()]`
ref written_load_cases(PyObject* load_cases) {
    // Any mapping with an items() method works here, not only a dict.
    ref items = rt::call_method<"items">(load_cases);
    ref iterator = rt::check(PyObject_GetIter(items.get()));
    ref pairs = rt::check(PyList_New(0));
    // PyIter_Next returns null both when the iterator is exhausted and on error; the loop stops on
    // either, and the check after it tells them apart.
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        auto [load_case, coefficient] = rt::unpack_pair(item.get());
        // Keys are written by their object_id and coefficients unchanged: {case with object_id 7:
        // 1.35} becomes [(7, 1.35)].
        ref pair = rt::tuple(object_id_of(load_case.get()), std::move(coefficient));
        rt::check(PyList_Append(pairs.get(), pair.get()));
    }
    // An error pending after the loop came from the iterator, not from exhaustion, so it is raised
    // instead of returning a partial list.
    if (PyErr_Occurred()) rt::raise();
    return pairs;
}

// Keys are written in this order: combination_type as its enumeration value, load_cases as a list
// of pairs, and description only when it is not None.
ref combination_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    // put_value writes the member's value, so LoadCombination.Type.LINEAR_ULTIMATE is written as
    // 2.
    properties.put_value<"combination_type">(get<"combination_type">(self));
    properties.put<"load_cases">(written_load_cases(get<"_load_cases">(self).get()));
    properties.put_if_set<"description">(get<"_description">(self));
    return properties.done();
}

// ---- ResultClass ---------------------------------------------------------------------------------

ref result_class_init(const rt::Call& call) {
    auto [self, object_id, name, combinations, nonlinear_combinations] = call.args<5>();
    init_base(call, object_id, name);
    // Only when both lists test false is the result class rejected: [] and [] raise, while [c1]
    // and [] pass.
    if (!rt::truth(combinations) && !rt::truth(nonlinear_combinations))
        rt::raise(PyExc_ValueError,
                  "A result class should at least consist of 'combinations' or 'nonlinear_combinations'.");
    // Each list is checked on its own, so the same object in both lists is not caught; the check
    // uses the items' own equality and hashing.
    if (holds_an_item_twice(combinations))
        rt::raise(PyExc_ValueError, "A result class can only consist of a unique set of load combinations.");
    if (holds_an_item_twice(nonlinear_combinations))
        rt::raise(PyExc_ValueError,
                  "A result class can only consist of a unique set of nonlinear load combinations.");
    // The lists are stored only after every check passes, although the base constructor has
    // already run by then.
    set<"_combinations">(self, combinations);
    set<"_nonlinear_combinations">(self, nonlinear_combinations);
    return {};
}

// An empty list is left out, so the dict may hold only one of the two keys; each list is written
// as the object_id of its items, in order.
ref result_class_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    ref combinations = get<"_combinations">(self);
    if (rt::truth(combinations.get())) properties.put<"combinations">(object_ids(combinations.get()));
    ref nonlinear_combinations = get<"_nonlinear_combinations">(self);
    if (rt::truth(nonlinear_combinations.get()))
        properties.put<"nonlinear_combinations">(object_ids(nonlinear_combinations.get()));
    return properties.done();
}

// ---- IntegrationStrip ----------------------------------------------------------------------------

ref integration_strip_init(const rt::Call& call) {
    // Nine parameters in declaration order, self first; the two effective width values default to
    // the members with value 0.
    auto [self, object_id, name, plane, point_1, point_2, width, effective_width_geometry,
          effective_width_definition] = call.args<9>();
    init_base(call, object_id, name);
    // Stored privately and exposed through the read-only plane property; the serialiser writes it
    // by object_id.
    set<"_plane">(self, plane);
    set<"point_1">(self, point_1);
    set<"point_2">(self, point_2);
    set<"width">(self, width);
    set<"_effective_width_geometry">(self, effective_width_geometry);
    set<"_effective_width_definition">(self, effective_width_definition);
    return {};
}

// The two enumeration members are written as their values, the plane as its object_id, and width
// and both points as stored.
ref integration_strip_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_value<"effective_width_geometry">(get<"_effective_width_geometry">(self));
    properties.put_value<"effective_width_definition">(get<"_effective_width_definition">(self));
    properties.put<"width">(get<"width">(self));
    properties.put_id<"plane">(get<"_plane">(self));
    properties.put<"point_1">(get<"point_1">(self));
    properties.put<"point_2">(get<"point_2">(self));
    return properties.done();
}

// ---- AveragingStrip ------------------------------------------------------------------------------

ref averaging_strip_init(const rt::Call& call) {
    // strip_type is stored under _type and written under the key "type".
    auto [self, object_id, name, plane, strip_type, point_1, width, length, angle, direction] = call.args<10>();
    init_base(call, object_id, name);
    set<"_plane">(self, plane);
    set<"_type">(self, strip_type);
    set<"point_1">(self, point_1);
    set<"width">(self, width);
    set<"length">(self, length);
    set<"angle">(self, angle);
    set<"direction">(self, direction);
    return {};
}

// type and direction are written as member values and the plane as its object_id; point, width,
// length and angle are written as stored.
ref averaging_strip_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put_id<"plane">(get<"_plane">(self));
    properties.put_value<"type">(get<"_type">(self));
    properties.put<"point_1">(get<"point_1">(self));
    properties.put<"width">(get<"width">(self));
    properties.put<"length">(get<"length">(self));
    properties.put<"angle">(get<"angle">(self));
    // Direction.BOTH, for example, is written as 2.
    properties.put_value<"direction">(get<"direction">(self));
    return properties.done();
}

// ---- SectionOnPlane ------------------------------------------------------------------------------

ref section_on_plane_init(const rt::Call& call) {
    auto [self, object_id, name, point_1, point_2, draw, direction_of_cut] = call.args<7>();
    // Unlike the other constructors in this file, the base constructor gets object_id and name as
    // keyword arguments.
    init_base_by_keyword(call, object_id, name);
    set<"point_1">(self, point_1);
    set<"point_2">(self, point_2);
    set<"_draw">(self, draw);
    set<"_direction_of_cut">(self, direction_of_cut);
    return {};
}

// draw and direction_of_cut are optional; each is left out when None, and draw is written as its
// member's value, e.g. Draw.X_DIRECTION as 2.
ref section_on_plane_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    Properties properties;
    properties.put<"point_1">(get<"point_1">(self));
    properties.put<"point_2">(get<"point_2">(self));
    properties.put_value_if_set<"draw">(get<"_draw">(self));
    properties.put_if_set<"direction_of_cut">(get<"_direction_of_cut">(self));
    return properties.done();
}

// ---- declarations --------------------------------------------------------------------------------

constexpr const char* kNonLinearCombinationInitDoc =
    "\n        Do not use this __init__ directly, but create the object by"
    "\n         :meth:`~.strux.Model.create_nonlinear_load_combination`"
    "\n        ";

// Shared by both combination classes; "*" makes description keyword-only, with None as its
// default.
std::vector<rt::Param> combination_params() {
    return object_params({{"combination_type", "Type"},
                          {"load_cases", "Dict[LoadCase, float]"},
                          {"*"},
                          {"description", "str", rt::none}});
}

}  // namespace

// combination_type is annotated with the nested Type enumeration, whose twelve members carry the
// values 0 to 11 that the serialiser writes.
const rt::Class load_combination{
    .name = "LoadCombination",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{
            .name = "Type",
            .members = {{"ENVELOPE_ULTIMATE", 0},
                        {"ENVELOPE_SERVICEABILITY", 1},
                        {"LINEAR_ULTIMATE", 2},
                        {"LINEAR_SERVICEABILITY", 3},
                        {"EN_ULS_SET_B", 4},
                        {"EN_ACC_ONE", 5},
                        {"EN_ACC_TWO", 6},
                        {"EN_SEISMIC", 7},
                        {"EN_SLS_CHAR", 8},
                        {"EN_SLS_FREQ", 9},
                        {"EN_SLS_QUASI", 10},
                        {"EN_ULS_SET_C", 11}},
            .doc = member_list({{"ENVELOPE_ULTIMATE", "Envelope - ultimate"},
                                {"ENVELOPE_SERVICEABILITY", "Envelope - serviceability"},
                                {"LINEAR_ULTIMATE", "Linear - ultimate"},
                                {"LINEAR_SERVICEABILITY", "Linear - serviceability"},
                                {"EN_ULS_SET_B", "EN-ULS (STR/GEO) Set B"},
                                {"EN_ACC_ONE", "EN-Accidental 1"},
                                {"EN_ACC_TWO", "EN-Accidental 2"},
                                {"EN_SEISMIC", "EN-Seismic"},
                                {"EN_SLS_CHAR", "EN-SLS Characteristic"},
                                {"EN_SLS_FREQ", "EN-SLS Frequent"},
                                {"EN_SLS_QUASI", "EN-SLS Quasi-permanent"},
                                {"EN_ULS_SET_C", "EN-ULS (STR/GEO) Set C"}}),
        },
        rt::Def("__init__", combination_params(), &combination_init)
            .doc(factory_doc("create_load_combination"))
            .super_call(),
        property("load_cases", &combination_load_cases, "Dict[LoadCase, float]"),
        serializer(&combination_serialize_properties),
    },
};

// Uses the same constructor, property and serialiser as LoadCombination; only the Type enumeration
// (values 0 and 1) and the constructor docstring differ.
const rt::Class non_linear_load_combination{
    .name = "NonLinearLoadCombination",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{.name = "Type", .members = {{"ULTIMATE", 0}, {"SERVICEABILITY", 1}}},
        rt::Def("__init__", combination_params(), &combination_init).doc(kNonLinearCombinationInitDoc).super_call(),
        property("load_cases", &combination_load_cases, "Dict[LoadCase, float]"),
        serializer(&combination_serialize_properties),
    },
};

// Both properties return a new list on each read (stored_list), so callers cannot change the
// stored lists through them.
const rt::Class result_class{
    .name = "ResultClass",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"combinations", "List[LoadCombination]"},
                               {"nonlinear_combinations", "List[NonLinearLoadCombination]"}}),
                &result_class_init)
            .doc(factory_doc("create_result_class"))
            .super_call(),
        property("combinations", &stored_list<"_combinations">, "List[LoadCombination]"),
        property("nonlinear_combinations", &stored_list<"_nonlinear_combinations">, "List[NonLinearLoadCombination]"),
        serializer(&result_class_serialize_properties),
    },
};

// The defaults call each enumeration with 0, which gives CONSTANT_SYMMETRIC and WIDTH.
const rt::Class integration_strip{
    .name = "IntegrationStrip",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{.name = "_EffectiveWidthGeometry",
                        .members = {{"CONSTANT_SYMMETRIC", 0}, {"CONSTANT_ASYMMETRIC", 1}}},
        rt::Enumeration{.name = "_EffectiveWidthDefinition", .members = {{"WIDTH", 0}, {"NUMBER_OF_THICKNESS", 1}}},
        rt::Def("__init__",
                object_params({{"plane", "Plane"},
                               {"point_1", "Tuple[float, float, float]"},
                               {"point_2", "Tuple[float, float, float]"},
                               {"width", "float"},
                               {"effective_width_geometry", "_EffectiveWidthGeometry",
                                rt::expr_call("_EffectiveWidthGeometry", 0)},
                               {"effective_width_definition", "_EffectiveWidthDefinition",
                                rt::expr_call("_EffectiveWidthDefinition", 0)}}),
                &integration_strip_init)
            .doc(factory_doc("create_integration_strip"))
            .super_call(),
        property("plane", &stored<"_plane">, "Plane"),
        serializer(&integration_strip_serialize_properties),
    },
};

// Type has a single member, POINT, with value 1; Direction has four members with values 0 to 3.
const rt::Class averaging_strip{
    .name = "AveragingStrip",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{.name = "Type", .members = {{"POINT", 1, "'AveragingStrip.POINT'"}}},
        rt::Enumeration{.name = "Direction",
                        .members = {{"LONGITUDINAL", 0}, {"PERPENDICULAR", 1}, {"BOTH", 2}, {"NONE", 3}}},
        rt::Def("__init__",
                object_params({{"plane", "Plane"},
                               {"strip_type", "Type"},
                               {"point_1", "Tuple[float, float, float]"},
                               {"width", "float"},
                               {"length", "float"},
                               {"angle", "float"},
                               {"direction", "Direction"}}),
                &averaging_strip_init)
            .doc(factory_doc("create_averaging_strip"))
            .super_call(),
        property("plane", &stored<"_plane">, "Plane"),
        serializer(&averaging_strip_serialize_properties),
    },
};

// All four enumeration-free parameters are written as given; draw and direction_of_cut default to
// None and are then left out of the serialised dict.
const rt::Class section_on_plane{
    .name = "SectionOnPlane",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{.name = "Draw",
                        .members = {{"UPRIGHT_TO_ELEMENT", 0},
                                    {"ELEMENT_PLANE", 1},
                                    {"X_DIRECTION", 2},
                                    {"Y_DIRECTION", 3},
                                    {"Z_DIRECTION", 4}}},
        rt::Def("__init__",
                object_params({{"point_1", "Tuple[float, float, float]"},
                               {"point_2", "Tuple[float, float, float]"},
                               {"draw", "'SectionOnPlane.Draw'", rt::none},
                               {"direction_of_cut", "Tuple[float, float, float]", rt::none}}),
                &section_on_plane_init)
            .doc(factory_doc("create_section_on_plane"))
            .super_call(),
        serializer(&section_on_plane_serialize_properties),
    },
};

}  // namespace ostrel::object
