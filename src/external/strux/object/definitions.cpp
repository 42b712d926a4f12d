// The common base of the structural objects and the definitions that other
// objects refer to: layers, materials, non-linear functions, subsoils,
// orthotropy and selections.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- StruxObject -------------------------------------------------------------------------------

ref strux_object_init(const rt::Call& call) {
    // The three values are unpacked in declared order and stored as given; this function does no
    // type checking of its own. The `object_id` and `name` properties registered on `strux_object`
    // read back `_object_id` and `_name`.
    auto [self, object_id, name] = call.args<3>();
    set<"_object_id">(self, object_id);
    set<"_name">(self, name);
    return {};
}

// The base class has no properties of its own, so a subclass that reaches `_serialize` without
// overriding this raises a bare NotImplementedError. The method is registered with `.abstract()`
// in `strux_object` below.
ref strux_object_serialize_properties(const rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    rt::raise();
}

// {class name: {"object_id": ..., "name": ..., **self._serialize_properties()}}
ref strux_object_serialize(const rt::Call& call) {
    // The outer key is the runtime class name. For example, a Layer with object_id 5, name "L1"
    // and properties {"comment": "x"} gives {"Layer": {"object_id": 5, "name": "L1", "comment":
    // "x"}}.
    PyObject* self = call[0];
    ref cls = get<"__class__">(self);
    ref class_name = get<"__name__">(cls.get());
    ref object_id = get<"_object_id">(self);
    ref name = get<"_name">(self);
    // The call goes through the method lookup, so the subclass override runs rather than the
    // abstract base method.
    ref properties = rt::call_method<"_serialize_properties">(self);
    // None is rejected with the same message Python gives when None is unpacked with `**`.
    if (is_none(properties.get())) rt::raise(PyExc_TypeError, "argument after ** must be a mapping, not NoneType");
    // Sized for all its keys at once.
    const Py_ssize_t size = PyDict_Check(properties.get()) ? PyDict_GET_SIZE(properties.get()) : 0;
    // A non-dict mapping contributes 0 to the presize, which leaves room only for the two base
    // keys. The dict still grows as `PyDict_Update` adds entries.
    ref inner = rt::check(_PyDict_NewPresized(2 + size));
    rt::check(PyDict_SetItem(inner.get(), id<"object_id">(), object_id.get()));
    rt::check(PyDict_SetItem(inner.get(), id<"name">(), name.get()));
    // The properties are merged after `object_id` and `name`. A property with either of those keys
    // would therefore replace the base value.
    if (PyDict_Update(inner.get(), properties.get()) < 0) {
        // An AttributeError here means the object has no mapping interface, so it is turned into a
        // TypeError that names the type. Any other error propagates unchanged.
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) rt::raise();
        PyErr_Clear();
        rt::raise_format(PyExc_TypeError, "'%.200s' object is not a mapping", Py_TYPE(properties.get())->tp_name);
    }
    // The outer dict always holds exactly one key: the class name.
    ref outer = rt::check(_PyDict_NewPresized(1));
    rt::check(PyDict_SetItem(outer.get(), class_name.get(), inner.get()));
    return outer;
}

// ---- Layer ---------------------------------------------------------------------------------------

ref layer_init(const rt::Call& call) {
    // `object_id` and `name` go through `init_base`, while the three optional fields are stored
    // under underscore names.
    auto [self, object_id, name, comment, structural_model_only, current_used_activity] = call.args<6>();
    init_base(call, object_id, name);
    set<"_comment">(self, comment);
    set<"_structural_model_only">(self, structural_model_only);
    set<"_current_used_activity">(self, current_used_activity);
    return {};
}

// Only Layer's own fields are listed here; `_serialize` adds `object_id` and `name` around them.
ref layer_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_if_set<"comment">(get<"_comment">(self))
        .put_if_set<"structural_model_only">(get<"_structural_model_only">(self))
        .put_if_set<"current_used_activity">(get<"_current_used_activity">(self))
        .done();
}

// ---- Material ------------------------------------------------------------------------------------

ref material_init(const rt::Call& call) {
    // Unlike the other classes here, Material has no StruxObject base. It stores `object_id` and
    // `name` directly as public attributes, without the leading underscore and without a base
    // init.
    auto [self, object_id, name] = call.args<3>();
    set<"object_id">(self, object_id);
    set<"name">(self, name);
    return {};
}

