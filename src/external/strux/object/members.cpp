// The frame of a structure and what attaches to it: nodes, beams, cross links,
// arbitrary profiles and their spans, beam hinges, rigid arms and sections on
// beams.

#include "classes.hpp"

#include <array>
#include <cstddef>

namespace ostrel::object {

namespace {

// ---- Node ----------------------------------------------------------------------------------------

ref node_init(const rt::Call& call) {
    // Unpacks the six arguments in the order the Node class declares its parameters; init_base
    // takes the number and name before the three coordinates are stored as the x, y and z
    // attributes.
    auto [self, object_id, name, x, y, z] = call.args<6>();
    init_base(call, object_id, name);
    set<"x">(self, x);
    set<"y">(self, y);
    set<"z">(self, z);
    return {};
}

// Writes the coordinates back under the same keys, in x, y, z order, with plain put because they
// are numbers, not references to other objects.
ref node_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties().put<"x">(get<"x">(self)).put<"y">(get<"y">(self)).put<"z">(get<"z">(self)).done();
}

// ---- Beam ----------------------------------------------------------------------------------------

ref beam_init(const rt::Call& call) {
    // The nine names must stay in the order object_params declares for Beam: self, object_id,
    // name, then the six beam parameters. Reordering one side without the other stores values
    // under the wrong fields. References go into underscore fields that the class's property
    // entries expose, while lcs_rotation is stored under its public name.
    auto [self, object_id, name, begin_node, end_node, cross_section, ez, lcs_rotation, layer] = call.args<9>();
    init_base(call, object_id, name);
    set<"_begin_node">(self, begin_node);
    set<"_end_node">(self, end_node);
    set<"_cross_section">(self, cross_section);
    set<"_ez">(self, ez);
    set<"lcs_rotation">(self, lcs_rotation);
    set<"_layer">(self, layer);
    return {};
}

// Nodes and cross section are always written as ids. The three parameters that default to None use
// the _if_set puts. The serializer reads the raw _ez field, not the ez property, so an ez that was
// never given is judged on its stored value.
ref beam_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"begin_node">(get<"_begin_node">(self))
        .put_id<"end_node">(get<"_end_node">(self))
        .put_id<"cross_section">(get<"_cross_section">(self))
        .put_if_set<"ez">(get<"_ez">(self))
        .put_if_set<"lcs_rotation">(get<"lcs_rotation">(self))
        .put_id_if_set<"layer">(get<"_layer">(self))
        .done();
}

// ---- CrossLink -----------------------------------------------------------------------------------

ref cross_link_init(const rt::Call& call) {
    // A cross link only records its two beams; both are stored as plain attributes, and the class
    // declares no property for them.
    auto [self, object_id, name, beam_1, beam_2] = call.args<5>();
    init_base(call, object_id, name);
    set<"beam_1">(self, beam_1);
    set<"beam_2">(self, beam_2);
    return {};
}

// Both beams are written by id, beam_1 first.
ref cross_link_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam_1">(get<"beam_1">(self))
        .put_id<"beam_2">(get<"beam_2">(self))
        .done();
}

// ---- ArbitraryProfileSpan ------------------------------------------------------------------------

ref span_init(const rt::Call& call) {
    // Spans take no object_id or name and make no init_base call: the ArbitraryProfileSpan class
    // has no base, and its parameter list is declared by hand with self first.
    auto [self, length, type_of_css, cross_section_start, cross_section_end, alignment] = call.args<6>();
    set<"length">(self, length);
    set<"type_of_css">(self, type_of_css);
    set<"_cross_section_start">(self, cross_section_start);
    set<"_cross_section_end">(self, cross_section_end);
    set<"alignment">(self, alignment);
    return {};
}

// A span writes itself whole, without the envelope of the numbered objects.
ref span_serialize(const rt::Call& call) {
    // The two enumerations go through put_value and the two cross sections through put_id, so the
    // result holds only the span's own fields.
    PyObject* self = call[0];
    return Properties()
        .put<"length">(get<"length">(self))
        .put_value<"type_of_css">(get<"type_of_css">(self))
        .put_id<"cross_section_start">(get<"_cross_section_start">(self))
        .put_id<"cross_section_end">(get<"_cross_section_end">(self))
        .put_value<"alignment">(get<"alignment">(self))
        .done();
}

