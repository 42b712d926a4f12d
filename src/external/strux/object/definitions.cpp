// The common base of the structural objects and the definitions that other
// objects refer to: layers, materials, non-linear functions, subsoils,
// orthotropy and selections.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- StruxObject -------------------------------------------------------------------------------

ref strux_object_init(const rt::Call& call) {
    auto [self, object_id, name] = call.args<3>();
    set<"_object_id">(self, object_id);
    set<"_name">(self, name);
    return {};
}

ref strux_object_object_id(const rt::Call& call) { return get<"_object_id">(call[0]); }
ref strux_object_name(const rt::Call& call) { return get<"_name">(call[0]); }

ref strux_object_serialize_properties(const rt::Call&) {
    PyErr_SetNone(PyExc_NotImplementedError);
    rt::raise();
}

// {class name: {"object_id": ..., "name": ..., **self._serialize_properties()}}
ref strux_object_serialize(const rt::Call& call) {
    PyObject* self = call[0];
    ref outer = rt::check(PyDict_New());
    ref cls = get<"__class__">(self);
    ref class_name = get<"__name__">(cls.get());
    Properties inner;
    inner.put<"object_id">(get<"_object_id">(self));
    inner.put<"name">(get<"_name">(self));
    ref properties = rt::check(PyObject_CallMethodNoArgs(self, id<"_serialize_properties">()));
    if (is_none(properties.get())) rt::raise(PyExc_TypeError, "argument after ** must be a mapping, not NoneType");
    if (PyDict_Update(inner.get(), properties.get()) < 0) {
        if (!PyErr_ExceptionMatches(PyExc_AttributeError)) rt::raise();
        PyErr_Clear();
        rt::raise_format(PyExc_TypeError, "'%.200s' object is not a mapping", Py_TYPE(properties.get())->tp_name);
    }
    rt::check(PyDict_SetItem(outer.get(), class_name.get(), inner.get()));
    return outer;
}

// ---- Layer ---------------------------------------------------------------------------------------

ref layer_init(const rt::Call& call) {
    auto [self, object_id, name, comment, structural_model_only, current_used_activity] = call.args<6>();
    init_base(call, object_id, name);
    set<"_comment">(self, comment);
    set<"_structural_model_only">(self, structural_model_only);
    set<"_current_used_activity">(self, current_used_activity);
    return {};
}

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
    auto [self, object_id, name] = call.args<3>();
    set<"object_id">(self, object_id);
    set<"name">(self, name);
    return {};
}

ref material_serialize(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties().put<"id">(get<"object_id">(self)).put<"name">(get<"name">(self)).done();
}

// ---- Selection -----------------------------------------------------------------------------------

ref selection_init(const rt::Call& call) {
    auto [self, object_id, name, objects] = call.args<4>();
    init_base(call, object_id, name);
    const Py_ssize_t size = PyObject_Size(objects);
    if (size < 0) rt::raise();
    if (size == 0) rt::raise(PyExc_ValueError, "Selection must have at least 1 object");
    set<"_objects">(self, objects);
    return {};
}

ref selection_serialize_properties(const rt::Call& call) {
    return Properties().put<"objects">(get<"_objects">(call[0])).done();
}

constexpr const char* kMaterialInitDoc =
    " Reference to an existing material in the .esa template file in which the xml input file will be loaded.\n"
    "\n"
    "        :param object_id: ID of the existing material.\n"
    "        :param name: name of the existing material.\n"
    "        ";

}  // namespace

const rt::Class strux_object{
    .name = "StruxObject",
    .base = "ABC",
    .body = {
        rt::Def("__init__", {{"self"}, {"object_id", "int"}, {"name", "str"}}, &strux_object_init),
        rt::Def("object_id", {{"self"}}, &strux_object_object_id)
            .returns("int")
            .doc(" ID of the object in STRUX. ")
            .property(),
        rt::Def("name", {{"self"}}, &strux_object_name).returns("str").doc(" Name of the object in STRUX. ").property(),
        rt::Def("_serialize_properties", {{"self"}}, &strux_object_serialize_properties).returns("dict").abstract(),
        rt::Def("_serialize", {{"self"}}, &strux_object_serialize).returns("dict"),
    },
};

const rt::Class layer{
    .name = "Layer",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"object_id", "int"},
                 {"name", "str"},
                 {"comment", "str", rt::none},
                 {"structural_model_only", "bool", rt::none},
                 {"current_used_activity", "bool", rt::none}},
                &layer_init)
            .doc(factory_doc("create_layer"))
            .super_call(),
        rt::Def("_serialize_properties", {{"self"}}, &layer_serialize_properties).returns("dict"),
    },
};

const rt::Class material{
    .name = "Material",
    .body = {
        rt::Def("__init__", {{"self"}, {"object_id", "int"}, {"name", "str"}}, &material_init).doc(kMaterialInitDoc),
        rt::Def("_serialize", {{"self"}}, &material_serialize).returns("Dict[str, Any]"),
    },
};

const rt::Class non_linear_function{.name = "NonLinearFunction", .base = "StruxObject"};
const rt::Class subsoil{.name = "Subsoil", .base = "StruxObject"};
const rt::Class orthotropy{.name = "Orthotropy", .base = "StruxObject"};

const rt::Class selection{
    .name = "Selection",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__", {{"self"}, {"object_id", "int"}, {"name", "str"}, {"objects", "List[dict]"}},
                &selection_init)
            .doc(factory_doc("create_selection"))
            .super_call(),
        rt::Def("_serialize_properties", {{"self"}}, &selection_serialize_properties).returns("dict"),
    },
};

}  // namespace ostrel::object