// Material's own `_serialize` uses the key "id" and has no class-name wrapper. For example,
// Material(3, "C30") gives {"id": 3, "name": "C30"}.
ref material_serialize(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties().put<"id">(get<"object_id">(self)).put<"name">(get<"name">(self)).done();
}

// ---- NonLinearFunction ---------------------------------------------------------------------------

ref non_linear_function_init(const rt::Call& call) {
    // The order follows `object_params`: `object_id` and `name` come first, then the four function
    // fields.
    auto [self, object_id, name, function_type, positive_end, negative_end, impulse] = call.args<7>();
    init_base(call, object_id, name);
    set<"function_type">(self, function_type);
    set<"positive_end">(self, positive_end);
    set<"negative_end">(self, negative_end);
    // `impulse` is stored privately and exposed through the `impulse` property built with
    // `stored_list`.
    set<"_impulse">(self, impulse);
    return {};
}

// `impulse` is read through the property rather than from `_impulse`, so the serialized value is
// whatever that getter returns.
ref non_linear_function_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_value<"function_type">(get<"function_type">(self))
        .put_value<"positive_end">(get<"positive_end">(self))
        .put_value<"negative_end">(get<"negative_end">(self))
        .put<"impulse">(get<"impulse">(self))
        .done();
}

// ---- Subsoil -------------------------------------------------------------------------------------

ref subsoil_init(const rt::Call& call) {
    // The 17 values are self, `object_id`, `name`, and the 14 Subsoil parameters in declared
    // order.
    auto [self, object_id, name, stiffness, c1x, c1y, c1z, nonlinear_function, c2x, c2y, is_drained,
          water_air_in_clay_subgrade, specific_weight, fi, sigma_oc, c, cu] = call.args<17>();
    // Checked before anything is stored; the enumeration is reached through the object.
    ref c1z_kind = get<"C1z">(self);
    // This reads the NONLINEAR_FUNCTION member of the C1z enumeration declared in `subsoil`.
    ref nonlinear = get<"NONLINEAR_FUNCTION">(c1z_kind.get());
    // Only one combination is rejected: c1z equal to NONLINEAR_FUNCTION with no function given. A
    // function passed with c1z None or FLEXIBLE is accepted and stored.
    if (equals(c1z, nonlinear.get()) && is_none(nonlinear_function))
        rt::raise(PyExc_ValueError, "nonlinear_function must be set with c1z = NONLINEAR_FUNCTION");
    // The check runs before `init_base`, so a rejected call stores nothing on the object.
    init_base(call, object_id, name);
    set<"c1x">(self, c1x);
    set<"c1y">(self, c1y);
    set<"c1z">(self, c1z);
    set<"stiffness">(self, stiffness);
    // This is stored privately and read back through the `nonlinear_function` property.
    set<"_nonlinear_function">(self, nonlinear_function);
    set<"c2x">(self, c2x);
    set<"c2y">(self, c2y);
    set<"is_drained">(self, is_drained);
    set<"water_air_in_clay_subgrade">(self, water_air_in_clay_subgrade);
    set<"specific_weight">(self, specific_weight);
    set<"fi">(self, fi);
    set<"sigma_oc">(self, sigma_oc);
    set<"c">(self, c);
    set<"cu">(self, cu);
    return {};
}

// `stiffness` is the only property always written with plain `put`. The nonlinear function goes
// through `put_id_if_set` rather than being written as the object itself.
ref subsoil_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put<"stiffness">(get<"stiffness">(self))
        .put_if_set<"c1x">(get<"c1x">(self))
        .put_if_set<"c1y">(get<"c1y">(self))
        .put_value_if_set<"c1z">(get<"c1z">(self))
        .put_id_if_set<"nonlinear_function">(get<"_nonlinear_function">(self))
        .put_if_set<"c2x">(get<"c2x">(self))
        .put_if_set<"c2y">(get<"c2y">(self))
        .put_if_set<"is_drained">(get<"is_drained">(self))
        .put_if_set<"water_air_in_clay_subgrade">(get<"water_air_in_clay_subgrade">(self))
        .put_if_set<"specific_weight">(get<"specific_weight">(self))
        .put_if_set<"fi">(get<"fi">(self))
        .put_if_set<"sigma_oc">(get<"sigma_oc">(self))
        .put_if_set<"c">(get<"c">(self))
        .put_if_set<"cu">(get<"cu">(self))
        .done();
}

