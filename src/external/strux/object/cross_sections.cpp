// Cross sections: simple shapes, numerical section values, library profiles
// and general outlines made of a polygon and openings.

#include "classes.hpp"

#include <array>

namespace ostrel::object {

namespace {

// `super().__init__(object_id, name, material)` from a cross section's constructor.
void init_cross_section(const rt::Call& call, PyObject* object_id, PyObject* name, PyObject* material) {
    // Passes material on to the CrossSection constructor, so subclasses do not store it
    // themselves.
    call.call_super(id<"__init__">(), {object_id, name, material});
}

// ---- CrossSection --------------------------------------------------------------------------------

ref cross_section_init(const rt::Call& call) {
    // CrossSection's own constructor sends object_id and name to the StruxObject base and stores
    // material.
    auto [self, object_id, name, material] = call.args<4>();
    init_base(call, object_id, name);
    set<"material">(self, material);
    return {};
}

// ---- RectangularCrossSection ---------------------------------------------------------------------

ref rectangular_init(const rt::Call& call) {
    auto [self, object_id, name, material, width, height] = call.args<6>();
    // The material goes up to CrossSection.__init__; only width and height are stored here.
    init_cross_section(call, object_id, name, material);
    set<"width">(self, width);
    set<"height">(self, height);
    return {};
}

// Keys in order: material, width, height. material is written as the stored object, not as its
// object_id.
ref rectangular_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put<"material">(get<"material">(self))
        .put<"width">(get<"width">(self))
        .put<"height">(get<"height">(self))
        .done();
}

// ---- CircularCrossSection ------------------------------------------------------------------------

ref circular_init(const rt::Call& call) {
    auto [self, object_id, name, material, diameter] = call.args<5>();
    // The material is stored by the CrossSection constructor; only the diameter is set here.
    init_cross_section(call, object_id, name, material);
    set<"diameter">(self, diameter);
    return {};
}

ref circular_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    // Writes material and diameter, both as stored.
    return Properties().put<"material">(get<"material">(self)).put<"diameter">(get<"diameter">(self)).done();
}

// ---- CircularHollowCrossSection ------------------------------------------------------------------

ref circular_hollow_init(const rt::Call& call) {
    auto [self, object_id, name, material, diameter, thickness] = call.args<6>();
    // The material is stored by the CrossSection constructor; diameter and thickness are set here.
    init_cross_section(call, object_id, name, material);
    set<"diameter">(self, diameter);
    set<"thickness">(self, thickness);
    return {};
}

ref circular_hollow_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    // Keys are material, diameter and thickness, all as stored.
    return Properties()
        .put<"material">(get<"material">(self))
        .put<"diameter">(get<"diameter">(self))
        .put<"thickness">(get<"thickness">(self))
        .done();
}

// ---- ComposedCrossSection ------------------------------------------------------------------------

ref composed_init(const rt::Call& call) {
    auto [self, object_id, name, material, material_2] = call.args<5>();
    // material_2 is stored here; material goes up through init_cross_section.
    init_cross_section(call, object_id, name, material);
    set<"material_2">(self, material_2);
    return {};
}

// ---- CircularComposedCrossSection ----------------------------------------------------------------

ref circular_composed_init(const rt::Call& call) {
    auto [self, object_id, name, material, material_2, diameter, thickness] = call.args<7>();
    // The four values go to ComposedCrossSection's constructor, which stores material_2 and passes
    // the first three on to CrossSection.
    call.call_super(id<"__init__">(), {object_id, name, material, material_2});
    set<"diameter">(self, diameter);
    set<"thickness">(self, thickness);
    return {};
}

ref circular_composed_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    // Writes both materials as stored, then diameter and thickness.
    return Properties()
        .put<"material">(get<"material">(self))
        .put<"material_2">(get<"material_2">(self))
        .put<"diameter">(get<"diameter">(self))
        .put<"thickness">(get<"thickness">(self))
        .done();
}

// ---- NumericalCrossSection -----------------------------------------------------------------------

