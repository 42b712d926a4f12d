/*
 * Helpers shared by the test doubles and decorators: forwarding a decorated test's call to a
 * runner, building wrapper and decorator Defs, calling Python objects with keywords through
 * vectorcall, checking a call against a kit method's signature and spotting refused parameter
 * names. A wrapper's captures start with the decorated function and continue with the decorator's
 * own captures in the same order. Both hand_off and make_wrapper rely on that order.
 */
#include "testing.hpp"

namespace ostrel::testing {

// When true, the mock_ decorator factories raise AssertionError if inspect.getmodule finds no
// module for the calling frame.
bool assertions_enabled = true;

// With two prepared captures the call is runner(func, args, kwargs, controller_module,
// testing_module). The held refs keep each capture alive while arguments holds only raw pointers.
// captured(0) must exist, which the func capture that wrapper_def prepends provides.
ref hand_off(const rt::Call& call, PyObject* runner) {
    auto [args, kwargs] = call.args<2>();
    const std::size_t n = call.captured_count();
    std::vector<ref> held{call.captured(0)};
    for (std::size_t i = 1; i < n; ++i) held.push_back(call.captured(i));
    std::vector<PyObject*> arguments{held[0].get(), args, kwargs};
    for (std::size_t i = 1; i < n; ++i) arguments.push_back(held[i].get());
    return rt::check(PyObject_Vectorcall(runner, arguments.data(), arguments.size(), nullptr));
}

// The decorator's single argument goes first, matching the func capture that wrapper_def puts in
// front of the prepared names.
ref make_wrapper(const rt::Call& call, const rt::Def& wrapper) {
    std::vector<ref> held;
    for (std::size_t i = 0, n = call.captured_count(); i < n; ++i) held.push_back(call.captured(i));
    std::vector<PyObject*> values{call[0]};
    for (const ref& value : held) values.push_back(value.get());
    return rt::make_nested(call, wrapper, values);
}

rt::Def wrapper_def(const char* qualname, rt::Impl impl, std::vector<const char*> prepared,
                    std::source_location where) {
    prepared.insert(prepared.begin(), "func");
    return rt::Def("wrapper", {{"*args", "Any"}, {"**kwargs", "Any"}}, impl, where)
        .returns("Any")
        .qualname(qualname)
        .captures(std::move(prepared));
}

rt::Def decorator_def(const char* qualname, rt::Impl impl, std::vector<const char*> prepared,
                      std::source_location where) {
    return rt::Def("decorator", {{"func", "Callable"}}, impl, where)
        .returns("Callable")
        .qualname(qualname)
        .captures(std::move(prepared));
}

// Keyword values follow the positional ones in one array, and nargs counts only the positional
// part. The names tuple is always built but is passed as null when there are no keywords.
ref call_with(PyObject* callable, std::initializer_list<PyObject*> positional, std::initializer_list<Keyword> keywords) {
    std::vector<PyObject*> arguments(positional);
    ref names = rt::check(PyTuple_New(static_cast<Py_ssize_t>(keywords.size())));
    Py_ssize_t i = 0;
    for (const Keyword& k : keywords) {
        PyTuple_SET_ITEM(names.get(), i++, Py_NewRef(k.first));
        arguments.push_back(k.second);
    }
    return rt::check(PyObject_Vectorcall(callable, arguments.data(), positional.size(), keywords.size() ? names.get() : nullptr));
}

// Fails as Signature.bind does when the call would not fit the method, and the bound result is
// dropped. None stands in for self because the method is read from the class. With named {a, b}
// and args (c,), bind gets (None, a, b, c), and kwargs replaces keywords of the same name.
void bind_to_kit(const rt::Call& call, PyObject* cls, PyObject* method, std::initializer_list<PyObject*> named,
                 PyObject* args, std::initializer_list<Keyword> keywords, PyObject* kwargs) {
    ref inspect = call.global<"inspect">();
    ref signature_of = rt::getattr(inspect.get(), id<"signature">());
    ref function = rt::getattr(cls, method);
    ref signature = rt::call(signature_of.get(), function.get());
    ref bind = rt::getattr(signature.get(), id<"bind">());

    const Py_ssize_t extra = args ? PyTuple_GET_SIZE(args) : 0;
    ref positional = rt::check(PyTuple_New(1 + static_cast<Py_ssize_t>(named.size()) + extra));
    Py_ssize_t i = 0;
    PyTuple_SET_ITEM(positional.get(), i++, Py_NewRef(Py_None));
    for (PyObject* value : named) PyTuple_SET_ITEM(positional.get(), i++, Py_NewRef(value));
    for (Py_ssize_t k = 0; k < extra; ++k) PyTuple_SET_ITEM(positional.get(), i++, Py_NewRef(PyTuple_GET_ITEM(args, k)));

    ref keyword_values = rt::check(PyDict_New());
    for (const Keyword& k : keywords) rt::check(PyDict_SetItem(keyword_values.get(), k.first, k.second));
    if (kwargs) rt::check(PyDict_Update(keyword_values.get(), kwargs));
    rt::call_with_keywords(bind.get(), positional.get(), keyword_values.get());
}

// A refused name counts only when params.get returns something truthy for it. PyIter_Next returns
// null both at the end and on error, and the check after the loop tells the two apart.
bool holds_refused_name(const rt::Call& call, PyObject* params) {
    ref refused = call.global<"_PARAMS_BLACKLIST">();
    ref names = rt::check(PyObject_GetIter(refused.get()));
    while (ref name = ref::steal(PyIter_Next(names.get()))) {
        ref get = rt::getattr(params, id<"get">());
        ref value = rt::call(get.get(), name.get());
        if (rt::truth(value.get())) return true;
    }
    if (PyErr_Occurred()) rt::raise();
    return false;
}

}  // namespace ostrel::testing
