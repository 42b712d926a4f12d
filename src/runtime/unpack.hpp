// Unpacking as the interpreter's assignment statement does it.
#pragma once

#include "ref.hpp"

#include <utility>

namespace ostrel::rt {

// `a, b = pair`: the two values of an iterable of exactly two items, with the
// interpreter's errors for anything else.
inline std::pair<ref, ref> unpack_pair(PyObject* pair) {
    if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) == 2)
        return {ref::borrow(PyTuple_GET_ITEM(pair, 0)), ref::borrow(PyTuple_GET_ITEM(pair, 1))};
    ref iterator = ref::steal(PyObject_GetIter(pair));
    if (!iterator) {
        if (!PyErr_ExceptionMatches(PyExc_TypeError)) raise();
        PyErr_Clear();
        raise_format(PyExc_TypeError, "cannot unpack non-iterable %.200s object", Py_TYPE(pair)->tp_name);
    }
    ref items[2];
    for (int i = 0; i < 2; ++i) {
        items[i] = ref::steal(PyIter_Next(iterator.get()));
        if (!items[i]) {
            if (PyErr_Occurred()) raise();
            raise_format(PyExc_ValueError, "not enough values to unpack (expected 2, got %d)", i);
        }
    }
    ref extra = ref::steal(PyIter_Next(iterator.get()));
    if (extra) raise(PyExc_ValueError, "too many values to unpack (expected 2)");
    if (PyErr_Occurred()) raise();
    return {std::move(items[0]), std::move(items[1])};
}

}  // namespace ostrel::rt