// The section values, in the order of the constructor's keyword-only
// parameters and of the written keys.
constexpr std::array<const char*, 24> kSectionValues = {
    "A",         "Ay",       "Az",        "AL",       "AD", "cYUCS", "cZUCS", "alpha",
    "Iy",        "Iz",       "Wely",      "Welz",     "Wply", "Wplz",
    "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min",
    "dy",        "dz",       "It",        "Iw",       "beta_y", "beta_z",
};

// The names of the section values as a tuple of interned strings, made once.
PyObject* section_value_names() {
    // The tuple is built once on first use and kept for the process, so the constructor and the
    // serialiser share one set of name objects.
    static PyObject* names = nullptr;
    if (!names) {
        // One slot per section value: 24.
        ref tuple = rt::check(PyTuple_New(kSectionValues.size()));
        for (std::size_t i = 0; i < kSectionValues.size(); ++i)
            PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), Py_NewRef(rt::intern(kSectionValues[i])));
        names = tuple.release();
    }
    return names;
}

// The parameters before the section values: self, object_id, name, material.
constexpr std::size_t kFirstSectionValue = 4;

// Arguments are read by index: 0 is self, 1 to 3 are object_id, name and material, and 4 to 27 are
// the section values, so A is call[4] and beta_z is call[27].
ref numerical_init(const rt::Call& call) {
    PyObject* self = call[0];
    init_cross_section(call, call[1], call[2], call[3]);
    PyObject* names = section_value_names();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i)
        set(self, PyTuple_GET_ITEM(names, i), call[kFirstSectionValue + static_cast<std::size_t>(i)]);
    return {};
}

// Only the values that are set are written, always in the fixed order.
ref numerical_serialize_properties(const rt::Call& call) {
    // Only the values that are not None are written, in the fixed order; for example, with only A
    // set to 0.01 the dict is {"material": m, "A": 0.01}.
    PyObject* self = call[0];
    Properties properties;
    properties.put<"material">(get<"material">(self));
    PyObject* names = section_value_names();
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i) {
        PyObject* key = PyTuple_GET_ITEM(names, i);
        ref value = get(self, key);
        // The test is against None, not truth, so a value of 0.0 is still written. The interned
        // name serves as the key.
        if (!is_none(value.get())) rt::check(PyDict_SetItem(properties.get(), key, value.get()));
    }
    return properties.done();
}

// ---- LibraryCrossSection -------------------------------------------------------------------------

ref library_init(const rt::Call& call) {
    auto [self, object_id, name, material, section, profile] = call.args<6>();
    // The material goes up through init_cross_section; section and profile are stored here.
    init_cross_section(call, object_id, name, material);
    set<"section">(self, section);
    set<"profile">(self, profile);
    return {};
}

ref library_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    // section is written as its member's value, e.g. Section.FULL_CIRCULAR as 11; profile is
    // written as stored.
    return Properties()
        .put<"material">(get<"material">(self))
        .put_value<"section">(get<"section">(self))
        .put<"profile">(get<"profile">(self))
        .done();
}

// ---- GeneralCrossSectionElement ------------------------------------------------------------------

ref element_init(const rt::Call& call) {
    // The element has no base constructor to call and no object_id; it stores its four fields
    // privately.
    auto [self, name, element_type, points, material] = call.args<5>();
    // POLYGON needs a material and OPENING must have none; each member is looked up on the
    // module-level class at every call.
    if (is_member<"GeneralCrossSectionElement", "Type", "POLYGON">(call, element_type) && is_none(material))
        rt::raise(PyExc_ValueError, "GeneralCrossSectionElement of type Polygon should be assigned a material");
    if (is_member<"GeneralCrossSectionElement", "Type", "OPENING">(call, element_type) && !is_none(material))
        rt::raise(PyExc_ValueError, "GeneralCrossSectionElement of type Opening cannot have a material assigned");
    // The fields are set only after both checks pass, so a rejected element gets none of them.
    set<"_name">(self, name);
    set<"_element_type">(self, element_type);
    set<"_points">(self, points);
    set<"_material">(self, material);
    return {};
}

// Written without the class-name envelope: the element belongs to its general cross section.
ref element_serialize(const rt::Call& call) {
    // All four keys are always written, so an opening writes a material of None.
    PyObject* self = call[0];
    return Properties()
        .put<"name">(get<"_name">(self))
        .put_value<"element_type">(get<"_element_type">(self))
        .put<"points">(get<"_points">(self))
        .put<"material">(get<"_material">(self))
        .done();
}