// ---- Orthotropy ----------------------------------------------------------------------------------

ref orthotropy_init(const rt::Call& call) {
    // The 17 values are self, `object_id`, `name`, `material`, `thickness`, and the twelve
    // optional stiffness values in declared order.
    auto [self, object_id, name, material, thickness, D11, D22, D12, D33, D44, D55, d11, d22, d12, d33, kxy, kyx] =
        call.args<17>();
    init_base(call, object_id, name);
    // Every orthotropy is of the standard type.
    ref type = get<"_Type">(self);
    // The type is not a parameter: it is always `_Type.STANDARD`, whose value is 3.
    set<"_type">(self, get<"STANDARD">(type.get()).get());
    // `material` is kept privately and has no property of its own among those registered in
    // `orthotropy`.
    set<"_material">(self, material);
    set<"thickness">(self, thickness);
    set<"D11">(self, D11);
    set<"D22">(self, D22);
    set<"D12">(self, D12);
    set<"D33">(self, D33);
    set<"D44">(self, D44);
    set<"D55">(self, D55);
    set<"d11">(self, d11);
    set<"d22">(self, d22);
    set<"d12">(self, d12);
    set<"d33">(self, d33);
    set<"kxy">(self, kxy);
    set<"kyx">(self, kyx);
    return {};
}

// `type`, `material` and `thickness` are always written; each of the twelve stiffness values uses
// `put_if_set`.
ref orthotropy_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_value<"type">(get<"_type">(self))
        .put<"material">(get<"_material">(self))
        .put<"thickness">(get<"thickness">(self))
        .put_if_set<"D11">(get<"D11">(self))
        .put_if_set<"D22">(get<"D22">(self))
        .put_if_set<"D12">(get<"D12">(self))
        .put_if_set<"D33">(get<"D33">(self))
        .put_if_set<"D44">(get<"D44">(self))
        .put_if_set<"D55">(get<"D55">(self))
        .put_if_set<"d11">(get<"d11">(self))
        .put_if_set<"d22">(get<"d22">(self))
        .put_if_set<"d12">(get<"d12">(self))
        .put_if_set<"d33">(get<"d33">(self))
        .put_if_set<"kxy">(get<"kxy">(self))
        .put_if_set<"kyx">(get<"kyx">(self))
        .done();
}

// ---- Selection -----------------------------------------------------------------------------------

ref selection_init(const rt::Call& call) {
    // `objects` is the only Selection-specific argument.
    auto [self, object_id, name, objects] = call.args<4>();
    init_base(call, object_id, name);
    // `PyObject_Size` returns -1 with an error set when `objects` has no length, for example None,
    // and `rt::raise()` re-raises it. `init_base` has already run by then.
    const Py_ssize_t size = PyObject_Size(objects);
    if (size < 0) rt::raise();
    // An empty sequence is refused, so a stored Selection holds at least one object.
    if (size == 0) rt::raise(PyExc_ValueError, "Selection must have at least 1 object");
    // The same object that was passed in is kept, so later changes to the caller's list show up in
    // serialization.
    set<"_objects">(self, objects);
    return {};
}

ref selection_serialize_properties(const rt::Call& call) {
    // `objects` is serialized as stored.
    return Properties().put<"objects">(get<"_objects">(call[0])).done();
}

// This is used as the Material `__init__` docstring. The leading space and trailing indentation
// are part of the text.
constexpr const char* kMaterialInitDoc =
    " Reference to an existing material in the .esa template file in which the xml input file will be loaded.\n"
    "\n"
    "        :param object_id: ID of the existing material.\n"
    "        :param name: name of the existing material.\n"
    "        ";

}  // namespace

