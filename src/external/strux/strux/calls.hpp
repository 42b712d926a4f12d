// Small forms of Python operations that the module's methods use.
#pragma once

#include "runtime/ref.hpp"

#include <string_view>

namespace ostrel::strux {

namespace rt = ostrel::rt;

// `a == b`, as an `if` evaluates it.
inline bool equals(PyObject* a, PyObject* b) { return rt::truth(rt::check(PyObject_RichCompare(a, b, Py_EQ)).get()); }

inline bool is_instance(PyObject* obj, PyObject* cls) { return rt::check(PyObject_IsInstance(obj, cls)) != 0; }

// `obj.<name>(...)`, for an interned name.
inline rt::ref method(PyObject* obj, PyObject* name) { return rt::check(PyObject_CallMethodNoArgs(obj, name)); }
inline rt::ref method(PyObject* obj, PyObject* name, PyObject* arg) {
    return rt::check(PyObject_CallMethodOneArg(obj, name, arg));
}
inline rt::ref method(PyObject* obj, PyObject* name, PyObject* first, PyObject* second) {
    PyObject* args[] = {obj, first, second};
    return rt::check(PyObject_VectorcallMethod(name, args, 3 | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// A text from UTF-8, as the parser reports it.
inline rt::ref str_of(std::string_view s) {
    return rt::check(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict"));
}

}  // namespace ostrel::strux
