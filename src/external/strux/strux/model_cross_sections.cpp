// Factories of cross sections (one collection and one numbering for all
// kinds) and of the elements of general cross sections.

#include "model.hpp"

#include <array>

namespace ostrel::strux {

namespace {

// Builds a rectangular section in the shared cross_sections collection. The Def makes name
// required, so nullptr is passed here. create_library_cross_section and
// create_general_cross_section pass "CS" instead, which goes with their optional name (documented
// default 'CS{i}').
ref create_rectangular_cross_section(const rt::Call& call) {
    // Unpacks self and four parameters in the order of the Def in cross_section_factories. Width
    // and height are both floats, so reordering one side without the other would swap them without
    // any error.
    auto [self, name, material, width, height] = call.args<5>();
    // The constructor values go in Def order: material, width, height. The name is passed
    // separately to build, not among the values.
    return build<"RectangularCrossSection">(call, Collection::cross_sections, name, nullptr, {material, width, height});
}

// Follows the rectangular factory with a single dimension, so the constructor values are material
// then diameter.
ref create_circular_cross_section(const rt::Call& call) {
    auto [self, name, material, diameter] = call.args<4>();
    return build<"CircularCrossSection">(call, Collection::cross_sections, name, nullptr, {material, diameter});
}

// Hollow variant: the values go on as material, diameter, thickness, the same order as the Def's
// parameters.
ref create_circular_hollow_cross_section(const rt::Call& call) {
    auto [self, name, material, diameter, thickness] = call.args<5>();
    return build<"CircularHollowCrossSection">(call, Collection::cross_sections, name, nullptr,
                                               {material, diameter, thickness});
}

// Two materials: material is the first value and material_2 the second, both ahead of the
// dimensions. The Def documents them as outer and inner material, so swapping them here would swap
// which material is which.
ref create_circular_composed_cross_section(const rt::Call& call) {
    auto [self, name, material, material_2, diameter, thickness] = call.args<6>();
    // The four values keep the Def order, so the constructor sees the same positions that the
    // Python caller gave.
    return build<"CircularComposedCrossSection">(call, Collection::cross_sections, name, nullptr,
                                                 {material, material_2, diameter, thickness});
}

// The section values of a numerical cross section, in declaration order.
#define SECTION_VALUES                                                                                               \
    "A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely", "Welz", "Wply", "Wplz", "Mply_plus", \
        "Mply_min", "Mplz_plus", "Mplz_min", "dy", "dz", "It", "Iw", "beta_y", "beta_z"

// Reads its arguments by index instead of args<N>. call[0] is self, call[1] name, call[2]
// material, and call[3] to call[26] are the 24 keyword-only values. The "*" marker takes no slot,
// as the five names that create_library_cross_section unpacks also show.
ref create_numerical_cross_section(const rt::Call& call) {
    // The size 24 must equal both the number of SECTION_VALUES names and the number of keyword
    // parameters after "*" in the Def. Adding a value means changing all three and the initializer
    // list below.
    PyObject* v[24];
    // Example: i = 0 reads call[3], which is A; i = 23 reads call[26], which is beta_z.
    for (std::size_t i = 0; i < 24; ++i) v[i] = call[3 + i];
    // The 25 values are material followed by v[0]..v[23]. SECTION_VALUES lists the 24 names in the
    // same order as v, which is also the Def order. Keeping the macro, the Def and this list in
    // step keeps each value under its own name.
    return build<"NumericalCrossSection">(
        call, Collection::cross_sections, call[1], nullptr,
        {call[2], v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14],
         v[15], v[16], v[17], v[18], v[19], v[20], v[21], v[22], v[23]},
        rt::names<SECTION_VALUES>());
}

// The Python order is section, profile, material, then keyword-only name. The constructor,
// however, gets material first: {material, section, profile}.
ref create_library_cross_section(const rt::Call& call) {
    auto [self, section, profile, material, name] = call.args<5>();
    // name may be None here, since its Def default is rt::none. The "CS" prefix goes with that
    // optional name, matching the documented default 'CS{i}'.
    return build<"LibraryCrossSection">(call, Collection::cross_sections, name, "CS", {material, section, profile});
}

// Elements are made with construct instead of build and stored through keep in
// general_cross_section_elements. They therefore never join the shared cross_sections collection.
ref create_general_cross_section_element(const rt::Call& call) {
    auto [self, name, element_type, points, material] = call.args<5>();
    // rt::names labels only material, which is the last of the four values and the only
    // keyword-only parameter in the Def (default rt::none).
    ref element = construct<"GeneralCrossSectionElement">(call, {name, element_type, points, material},
                                                          rt::names<"material">());
    // The element is both kept and returned. create_general_cross_section later requires its
    // elements to be in this same collection.
    return keep(self, Collection::general_cross_section_elements, std::move(element));
}

// Checks membership first, then requires exactly one POLYGON among the elements, and finally takes
// the section's material from that polygon.
ref create_general_cross_section(const rt::Call& call) {
    auto [self, elements, name] = call.args<3>();
    // Every given element must already be in this model's general_cross_section_elements, that is,
    // made by create_general_cross_section_element. This check runs before any element type is
    // read.
    require_each(self, Collection::general_cross_section_elements, elements,
                 "One or more elements not defined in current model");
    // Collects the POLYGON elements; only the list's size and first item are used afterwards.
    ref polygons = rt::check(PyList_New(0));
    {
        // The inner block ends the iterator's life before the polygon count is checked.
        ref iterator = rt::check(PyObject_GetIter(elements));
        // PyIter_Next returns null both at the end and on an error, so the loop stops either way.
        // The error check after the loop tells the two cases apart.
        while (ref element = ref::steal(PyIter_Next(iterator.get()))) {
            // The class, its Type and POLYGON are looked up again for every element. The
            // comparison therefore uses whatever the namespace holds at that moment.
            ref element_class = call.global<"GeneralCrossSectionElement">();
            ref types = rt::getattr(element_class.get(), id<"Type">());
            ref polygon = rt::getattr(types.get(), id<"POLYGON">());
            // Reads the element's _element_type attribute and compares it with POLYGON by
            // equality, not by identity.
            ref element_type = rt::getattr(element.get(), id<"_element_type">());
            if (rt::equals(element_type.get(), polygon.get()))
                rt::check(PyList_Append(polygons.get(), element.get()));
        }
        // A null from PyIter_Next with an error set is a failed iteration. It is re-raised here
        // instead of being taken as the end of the elements.
        if (PyErr_Occurred()) rt::raise();
    }
    // Example: [polygon, opening] holds one POLYGON and passes. [opening] holds zero and [polygon,
    // polygon] holds two, so both fail with this message.
    if (PyList_GET_SIZE(polygons.get()) != 1)
        fail("GeneralCrossSection should contain (only) one element of type POLYGON");
    // Index 0 exists because the count is exactly one at this point. The section takes the
    // _material of that polygon; the materials of the other elements are not read here.
    ref material = rt::getattr(PyList_GET_ITEM(polygons.get(), 0), id<"_material">());
    // The whole elements sequence, polygon included, goes on with the material. As in
    // create_library_cross_section, name is optional and "CS" goes with it.
    return build<"GeneralCrossSection">(call, Collection::cross_sections, name, "CS", {material.get(), elements});
}

}  // namespace