// ---- GeneralCrossSection -------------------------------------------------------------------------

ref general_init(const rt::Call& call) {
    auto [self, object_id, name, material, elements] = call.args<5>();
    // The material goes up through init_cross_section, and the elements are kept as given under
    // _elements.
    init_cross_section(call, object_id, name, material);
    set<"_elements">(self, elements);
    return {};
}

ref general_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    // elements is written as the stored sequence itself; the elements are not turned into dicts
    // here.
    return Properties().put<"material">(get<"material">(self)).put<"elements">(get<"_elements">(self)).done();
}

// The parameters that every cross section's constructor starts with.
std::vector<rt::Param> cross_section_params(std::initializer_list<rt::Param> more) {
    // For example, ({"width"}, {"height"}) gives self, object_id, name, material, width, height.
    std::vector<rt::Param> params = object_params({{"material", "Material"}});
    params.insert(params.end(), more);
    return params;
}

std::vector<rt::Param> numerical_params() {
    // "*" makes all 24 section values keyword-only, each a float defaulting to None; since the
    // marker takes no argument slot, the first value is call[4] in numerical_init.
    std::vector<rt::Param> params = cross_section_params({{"*"}});
    for (const char* name : kSectionValues) params.push_back({name, "float", rt::none});
    return params;
}

}  // namespace

// Marked abstract; the concrete sections below call its constructor through init_cross_section.
const rt::Class cross_section{
    .name = "CrossSection",
    .base = "StruxObject",
    .doc = " Abstract base class of all cross sections. ",
    .body = {
        rt::Def("__init__", cross_section_params({}), &cross_section_init).abstract().super_call(),
    },
};

// Needs width and height after the common parameters.
const rt::Class rectangular_cross_section{
    .name = "RectangularCrossSection",
    .base = "CrossSection",
    .body = {
        rt::Def("__init__", cross_section_params({{"width", "float"}, {"height", "float"}}), &rectangular_init)
            .doc(factory_doc("create_rectangular_cross_section"))
            .super_call(),
        serializer(&rectangular_serialize_properties),
    },
};

const rt::Class circular_cross_section{
    .name = "CircularCrossSection",
    .base = "CrossSection",
    .body = {
        rt::Def("__init__", cross_section_params({{"diameter", "float"}}), &circular_init)
            .doc(factory_doc("create_circular_cross_section"))
            .super_call(),
        serializer(&circular_serialize_properties),
    },
};

const rt::Class circular_hollow_cross_section{
    .name = "CircularHollowCrossSection",
    .base = "CrossSection",
    .body = {
        rt::Def("__init__", cross_section_params({{"diameter", "float"}, {"thickness", "float"}}),
                &circular_hollow_init)
            .doc(factory_doc("create_circular_hollow_cross_section"))
            .super_call(),
        serializer(&circular_hollow_serialize_properties),
    },
};

// Marked abstract; it adds material_2 for sections built from two materials.
const rt::Class composed_cross_section{
    .name = "ComposedCrossSection",
    .base = "CrossSection",
    .doc = " Abstract base class of all cross sections, composed of two materials. ",
    .body = {
        rt::Def("__init__", cross_section_params({{"material_2", "Material"}}), &composed_init)
            .abstract()
            .super_call(),
    },
};

// Repeats material_2 in its own parameters and passes it up to ComposedCrossSection.
const rt::Class circular_composed_cross_section{
    .name = "CircularComposedCrossSection",
    .base = "ComposedCrossSection",
    .body = {
        rt::Def("__init__",
                cross_section_params({{"material_2", "Material"}, {"diameter", "float"}, {"thickness", "float"}}),
                &circular_composed_init)
            .doc(factory_doc("create_circular_composed_cross_section"))
            .super_call(),
        serializer(&circular_composed_serialize_properties),
    },
};

