// Attribute access, method calls and comparisons, as the expressions that
// use them evaluate them: `obj.name`, `obj.name = value`, `obj.name(...)`,
// `a == b`.
#pragma once

#include "names.hpp"
#include "ref.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

namespace ostrel::rt {

// Pointers on the stack when they are few (up to `Few`): the argument vector of a call.
template <std::size_t Few>
class FewPointers {
public:
    explicit FewPointers(std::size_t size) {
        if (size > small_.size()) {
            large_ = std::make_unique<PyObject*[]>(size);
            data_ = large_.get();
        }
    }
    FewPointers(const FewPointers&) = delete;
    FewPointers& operator=(const FewPointers&) = delete;

    PyObject** data() noexcept { return data_; }
    PyObject*& operator[](std::size_t i) noexcept { return data_[i]; }

private:
    std::array<PyObject*, Few> small_;
    std::unique_ptr<PyObject*[]> large_;
    PyObject** data_ = small_.data();
};

using Pointers = FewPointers<32>;

// `obj.<name>`, for an interned name. Where the type uses the generic lookup,
// it is called directly.
inline ref get(PyObject* obj, PyObject* name) {
    if (Py_TYPE(obj)->tp_getattro == PyObject_GenericGetAttr) return check(PyObject_GenericGetAttr(obj, name));
    return getattr(obj, name);
}

// `obj.<name> = value`, for an interned name.
inline void set(PyObject* obj, PyObject* name, PyObject* value) {
    if (Py_TYPE(obj)->tp_setattro == PyObject_GenericSetAttr)
        check(PyObject_GenericSetAttr(obj, name, value));
    else
        setattr(obj, name, value);
}

// `obj.<S>`
template <fixed_string S>
ref get(PyObject* obj) {
    return get(obj, id<S>());
}

// `obj.<S> = value`
template <fixed_string S>
void set(PyObject* obj, PyObject* value) {
    set(obj, id<S>(), value);
}

// `obj.<name>(*args)`: the method looked up on the object itself; the last
// len(kwnames) arguments go by keyword. A call by name is a level of many a
// recursion (an object written through its `_serialize()`): its frame keeps
// to a few pointers, the rare longer vector is allocated.
inline ref call_method(PyObject* obj, PyObject* name, std::initializer_list<PyObject*> args = {},
                       PyObject* kwnames = nullptr) {
    FewPointers<8> stack(args.size() + 1);
    stack[0] = obj;
    std::copy(args.begin(), args.end(), stack.data() + 1);
    const std::size_t keywords = kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    return check(PyObject_VectorcallMethod(name, stack.data(),
                                           (args.size() + 1 - keywords) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
}

template <fixed_string S>
ref call_method(PyObject* obj, std::initializer_list<PyObject*> args = {}, PyObject* kwnames = nullptr) {
    return call_method(obj, id<S>(), args, kwnames);
}

// `a == b` and `a != b`, as an `if` evaluates them.
inline bool equals(PyObject* a, PyObject* b) { return truth(check(PyObject_RichCompare(a, b, Py_EQ)).get()); }
inline bool not_equal(PyObject* a, PyObject* b) { return truth(check(PyObject_RichCompare(a, b, Py_NE)).get()); }

}  // namespace ostrel::rt
