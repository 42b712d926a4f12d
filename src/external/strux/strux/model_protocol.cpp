// The steps that every factory of the model shares: reading a collection,
// the membership checks, numbering, default names and construction.

#include "model.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <system_error>

namespace ostrel::strux {

namespace {

// Indexed by the numeric value of Collection, so each string must sit at the position of its
// enumerator. Each string is the name of the model attribute that holds that collection.
constexpr const char* attribute_names[collection_count] = {
    "_cross_sections", "_general_cross_section_elements", "_concrete_materials", "_subsoils",
    "_nonlinear_functions", "_orthotropy_objects", "_selections",
    "_nodes", "_beams", "_cross_links", "_arbitrary_profile_spans", "_arbitrary_profiles", "_hinges_on_beam",
    "_hinges_on_plane", "_sections_on_beam", "_planes", "_open_slabs", "_internal_edges", "_rigid_arms",
    "_point_supports", "_point_supports_line", "_line_supports_line", "_line_supports_surface",
    "_surface_supports",
    "_load_cases", "_load_groups", "_load_combinations", "_nonlinear_load_combinations", "_result_classes",
    "_point_loads", "_point_loads_node", "_point_moments_node", "_line_loads", "_line_moments_on_beam",
    "_line_moments_on_plane", "_line_force_surface_list", "_surface_loads", "_thermal_loads",
    "_thermal_surface_loads", "_free_surface_loads", "_free_line_loads", "_free_point_loads",
    "_integration_strips", "_averaging_strips", "_sections_on_plane",
};

}  // namespace

PyObject* attribute_of(Collection c) {
    // Each name is interned on first use and cached in this static array for the rest of the
    // process.
    static std::array<PyObject*, collection_count> names{};
    PyObject*& name = names[static_cast<std::size_t>(c)];
    if (!name) name = rt::intern(attribute_names[static_cast<std::size_t>(c)]);
    return name;
}

ref collection(PyObject* model, Collection c) {
    PyObject* name = attribute_of(c);
    // When the model's type keeps the generic attribute lookup, that lookup is called directly,
    // which skips one dispatch and gives the same result as `rt::getattr`.
    if (Py_TYPE(model)->tp_getattro == PyObject_GenericGetAttr) return rt::check(PyObject_GenericGetAttr(model, name));
    return rt::getattr(model, name);
}

void require(PyObject* model, Collection c, PyObject* obj, const char* message) {
    if (!holds(model, c, obj)) fail(message);
}

void require_if_given(PyObject* model, Collection c, PyObject* obj, const char* message) {
    if (rt::truth(obj)) require(model, c, obj, message);
}

void require_each(PyObject* model, Collection c, PyObject* items, const char* message) {
    ref iterator = rt::check(PyObject_GetIter(items));
    // PyIter_Next returns null both at the end and on error, so the check after the loop tells the
    // two apart. An empty iterable passes, and the first item not held raises `message`.
    while (ref item = ref::steal(PyIter_Next(iterator.get())))
        if (!holds(model, c, item.get())) fail(message);
    if (PyErr_Occurred()) rt::raise();
}

void require_layer_if_given(PyObject* model, PyObject* layer, const char* message) {
    if (!rt::truth(layer)) return;
    ref layers = rt::getattr(model, id<"_layers">());
    ref values = rt::call_method<"values">(layers.get());
    // Membership is tested with `in` on the values of `_layers`, so the layer must compare equal
    // to one of the stored layers.
    if (!rt::check(PySequence_Contains(values.get(), layer))) fail(message);
}

ref next_number(PyObject* model, Collection c) {
    ref l = collection(model, c);
    // The number is the current size plus one, so an empty collection gives 1. Exact lists skip
    // the generic size call.
    const Py_ssize_t n = PyList_CheckExact(l.get()) ? PyList_GET_SIZE(l.get()) : rt::check(PyObject_Size(l.get()));
    return rt::new_int(static_cast<long long>(n) + 1);
}

ref name_or(PyObject* name, const char* prefix, PyObject* number) {
    // With a falsy name, prefix "S" and number 4 give "S4". The fast path writes into the buffer
    // for prefixes under 64 bytes. Otherwise, or when the number is not an exact int that fits a
    // long long, PyUnicode_FromFormat uses the number's str.
    if (rt::truth(name)) return ref::borrow(name);
    if (PyLong_CheckExact(number)) {
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(number, &overflow);
        if (!overflow && !(value == -1 && PyErr_Occurred())) {
            char text[96];
            const std::size_t size = std::strlen(prefix);
            if (size < 64) {
                std::memcpy(text, prefix, size);
                auto [end, error] = std::to_chars(text + size, text + sizeof text, value);
                if (error == std::errc{}) return rt::check(PyUnicode_FromStringAndSize(text, end - text));
            }
        }
        PyErr_Clear();
    }
    return rt::check(PyUnicode_FromFormat("%s%S", prefix, number));
}

ref build_object(const rt::Call& call, PyObject* cls_name, Collection c, PyObject* name, const char* prefix,
                 std::initializer_list<PyObject*> rest, PyObject* kwnames) {
    PyObject* self = call[0];
    // The number is taken from the collection's size before the new object exists, so it is one
    // more than the number of objects already kept.
    ref number = next_number(self, c);
    ref given = prefix ? name_or(name, prefix, number.get()) : ref::borrow(name);
    ref cls = call.global(cls_name);
    constexpr std::size_t max_args = 48;
    // Slot 0 stays empty so that PY_VECTORCALL_ARGUMENTS_OFFSET lets the callee use it. Arguments
    // start at slot 1 with number, name and then `rest`, and the last `keywords` values of `rest`
    // are passed by the names in `kwnames`.
    std::array<PyObject*, max_args + 3> args{};
    if (rest.size() > max_args) rt::raise(PyExc_SystemError, "too many constructor arguments");
    args[1] = number.get();
    args[2] = given.get();
    std::size_t n = 3;
    for (PyObject* a : rest) args[n++] = a;
    const std::size_t keywords = kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    ref obj = rt::check(PyObject_Vectorcall(cls.get(), args.data() + 1,
                                            (n - 1 - keywords) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
    return keep(self, c, std::move(obj));
}

std::string method_doc(const char* summary, std::initializer_list<std::pair<const char*, const char*>> params) {
    // Every line is indented by eight spaces to sit inside a method docstring. An empty summary
    // skips the summary line and its blank line, and the result always ends with the indentation.
    std::string doc = "\n";
    if (*summary) {
        doc += "        ";
        doc += summary;
        doc += "\n\n";
    }
    for (const auto& [name, text] : params) {
        doc += "        :param ";
        doc += name;
        doc += ": ";
        doc += text;
        doc += '\n';
    }
    doc += "        ";
    return doc;
}

}  // namespace ostrel::strux
