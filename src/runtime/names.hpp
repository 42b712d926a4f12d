// Identifiers: interned strings made once per process and kept for its life.
//
// `id<"object_id">()` is the interned string "object_id". Interned strings are
// immortal in this interpreter, so a raw pointer may be cached in a static.
#pragma once

#include "ref.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace ostrel::rt {

template <std::size_t N>
struct fixed_string {
    char chars[N]{};
    constexpr fixed_string(const char (&s)[N]) { std::copy_n(s, N, chars); }
    constexpr const char* c_str() const { return chars; }
};

// An interned string for text known at run time. Throws when memory is out.
inline PyObject* intern(const char* text) {
    PyObject* s = PyUnicode_InternFromString(text);
    if (!s) raise();
    return s;  // immortal: no reference to balance
}

template <fixed_string S>
PyObject* id() {
    static PyObject* s = nullptr;
    if (!s) s = intern(S.c_str());
    return s;
}

// A tuple of interned names, made once: the keyword names of a vector call.
template <fixed_string... S>
PyObject* names() {
    static PyObject* t = nullptr;
    if (!t) t = tuple(ref::borrow(id<S>())...).release();
    return t;
}

// A tuple of the names (interned, hence immortal), in order.
inline ref name_tuple(const std::vector<PyObject*>& names) {
    ref t = check(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
    for (std::size_t i = 0; i < names.size(); ++i)
        PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), Py_NewRef(names[i]));
    return t;
}

}  // namespace ostrel::rt