// ---- ArbitraryProfile ----------------------------------------------------------------------------

ref profile_init(const rt::Call& call) {
    // Stores the beam, the enumeration member c_def, the default cross section and the list of
    // spans as given; the spans list is kept as the object the caller passed.
    auto [self, object_id, name, beam, c_def, cross_section, spans] = call.args<7>();
    init_base(call, object_id, name);
    set<"_beam">(self, beam);
    set<"c_def">(self, c_def);
    set<"_cross_section">(self, cross_section);
    set<"_spans">(self, spans);
    return {};
}

// Keys come out in the order beam, spans, c_def, cross_section. The spans list is handed to plain
// put as stored, while beam and cross section are reduced to ids.
ref profile_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam">(get<"_beam">(self))
        .put<"spans">(get<"_spans">(self))
        .put_value<"c_def">(get<"c_def">(self))
        .put_id<"cross_section">(get<"_cross_section">(self))
        .done();
}

// ---- HingeOnBeam ---------------------------------------------------------------------------------

// A new list of the six directions' values, in the order ux, uy, uz, fix, fiy, fiz.
ref six_list(const rt::Call& call, std::size_t first) {
    // PyList_New leaves the six slots empty and PyList_SET_ITEM steals a reference, so Py_NewRef
    // gives each slot its own reference to the borrowed argument. For example, first = 5 copies
    // call[5] to call[10] (freedom_ux to freedom_fiz), and first = 11 copies call[11] to call[16].
    ref list = rt::check(PyList_New(6));
    for (std::size_t i = 0; i < 6; ++i) PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Py_NewRef(call[first + i]));
    return list;
}

// A new tuple of the first six items of a stored sequence. The tuple is made
// once all six are read: reading an item can run app code, which must never
// meet a half-filled tuple.
ref first_six(PyObject* sequence) {
    // Each slot owns the item it read until the tuple takes it over; release hands that reference
    // to PyTuple_SET_ITEM, which steals it.
    std::array<ref, 6> items;
    for (Py_ssize_t i = 0; i < 6; ++i) {
        // Indexing goes through PyObject_GetItem with an int object, so any stored object with
        // __getitem__ works. Only indexes 0 to 5 are read; extra items are ignored.
        ref index = rt::new_int(i);
        items[static_cast<std::size_t>(i)] = rt::check(PyObject_GetItem(sequence, index.get()));
    }
    ref out = rt::check(PyTuple_New(6));
    for (Py_ssize_t i = 0; i < 6; ++i) PyTuple_SET_ITEM(out.get(), i, items[static_cast<std::size_t>(i)].release());
    return out;
}

// Arguments are read by index because there are seventeen: self, object_id, name, beam, position,
// then six freedoms at 5 to 10 and six stiffnesses at 11 to 16. These indexes follow the parameter
// order of the HingeOnBeam class. Unlike Node and Beam, this uses init_base_by_keyword.
ref hinge_on_beam_init(const rt::Call& call) {
    PyObject* self = call[0];
    init_base_by_keyword(call, call[1], call[2]);
    set<"_beam">(self, call[3]);
    set<"position">(self, call[4]);
    set<"_freedom">(self, six_list(call, 5).get());
    set<"_stiffness">(self, six_list(call, 11).get());
    return {};
}

// Each read builds a new tuple from the stored list, so a caller cannot change the hinge's stored
// values through what it gets back.
ref hinge_on_beam_freedom(const rt::Call& call) { return first_six(get<"_freedom">(call[0]).get()); }
ref hinge_on_beam_stiffness(const rt::Call& call) { return first_six(get<"_stiffness">(call[0]).get()); }

// freedom is passed through values_of before it is written, while stiffness is written as the
// stored list itself.
ref hinge_on_beam_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam">(get<"_beam">(self))
        .put_value<"position">(get<"position">(self))
        .put<"freedom">(values_of(get<"_freedom">(self).get()))
        .put<"stiffness">(get<"_stiffness">(self))
        .done();
}

// ---- RigidArm ------------------------------------------------------------------------------------