// Its constructor takes the 24 keyword-only section values from numerical_params.
const rt::Class numerical_cross_section{
    .name = "NumericalCrossSection",
    .base = "CrossSection",
    .body = {
        rt::Def("__init__", numerical_params(), &numerical_init)
            .doc(factory_doc("create_numerical_cross_section"))
            .super_call(),
        serializer(&numerical_serialize_properties),
    },
};

// The member values are not contiguous, and the serialiser writes these values unchanged.
const rt::Class library_cross_section{
    .name = "LibraryCrossSection",
    .base = "CrossSection",
    .body = {
        rt::Enumeration{"Section",
                        {{"I", 1},
                         {"RECTANGULAR_HOLLOW", 2},
                         {"CIRCULAR_HOLLOW", 3},
                         {"L", 4},
                         {"CHANNEL", 5},
                         {"T", 6},
                         {"FULL_RECTANGULAR", 7},
                         {"FULL_CIRCULAR", 11},
                         {"ASYMMETRIC_I", 101},
                         {"ROLLED_Z", 102},
                         {"GENERAL_COLD_FORMED", 110},
                         {"COLD_FORMED_ANGLE", 111},
                         {"COLD_FORMED_CHANNEL", 112},
                         {"COLD_FORMED_Z", 113},
                         {"COLD_FORMED_C", 114},
                         {"COLD_FORMED_OMEGA", 115},
                         {"COLD_FORMED_C_EAVES_BEAM", 116},
                         {"COLD_FORMED_C_PLUS", 117},
                         {"COLD_FORMED_ZED", 118},
                         {"COLD_FORMED_ZED_ASYMMETRIC_LIPS", 119},
                         {"COLD_FORMED_ZED_INCLINED_LIP", 120},
                         {"COLD_FORMED_SIGMA", 121},
                         {"COLD_FORMED_SIGMA_STIFFENED", 122},
                         {"COLD_FORMED_SIGMA_PLUS", 123},
                         {"COLD_FORMED_SIGMA_EAVES_BEAM", 124},
                         {"COLD_FORMED_SIGMA_PLUS_EAVES_BEAM", 125},
                         {"COLD_FORMED_ZED_BOTH_LIPS_INCLINED", 126},
                         {"COLD_FORMED_I_PLUS", 127},
                         {"COLD_FORMED_IS_PLUS", 128},
                         {"COLD_FORMED_SIGMA_ASYMMETRIC", 129},
                         {"COLD_FORMED_2C", 130},
                         {"RAIL_TYPE_KA", 150},
                         {"RAIL_TYPE_KF", 151},
                         {"RAIL_TYPE_KG", 152},
                         {"SFB", 153},
                         {"IFBA", 154},
                         {"IFBB", 155},
                         {"THQ", 156},
                         {"VIRTUAL_JOIST", 160},
                         {"MINUS_L", 1002}}},
        rt::Def("__init__", cross_section_params({{"section", "Section"}, {"profile", "str"}}), &library_init)
            .doc(factory_doc("create_library_cross_section"))
            .super_call(),
        serializer(&library_serialize_properties),
    },
};

// Has no base class and defines _serialize rather than _serialize_properties; material is
// keyword-only and defaults to None.
const rt::Class general_cross_section_element{
    .name = "GeneralCrossSectionElement",
    .body = {
        rt::Enumeration{"Type", {{"POLYGON", 0}, {"OPENING", 1}}},
        rt::Def("__init__",
                {{"self"},
                 {"name", "str"},
                 {"element_type", "Type"},
                 {"points", "Sequence[Tuple[float, float]]"},
                 {"*"},
                 {"material", "Material", rt::none}},
                &element_init)
            .doc(factory_doc("create_general_cross_section_element")),
        rt::Def("_serialize", {{"self"}}, &element_serialize).returns("dict"),
    },
};

// elements is annotated as a sequence of GeneralCrossSectionElement and is written unchanged by
// the serialiser.
const rt::Class general_cross_section{
    .name = "GeneralCrossSection",
    .base = "CrossSection",
    .body = {
        rt::Def("__init__", cross_section_params({{"elements", "Sequence[GeneralCrossSectionElement]"}}),
                &general_init)
            .doc(factory_doc("create_general_cross_section"))
            .super_call(),
        serializer(&general_serialize_properties),
    },
};

}  // namespace ostrel::object
