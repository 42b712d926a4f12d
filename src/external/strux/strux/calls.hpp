// Small forms of Python operations that the module's readers and analysis use.
#pragma once

#include "runtime/calls.hpp"
#include "runtime/ref.hpp"

#include <string_view>

namespace ostrel::strux {

namespace rt = ostrel::rt;

using rt::equals;

inline bool is_instance(PyObject* obj, PyObject* cls) { return rt::check(PyObject_IsInstance(obj, cls)) != 0; }

// A text from UTF-8, as the parser reports it.
inline rt::ref str_of(std::string_view s) {
    return rt::check(PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "strict"));
}

}  // namespace ostrel::strux