ref rigid_arm_init(const rt::Call& call) {
    auto [self, object_id, name, master_node, slave_node, hinge_on_master, hinge_on_slave] = call.args<7>();
    // given starts as a borrowed reference to the name argument and is replaced only when the name
    // is None, so the same variable feeds init_base in both cases.
    ref given = ref::borrow(name);
    if (is_none(name)) {
        // An arm without a name is named after its number: N12.
        ref empty = rt::new_str("");
        // Formatting with an empty spec gives the same text as str for an int. An object_id of 12
        // gives "12", and concatenating it with "N" gives "N12".
        ref number = rt::check(PyObject_Format(object_id, empty.get()));
        ref prefix = rt::new_str("N");
        given = rt::check(PyUnicode_Concat(prefix.get(), number.get()));
    }
    init_base(call, object_id, given.get());
    set<"_master_node">(self, master_node);
    set<"_slave_node">(self, slave_node);
    set<"hinge_on_master">(self, hinge_on_master);
    set<"hinge_on_slave">(self, hinge_on_slave);
    return {};
}

// The two hinge flags are written as stored with plain put, while the two nodes are written as
// ids.
ref rigid_arm_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"master_node">(get<"_master_node">(self))
        .put_id<"slave_node">(get<"_slave_node">(self))
        .put<"hinge_on_master">(get<"hinge_on_master">(self))
        .put<"hinge_on_slave">(get<"hinge_on_slave">(self))
        .done();
}

// ---- SectionOnBeam -------------------------------------------------------------------------------

ref section_on_beam_init(const rt::Call& call) {
    // Takes the number and name through init_base_by_keyword, as HingeOnBeam does. Every other
    // value is stored as given, with no check of position_x against c_def here.
    auto [self, object_id, name, beam, c_def, position_x, origin, repeat, delta_x] = call.args<9>();
    init_base_by_keyword(call, object_id, name);
    set<"_beam">(self, beam);
    set<"c_def">(self, c_def);
    set<"position_x">(self, position_x);
    set<"origin">(self, origin);
    set<"repeat">(self, repeat);
    set<"delta_x">(self, delta_x);
    return {};
}

// The enumerations c_def and origin go through put_value, the beam through put_id, and the three
// numbers through plain put.
ref section_on_beam_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_id<"beam">(get<"_beam">(self))
        .put_value<"c_def">(get<"c_def">(self))
        .put<"position_x">(get<"position_x">(self))
        .put_value<"origin">(get<"origin">(self))
        .put<"repeat">(get<"repeat">(self))
        .put<"delta_x">(get<"delta_x">(self))
        .done();
}

// ---- documentation -------------------------------------------------------------------------------

#define HAUNCH_ALIGNMENT_HELP "https://help.strux.example/haunch-alignment"

// Built by string-literal concatenation with one line per Alignment member, in the enumeration's
// order. The first six lines splice in the same help reference through the macro, and the last
// four carry no text.
constexpr const char* kAlignmentDoc =
    "\n"
    "        - **DEFAULT** - see \"Default\" at " HAUNCH_ALIGNMENT_HELP "\n"
    "        - **CENTER_LINE** - see \"Centre line\" at " HAUNCH_ALIGNMENT_HELP "\n"
    "        - **TOP_SURFACE** - see \"Top surface\" at " HAUNCH_ALIGNMENT_HELP "\n"
    "        - **BOTTOM_SURFACE** - see \"Bottom surface\" at " HAUNCH_ALIGNMENT_HELP "\n"
    "        - **LEFT_SURFACE** - see \"Left surface\" at " HAUNCH_ALIGNMENT_HELP "\n"
    "        - **RIGHT_SURFACE** - see \"Right surface\" at " HAUNCH_ALIGNMENT_HELP "\n"
    "        - **TOP_LEFT** -\n"
    "        - **TOP_RIGHT** -\n"
    "        - **BOTTOM_LEFT** -\n"
    "        - **BOTTOM_RIGHT** -\n"
    "        ";

#undef HAUNCH_ALIGNMENT_HELP

// Shared doc for the freedom and stiffness properties. It names the directions in the order
// six_list and first_six keep.
constexpr const char* kSixDirections = " ux, uy, uz, fix, fiy, fiz ";