// This is declared on ABC with `_serialize_properties` marked abstract. Subclasses supply that
// method, and `_serialize` wraps its result.
const rt::Class strux_object{
    .name = "StruxObject",
    .base = "ABC",
    .body = {
        rt::Def("__init__", object_params({}), &strux_object_init),
        rt::Def("object_id", {{"self"}}, &stored<"_object_id">)
            .returns("int")
            .doc(" ID of the object in STRUX. ")
            .property(),
        rt::Def("name", {{"self"}}, &stored<"_name">).returns("str").doc(" Name of the object in STRUX. ").property(),
        rt::Def("_serialize_properties", {{"self"}}, &strux_object_serialize_properties).returns("dict").abstract(),
        rt::Def("_serialize", {{"self"}}, &strux_object_serialize).returns("dict"),
    },
};

// All three Layer fields default to None.
const rt::Class layer{
    .name = "Layer",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                object_params({{"comment", "str", rt::none},
                               {"structural_model_only", "bool", rt::none},
                               {"current_used_activity", "bool", rt::none}}),
                &layer_init)
            .doc(factory_doc("create_layer"))
            .super_call(),
        serializer(&layer_serialize_properties),
    },
};

// There is no base here, so Material has neither the `object_id`/`name` properties nor the
// class-name wrapper of StruxObject.
const rt::Class material{
    .name = "Material",
    .body = {
        rt::Def("__init__", object_params({}), &material_init).doc(kMaterialInitDoc),
        rt::Def("_serialize", {{"self"}}, &material_serialize).returns("Dict[str, Any]"),
    },
};

// Type and Support are nested enumerations with values 0 to 2. `function_type` takes a Type, and
// each end takes a Support.
const rt::Class non_linear_function{
    .name = "NonLinearFunction",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"Type", {{"TRANSLATION", 0}, {"ROTATION", 1}, {"NONLINEAR_SUBSOIL", 2}}},
        rt::Enumeration{"Support", {{"RIGID", 0}, {"FREE", 1}, {"FLEXIBLE", 2}}},
        rt::Def("__init__",
                object_params({{"function_type", "Type"},
                               {"positive_end", "Support"},
                               {"negative_end", "Support"},
                               {"impulse", "List[Tuple[float, float]]"}}),
                &non_linear_function_init)
            .doc(factory_doc("create_nonlinear_function"))
            .super_call(),
        property("impulse", &stored_list<"_impulse">, "List[Tuple[float, float]]"),
        serializer(&non_linear_function_serialize_properties),
    },
};

// Only `stiffness` is required; C1z chooses between a flexible value and a nonlinear function.
const rt::Class subsoil{
    .name = "Subsoil",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"C1z", {{"FLEXIBLE", 0}, {"NONLINEAR_FUNCTION", 1}}},
        rt::Def("__init__",
                object_params({{"stiffness", "float"},
                               {"c1x", "float", rt::none},
                               {"c1y", "float", rt::none},
                               {"c1z", "C1z", rt::none},
                               {"nonlinear_function", "NonLinearFunction", rt::none},
                               {"c2x", "float", rt::none},
                               {"c2y", "float", rt::none},
                               {"is_drained", "bool", rt::none},
                               {"water_air_in_clay_subgrade", "bool", rt::none},
                               {"specific_weight", "float", rt::none},
                               {"fi", "float", rt::none},
                               {"sigma_oc", "float", rt::none},
                               {"c", "float", rt::none},
                               {"cu", "float", rt::none}}),
                &subsoil_init)
            .doc(factory_doc("create_subsoil"))
            .super_call(),
        property("nonlinear_function", &stored<"_nonlinear_function">, "Optional[NonLinearFunction]"),
        serializer(&subsoil_serialize_properties),
    },
};

// `_Type` has a single member, STANDARD = 3, which `orthotropy_init` always assigns.
const rt::Class orthotropy{
    .name = "Orthotropy",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{"_Type", {{"STANDARD", 3}}},
        rt::Def("__init__",
                object_params({{"material", "Material"},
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
                               {"kyx", "float", rt::none}}),
                &orthotropy_init)
            .doc(factory_doc("create_orthotropy"))
            .super_call(),
        serializer(&orthotropy_serialize_properties),
    },
};

// `objects` is declared as a list of dicts and must be non-empty.
const rt::Class selection{
    .name = "Selection",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__", object_params({{"objects", "List[dict]"}}),
                &selection_init)
            .doc(factory_doc("create_selection"))
            .super_call(),
        serializer(&selection_serialize_properties),
    },
};

}  // namespace ostrel::object
