// Factories of the definitions that the rest of a model refers to: layers,
// concrete material updates, non-linear functions, subsoils, orthotropy,
// selections and the spans of arbitrary profiles.

#include "model.hpp"

namespace ostrel::strux {

namespace {

// Numbers a new layer one past the count of _layers and names it. It refuses a name already
// present, then constructs the Layer and stores it under that name.
ref create_layer(const rt::Call& call) {
    auto [self, name, comment, structural_model_only, current_used_activity] = call.args<5>();
    // _layers serves both as a count and as a mapping from name to Layer: membership is tested on
    // it and items are set by name.
    ref layers = rt::getattr(self, id<"_layers">());
    // Example: with two layers stored, the new layer gets number 3. If PyObject_Size fails,
    // rt::check raises.
    ref number = rt::new_int(static_cast<long long>(rt::check(PyObject_Size(layers.get()))) + 1);
    // name_or receives the given name, the "Layer" prefix and the number. The Def documents the
    // default as 'Layer{i}', which is 'Layer3' in the example above.
    ref given = name_or(name, "Layer", number.get());
    // The duplicate check runs before construct. A clash therefore builds no Layer and leaves
    // _layers unchanged.
    if (rt::check(PySequence_Contains(layers.get(), given.get()))) {
        ref empty = rt::new_str("");
        // %U needs a str object, so the name is formatted with an empty spec to get its text.
        ref text = rt::check(PyObject_Format(given.get(), empty.get()));
        // PyErr_Format sets the ValueError, and rt::raise then throws it, so the function never
        // returns normally on a duplicate.
        PyErr_Format(PyExc_ValueError, "Layer '%U' already exists in current model.", text.get());
        rt::raise();
    }
    // The number goes first, then the name and the three keyword-only values in Def order.
    ref layer = construct<"Layer">(call, {number.get(), given.get(), comment, structural_model_only, current_used_activity});
    // The layer is stored under the checked name only after construction has succeeded.
    rt::check(PyObject_SetItem(layers.get(), given.get(), layer.get()));
    return layer;
}

// Indexes call directly: call[0] is self and call[1]..call[13] are object_id through fck in Def
// order. The "*" before fck takes no slot.
ref update_concrete_material(const rt::Call& call) {
    // A new Concrete is built from the given values; nothing here looks up an existing material by
    // object_id. rt::names labels only fck, the last value and the only keyword-only parameter.
    ref concrete = construct<"Concrete">(
        call, {call[1], call[2], call[3], call[4], call[5], call[6], call[7], call[8], call[9], call[10], call[11],
               call[12], call[13]},
        rt::names<"fck">());
    // The material is kept in concrete_materials. _serialize later splits that collection by
    // ec_part into the GENERAL and BRIDGES lists of the document.
    return keep(call[0], Collection::concrete_materials, std::move(concrete));
}

// The values go to the constructor in Def order. The name is required, so no default prefix is
// passed.
ref create_nonlinear_function(const rt::Call& call) {
    auto [self, name, function_type, positive_end, negative_end, impulse] = call.args<6>();
    return build<"NonLinearFunction">(call, Collection::nonlinear_functions, name, nullptr,
                                      {function_type, positive_end, negative_end, impulse});
}

// call[6] is nonlinear_function (self 0, name 1, stiffness 2, c1x 3, c1y 4, c1z 5). It is checked
// before build, so a failing check creates no Subsoil.
ref create_subsoil(const rt::Call& call) {
    PyObject* self = call[0];
    PyObject* nonlinear_function = call[6];
    // nonlinear_function defaults to rt::none in the Def. require_if_given receives it with the
    // message raised when it is not in this model's nonlinear_functions.
    require_if_given(self, Collection::nonlinear_functions, nonlinear_function,
                     "Non-linear function not defined in current model");
    // call[2] to call[15] are the 14 values stiffness through cu. nonlinear_function stays at its
    // Def position, passed through the local variable.
    return build<"Subsoil">(call, Collection::subsoils, call[1], nullptr,
                            {call[2], call[3], call[4], call[5], nonlinear_function, call[7], call[8], call[9],
                             call[10], call[11], call[12], call[13], call[14], call[15]});
}

// call[2]..call[15] are material, thickness, D11, D22, D12, D33, D44, D55, d11, d22, d12, d33, kxy
// and kyx; for example, call[4] is D11 and call[15] is kyx. Unlike create_subsoil, nothing is
// checked before build.
ref create_orthotropy(const rt::Call& call) {
    return build<"Orthotropy">(call, Collection::orthotropy_objects, call[1], nullptr,
                               {call[2], call[3], call[4], call[5], call[6], call[7], call[8], call[9], call[10],
                                call[11], call[12], call[13], call[14], call[15]});
}

// {"id": number, "name": name, "type": class name} of a selected object.
ref member_record(PyObject* item) {
    // Each attribute read raises if the attribute is missing. An object without _object_id or
    // _name therefore fails the whole selection before the Selection is built.
    ref number = rt::getattr(item, id<"_object_id">());
    ref name = rt::getattr(item, id<"_name">());
    // The type is the runtime class's __name__, so an object of a subclass records the subclass
    // name.
    ref cls = rt::getattr(item, id<"__class__">());
    ref type_name = rt::getattr(cls.get(), id<"__name__">());
    // A fresh dict is filled with the keys "id", "name" and "type" in that insertion order.
    ref record = rt::check(PyDict_New());
    rt::check(PyDict_SetItem(record.get(), id<"id">(), number.get()));
    rt::check(PyDict_SetItem(record.get(), id<"name">(), name.get()));
    rt::check(PyDict_SetItem(record.get(), id<"type">(), type_name.get()));
    return record;
}

// Turns each object into a record and builds the Selection from the list of records, not from the
// objects themselves.
ref create_selection(const rt::Call& call) {
    auto [self, name, objects] = call.args<3>();
    ref records = rt::check(PyList_New(0));
    ref iterator = rt::check(PyObject_GetIter(objects));
    // Records follow iteration order, duplicates included; an empty objects list gives an empty
    // record list. A failing member_record stops the loop by throwing.
    while (ref item = ref::steal(PyIter_Next(iterator.get())))
        rt::check(PyList_Append(records.get(), member_record(item.get()).get()));
    // Separates a failed iteration from the normal end, as in create_general_cross_section.
    if (PyErr_Occurred()) rt::raise();
    return build<"Selection">(call, Collection::selections, name, nullptr, {records.get()});
}

// Both cross sections must be in this model's cross_sections. The start is checked first, so when
// both are missing, the start message is the one raised.
ref create_arbitrary_profile_span(const rt::Call& call) {
    auto [self, length, type_of_css, cross_section_start, cross_section_end, alignment] = call.args<6>();
    require(self, Collection::cross_sections, cross_section_start, "Cross-section start not defined in current model");
    require(self, Collection::cross_sections, cross_section_end, "Cross-section end not defined in current model");
    // The span is constructed only after both checks pass, with its values in Def order.
    ref span = construct<"ArbitraryProfileSpan">(call, {length, type_of_css, cross_section_start, cross_section_end,
                                                        alignment});
    // Stored in arbitrary_profile_spans, a collection of its own, and returned.
    return keep(self, Collection::arbitrary_profile_spans, std::move(span));
}

}  // namespace

// Lists the Python-visible definition factories. The parameter order in each Def must match the
// slots that its function unpacks or indexes.
Members definition_factories() {
    // In create_subsoil, stiffness comes after "*" with no default, so it is keyword-only yet
    // required. In update_concrete_material, every parameter up to thermal_conductivity stays
    // positional.
    return {
        rt::Def("create_layer",
                {{"self"},
                 {"name", "str", rt::none},
                 {"*"},
                 {"comment", "str", rt::none},
                 {"structural_model_only", "bool", rt::none},
                 {"current_used_activity", "bool", rt::none}},
                &create_layer)
            .returns("Layer")
            .doc(method_doc(
                "Method to construct a layer. Duplicate layer names are not allowed.",
                {{"name", "name of the layer (default: 'Layer{i}')"},
                 {"comment", "optional comment"},
                 {"structural_model_only", "when True, the layer is not taken into account in the calculation"},
                 {"current_used_activity", "whether the layer is visible on the screen"}})),
        rt::Def("update_concrete_material",
                {{"self"},
                 {"object_id", "int"},
                 {"name", "str"},
                 {"part", "Concrete.ECPart"},
                 {"thermal_expansion", "float", rt::none},
                 {"unit_mass", "float", rt::none},
                 {"wet_density", "float", rt::none},
                 {"e_modulus", "float", rt::none},
                 {"poisson", "float", rt::none},
                 {"g_modulus", "float", rt::none},
                 {"log_decrement", "float", rt::none},
                 {"specific_heat", "float", rt::none},
                 {"thermal_conductivity", "float", rt::none},
                 {"*"},
                 {"fck", "float", rt::none}},
                &update_concrete_material)
            .returns("Concrete")
            .doc(method_doc(
                "Method to update properties of an existing concrete material in the Strux project file (.esa).",
                {{"object_id", "ID of the material in Strux"},
                 {"name", "name of the material as shown in Strux"},
                 {"part", "type of concrete"},
                 {"thermal_expansion", "thermal expansion [m/mK]"},
                 {"unit_mass", "density [kg/m3]"},
                 {"wet_density", "wet density [kg/m3]"},
                 {"e_modulus", "Young's modulus [Pa]"},
                 {"poisson", "Poisson ratio"},
                 {"g_modulus", "shear modulus [Pa]"},
                 {"log_decrement", "logarithmic decrement"},
                 {"specific_heat", "specific heat [J/kgK]"},
                 {"thermal_conductivity", "thermal conductivity [W/mK]"},
                 {"fck", "characteristic compressive cylinder strength [Pa]"}})),
        rt::Def("create_nonlinear_function",
                {{"self"},
                 {"name", "str"},
                 {"function_type", "NonLinearFunction.Type"},
                 {"positive_end", "NonLinearFunction.Support"},
                 {"negative_end", "NonLinearFunction.Support"},
                 {"impulse", "List[Tuple[float, float]]"}},
                &create_nonlinear_function)
            .returns("NonLinearFunction")
            .doc(method_doc(
                "",
                {{"name", "name of the function"},
                 {"function_type", "type of function"},
                 {"positive_end", "type of support at the positive end"},
                 {"negative_end", "type of support at the negative end"},
                 {"impulse", "list of X-Y points of the function, in [m, N] for TRANSLATION, [rad, Nm] for "
                             "ROTATION, [m, Pa] for NONLINEAR_SUBSOIL"}})),
        rt::Def("create_subsoil",
                {{"self"},
                 {"name", "str"},
                 {"*"},
                 {"stiffness", "float"},
                 {"c1x", "float", rt::none},
                 {"c1y", "float", rt::none},
                 {"c1z", "Subsoil.C1z", rt::none},
                 {"nonlinear_function", "NonLinearFunction", rt::none},
                 {"c2x", "float", rt::none},
                 {"c2y", "float", rt::none},
                 {"is_drained", "bool", rt::none},
                 {"water_air_in_clay_subgrade", "bool", rt::none},
                 {"specific_weight", "float", rt::none},
                 {"fi", "float", rt::none},
                 {"sigma_oc", "float", rt::none},
                 {"c", "float", rt::none},
                 {"cu", "float", rt::none}},
                &create_subsoil)
            .returns("Subsoil")
            .doc(method_doc(
                "",
                {{"name", "name of the subsoil"},
                 {"stiffness", "stiffness c1z [N/m3]"},
                 {"c1x", "stiffness c1x [N/m3]"},
                 {"c1y", "stiffness c1y [N/m3]"},
                 {"c1z", "type for c1z"},
                 {"nonlinear_function", "function created by :meth:`create_nonlinear_function` (for c1z "
                                        "NONLINEAR_FUNCTION only)"},
                 {"c2x", "[N/m]"},
                 {"c2y", "[N/m]"},
                 {"is_drained", "True for drained, False for undrained"},
                 {"water_air_in_clay_subgrade", "water or air in clay subgrade"},
                 {"specific_weight", "specific weight [kg/m3]"},
                 {"fi", "fi' [deg]"},
                 {"sigma_oc", "sigma oc [Pa]"},
                 {"c", "c' [Pa]"},
                 {"cu", "cu [Pa]"}})),
        rt::Def("create_orthotropy",
                {{"self"},
                 {"name", "str"},
                 {"material", "Material"},
                 {"thickness", "float"},
                 {"D11", "float", rt::none},
                 {"D22", "float", rt::none},
                 {"D12", "float", rt::none},
                 {"D33", "float", rt::none},
                 {"D44", "float", rt::none},
                 {"D55", "float", rt::none},
                 {"d11", "float", rt::none},
                 {"d22", "float", rt::none},
                 {"d12", "float", rt::none},
                 {"d33", "float", rt::none},
                 {"kxy", "float", rt::none},
                 {"kyx", "float", rt::none}},
                &create_orthotropy)
            .returns("Orthotropy")
            .doc(method_doc(
                "Create a type of orthotropy.",
                {{"name", "name of the orthotropy"},
                 {"material", "material"},
                 {"thickness", "thickness of the plate/wall [m]"},
                 {"D11", "plate stiffness matrix parameter [Nm]"},
                 {"D22", "plate stiffness matrix parameter [Nm]"},
                 {"D12", "plate stiffness matrix parameter [Nm]"},
                 {"D33", "plate stiffness matrix parameter [Nm]"},
                 {"D44", "plate stiffness matrix parameter [N/m]"},
                 {"D55", "plate stiffness matrix parameter [N/m]"},
                 {"d11", "membrane stiffness matrix parameter [N/m]"},
                 {"d22", "membrane stiffness matrix parameter [N/m]"},
                 {"d12", "membrane stiffness matrix parameter [N/m]"},
                 {"d33", "membrane stiffness matrix parameter [N/m]"},
                 {"kxy", "stiffness coefficient [N/m]"},
                 {"kyx", "stiffness coefficient [N/m]"}})),
        rt::Def("create_selection", {{"self"}, {"name", "str"}, {"objects", "List[StruxObject]"}}, &create_selection)
            .returns("Selection")
            .doc(method_doc("Create a named selection.",
                            {{"name", "name as shown in Strux"},
                             {"objects", "object(s), created within this model, to be part of the selection"}})),
        rt::Def("create_arbitrary_profile_span",
                {{"self"},
                 {"length", "float"},
                 {"type_of_css", "ArbitraryProfileSpan.TypeOfCss"},
                 {"cross_section_start", "CrossSection"},
                 {"cross_section_end", "CrossSection"},
                 {"alignment", "ArbitraryProfileSpan.Alignment"}},
                &create_arbitrary_profile_span)
            .returns("ArbitraryProfileSpan")
            .doc(method_doc(
                "Create a span, necessary to create an arbitrary profile.",
                {{"length", "length of the span"},
                 {"type_of_css", "type of cross-section"},
                 {"cross_section_start", "previously created cross-section object at the start point"},
                 {"cross_section_end", "previously created cross-section object at the end point"},
                 {"alignment", "type of alignment"}})),
    };
}

}  // namespace ostrel::strux