// Return annotation of the freedom property: a six-tuple of the nested Freedom enumeration,
// written as text.
constexpr const char* kFreedomTuple =
    "Tuple['HingeOnBeam.Freedom', 'HingeOnBeam.Freedom', 'HingeOnBeam.Freedom', 'HingeOnBeam.Freedom', "
    "'HingeOnBeam.Freedom', 'HingeOnBeam.Freedom']";

}  // namespace

// Each class table pairs an __init__ whose declared parameter order has to match the unpacking in
// its init function with a serializer entry, and marks the __init__ with super_call.
const rt::Class node{
    .name = "Node",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"x", "float"}, {"y", "float"}, {"z", "float"}}),
                &node_init)
            .doc(factory_doc("create_node"))
            .super_call(),
        serializer(&node_serialize_properties),
    },
};

// Only the four listed attributes get property entries. ez reads through stored_or_zero, while
// lcs_rotation and layer have no property here.
const rt::Class beam{
    .name = "Beam",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"begin_node", "Node"},
                               {"end_node", "Node"},
                               {"cross_section", "CrossSection"},
                               {"ez", "float", rt::none},
                               {"lcs_rotation", "float", rt::none},
                               {"layer", "Layer", rt::none}}),
                &beam_init)
            .doc(factory_doc("create_beam"))
            .super_call(),
        property("begin_node", &stored<"_begin_node">, "Node"),
        property("end_node", &stored<"_end_node">, "Node"),
        property("cross_section", &stored<"_cross_section">, "CrossSection"),
        property("ez", &stored_or_zero<"_ez">, "float"),
        serializer(&beam_serialize_properties),
    },
};

// CrossLink declares no properties. Its beams are reached through the attributes that
// cross_link_init sets.
const rt::Class cross_link{
    .name = "CrossLink",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__", object_params({{"beam_1", "Beam"}, {"beam_2", "Beam"}}),
                &cross_link_init)
            .doc(factory_doc("create_cross_link"))
            .super_call(),
        serializer(&cross_link_serialize_properties),
    },
};

// Unlike the numbered classes, this one has no base, no super_call and no object_params; it writes
// itself through _serialize, which is annotated to return a dict. Both enumerations number their
// members from 0.
const rt::Class arbitrary_profile_span{
    .name = "ArbitraryProfileSpan",
    .body = {
        rt::Enumeration{
            "TypeOfCss",
            {{"PRISMATIC", 0}, {"PARAM_HAUNCH", 1}, {"TWO_CSS", 2}},
            member_list({
                {"PRISMATIC", "The cross-section of the span is constant."},
                {"PARAM_HAUNCH", "A standard haunch is inserted into the span."},
                {"TWO_CSS",
                 "Two cross-sections corresponding to the two end-points of the span are defined.\n"
                 "The cross-section varies over the span from one section to the other."},
            }),
        },
        rt::Enumeration{
            "Alignment",
            {{"DEFAULT", 0},
             {"CENTER_LINE", 1},
             {"TOP_SURFACE", 2},
             {"BOTTOM_SURFACE", 3},
             {"LEFT_SURFACE", 4},
             {"RIGHT_SURFACE", 5},
             {"TOP_LEFT", 6},
             {"TOP_RIGHT", 7},
             {"BOTTOM_LEFT", 8},
             {"BOTTOM_RIGHT", 9}},
            kAlignmentDoc,
        },
        rt::Def("__init__",
                {{"self"},
                 {"length", "float"},
                 {"type_of_css", "TypeOfCss"},
                 {"cross_section_start", "CrossSection"},
                 {"cross_section_end", "CrossSection"},
                 {"alignment", "Alignment"}},
                &span_init)
            .doc(factory_doc("create_arbitrary_profile_span")),
        property("cross_section_start", &stored<"_cross_section_start">, "CrossSection"),
        property("cross_section_end", &stored<"_cross_section_end">, "CrossSection"),
        rt::Def("_serialize", {{"self"}}, &span_serialize).returns("dict"),
    },
};