// Lists the Python-visible factories. Each rt::Def gives the method name and the parameters with
// type annotations, rt::none defaults for optional ones and "*" opening the keyword-only ones. It
// then gives the C++ function, the return annotation and the doc text.
Members cross_section_factories() {
    // The parameter order in each Def is the order in which its function unpacks or indexes call,
    // so the two must change together.
    return {
        rt::Def("create_rectangular_cross_section",
                {{"self"}, {"name", "str"}, {"material", "Material"}, {"width", "float"}, {"height", "float"}},
                &create_rectangular_cross_section)
            .returns("RectangularCrossSection")
            .doc(method_doc("", {{"name", "name as shown in Strux"},
                                 {"material", "material of the cross-section"},
                                 {"width", "width [m]"},
                                 {"height", "height [m]"}})),
        rt::Def("create_circular_cross_section",
                {{"self"}, {"name", "str"}, {"material", "Material"}, {"diameter", "float"}},
                &create_circular_cross_section)
            .returns("CircularCrossSection")
            .doc(method_doc("", {{"name", "name as shown in Strux"},
                                 {"material", "material of the cross-section"},
                                 {"diameter", "diameter [m]"}})),
        rt::Def("create_circular_hollow_cross_section",
                {{"self"}, {"name", "str"}, {"material", "Material"}, {"diameter", "float"}, {"thickness", "float"}},
                &create_circular_hollow_cross_section)
            .returns("CircularHollowCrossSection")
            .doc(method_doc("", {{"name", "name as shown in Strux"},
                                 {"material", "material of the cross-section"},
                                 {"diameter", "diameter [m]"},
                                 {"thickness", "thickness [m]"}})),
        rt::Def("create_circular_composed_cross_section",
                {{"self"},
                 {"name", "str"},
                 {"material", "Material"},
                 {"material_2", "Material"},
                 {"diameter", "float"},
                 {"thickness", "float"}},
                &create_circular_composed_cross_section)
            .returns("CircularComposedCrossSection")
            .doc(method_doc("Create a circular cross-section composed of two materials.",
                            {{"name", "name as shown in Strux"},
                             {"material", "outer material of the cross-section"},
                             {"material_2", "inner material of the cross-section"},
                             {"diameter", "diameter [m]"},
                             {"thickness", "thickness [m]"}})),
        rt::Def("create_numerical_cross_section",
                {{"self"},
                 {"name", "str"},
                 {"material", "Material"},
                 {"*"},
                 {"A", "float", rt::none},
                 {"Ay", "float", rt::none},
                 {"Az", "float", rt::none},
                 {"AL", "float", rt::none},
                 {"AD", "float", rt::none},
                 {"cYUCS", "float", rt::none},
                 {"cZUCS", "float", rt::none},
                 {"alpha", "float", rt::none},
                 {"Iy", "float", rt::none},
                 {"Iz", "float", rt::none},
                 {"Wely", "float", rt::none},
                 {"Welz", "float", rt::none},
                 {"Wply", "float", rt::none},
                 {"Wplz", "float", rt::none},
                 {"Mply_plus", "float", rt::none},
                 {"Mply_min", "float", rt::none},
                 {"Mplz_plus", "float", rt::none},
                 {"Mplz_min", "float", rt::none},
                 {"dy", "float", rt::none},
                 {"dz", "float", rt::none},
                 {"It", "float", rt::none},
                 {"Iw", "float", rt::none},
                 {"beta_y", "float", rt::none},
                 {"beta_z", "float", rt::none}},
                &create_numerical_cross_section)
            .returns("NumericalCrossSection")
            .doc(method_doc("", {{"name", "name as shown in Strux"},
                                 {"material", "material of the cross-section"},
                                 {"A", "area [m2]"},
                                 {"Ay", "shear area in y-direction [m2]"},
                                 {"Az", "shear area in z-direction [m2]"},
                                 {"AL", "circumference per unit length [m2/m]"},
                                 {"AD", "drying surface per unit length [m2/m]"},
                                 {"cYUCS", "centroid in y-direction of the input axis system [mm]"},
                                 {"cZUCS", "centroid in z-direction of the input axis system [mm]"},
                                 {"alpha", "rotation angle of the axis system [deg]"},
                                 {"Iy", "moment of inertia about the y-axis [m4]"},
                                 {"Iz", "moment of inertia about the z-axis [m4]"},
                                 {"Wely", "elastic section modulus about the y-axis [m3]"},
                                 {"Welz", "elastic section modulus about the z-axis [m3]"},
                                 {"Wply", "plastic section modulus about the y-axis [m3]"},
                                 {"Wplz", "plastic section modulus about the z-axis [m3]"},
                                 {"Mply_plus", "plastic moment about the y-axis for a positive My moment [Nm]"},
                                 {"Mply_min", "plastic moment about the y-axis for a negative My moment [Nm]"},
                                 {"Mplz_plus", "plastic moment about the z-axis for a positive Mz moment [Nm]"},
                                 {"Mplz_min", "plastic moment about the z-axis for a negative Mz moment [Nm]"},
                                 {"dy", "shear center in y-direction, measured from the centroid [mm]"},
                                 {"dz", "shear center in z-direction, measured from the centroid [mm]"},
                                 {"It", "torsional constant [m4]"},
                                 {"Iw", "warping constant [m6]"},
                                 {"beta_y", "mono-symmetry constant about the y-axis [mm]"},
                                 {"beta_z", "mono-symmetry constant about the z-axis [mm]"}})),
        rt::Def("create_library_cross_section",
                {{"self"},
                 {"section", "LibraryCrossSection.Section"},
                 {"profile", "str"},
                 {"material", "Material"},
                 {"*"},
                 {"name", "str", rt::none}},
                &create_library_cross_section)
            .returns("LibraryCrossSection")
            .doc(method_doc("Create a cross-section from the cross-section library.",
                            {{"section", "type of section (e.g. LibraryCrossSection.Section.I)"},
                             {"profile", "name of the profile including its dimensions (e.g. 'SHS30/30/2.0')"},
                             {"material", "material of the cross-section"},
                             {"name", "name of the cross-section (default: 'CS{i}')"}})),
        rt::Def("create_general_cross_section_element",
                {{"self"},
                 {"name", "str"},
                 {"element_type", "GeneralCrossSectionElement.Type"},
                 {"points", "Sequence[Tuple[float, float]]"},
                 {"*"},
                 {"material", "Material", rt::none}},
                &create_general_cross_section_element)
            .returns("GeneralCrossSectionElement")
            .doc(method_doc("Create an element, necessary to create a general cross-section.",
                            {{"name", "name of the element"},
                             {"element_type", "type of element"},
                             {"points", "outline of the element"},
                             {"material", "material of the element"}})),
        rt::Def("create_general_cross_section",
                {{"self"}, {"elements", "Sequence[GeneralCrossSectionElement]"}, {"*"}, {"name", "str", rt::none}},
                &create_general_cross_section)
            .returns("GeneralCrossSection")
            .doc(method_doc("", {{"elements", "the elements (polygon and openings) that build up the cross-section"},
                                 {"name", "name of the cross-section (default: 'CS{i}')"}})),
    };
}

}  // namespace ostrel::strux