// The spans property reads through stored_list, while beam and cross section use stored.
const rt::Class arbitrary_profile{
    .name = "ArbitraryProfile",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{
            "CDef",
            {{"ABSOLUTE", 0}, {"RELATIVE", 1}},
            member_list({{"ABSOLUTE", "absolute"}, {"RELATIVE", "relative"}}),
        },
        rt::Def("__init__",
                object_params({{"beam", "Beam"},
                               {"c_def", "CDef"},
                               {"cross_section", "CrossSection"},
                               {"spans", "List[ArbitraryProfileSpan]"}}),
                &profile_init)
            .doc(factory_doc("create_arbitrary_profile"))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        property("cross_section", &stored<"_cross_section">, "CrossSection"),
        property("spans", &stored_list<"_spans">, "List[ArbitraryProfileSpan]"),
        serializer(&profile_serialize_properties),
    },
};

// The twelve direction parameters default to Freedom.FREE and the integer 0. Their order fixes the
// indexes 5 to 10 and 11 to 16 that hinge_on_beam_init uses, so inserting a parameter before them
// shifts both groups.
const rt::Class hinge_on_beam{
    .name = "HingeOnBeam",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Position", {{"BEGIN", 0}, {"END", 1}, {"BOTH", 2}}},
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
            }),
        },
        rt::Def("__init__",
                object_params({{"beam", "Beam"},
                               {"position", "Position"},
                               {"freedom_ux", "Freedom", rt::expr("Freedom.FREE")},
                               {"freedom_uy", "Freedom", rt::expr("Freedom.FREE")},
                               {"freedom_uz", "Freedom", rt::expr("Freedom.FREE")},
                               {"freedom_fix", "Freedom", rt::expr("Freedom.FREE")},
                               {"freedom_fiy", "Freedom", rt::expr("Freedom.FREE")},
                               {"freedom_fiz", "Freedom", rt::expr("Freedom.FREE")},
                               {"stiffness_ux", "float", rt::integer(0)},
                               {"stiffness_uy", "float", rt::integer(0)},
                               {"stiffness_uz", "float", rt::integer(0)},
                               {"stiffness_fix", "float", rt::integer(0)},
                               {"stiffness_fiy", "float", rt::integer(0)},
                               {"stiffness_fiz", "float", rt::integer(0)}}),
                &hinge_on_beam_init)
            .doc(factory_doc("create_hinge_on_beam", "."))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        rt::Def("freedom", {{"self"}}, &hinge_on_beam_freedom).returns(kFreedomTuple).doc(kSixDirections).property(),
        rt::Def("stiffness", {{"self"}}, &hinge_on_beam_stiffness)
            .returns("Tuple[float, float, float, float, float, float]")
            .doc(kSixDirections)
            .property(),
        serializer(&hinge_on_beam_serialize_properties),
    },
};

// The name parameter comes through object_params; when it is None, rigid_arm_init derives a name
// from the number.
const rt::Class rigid_arm{
    .name = "RigidArm",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"master_node", "Node"},
                               {"slave_node", "Node"},
                               {"hinge_on_master", "bool"},
                               {"hinge_on_slave", "bool"}}),
                &rigid_arm_init)
            .doc(factory_doc("create_rigid_arm"))
            .super_call(),
        property("master_node", &stored<"_master_node">, "Node"),
        property("slave_node", &stored<"_slave_node">, "Node"),
        serializer(&rigid_arm_serialize_properties),
    },
};

// The CDef and Origin member docs state the ranges that position_x is meant to keep. No code in
// this file enforces them.
const rt::Class section_on_beam{
    .name = "SectionOnBeam",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{
            "CDef",
            {{"ABSOLUTE", 0}, {"RELATIVE", 1}},
            member_list({
                {"ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"},
                {"RELATIVE", "relative, where the coordinate must lie between 0 and 1"},
            }),
        },
        rt::Enumeration{
            "Origin",
            {{"FROM_START", 0}, {"FROM_END", 1}},
            member_list({
                {"FROM_START", "position is measured from the beginning of the beam"},
                {"FROM_END", "position is measured from the end of the beam"},
            }),
        },
        rt::Def("__init__",
                object_params({{"beam", "Beam"},
                               {"c_def", "CDef"},
                               {"position_x", "float"},
                               {"origin", "Origin"},
                               {"repeat", "int"},
                               {"delta_x", "float"}}),
                &section_on_beam_init)
            .doc(factory_doc("create_section_on_beam"))
            .super_call(),
        property("beam", &stored<"_beam">, "Beam"),
        serializer(&section_on_beam_serialize_properties),
    },
};

}  // namespace ostrel::object
