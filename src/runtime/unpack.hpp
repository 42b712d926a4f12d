// Unpacking an iterable into a fixed number of values, as an assignment
// `a, b = value` does, with the interpreter's error texts.
#pragma once

#include "ref.hpp"

#include <utility>

namespace ostrel::rt {

// `a, b = pair`: the two values of an iterable of exactly two items.
inline std::pair<ref, ref> unpack_pair(PyObject* pair) {
    if (PyTuple_CheckExact(pair) && PyTuple_GET_SIZE(pair) == 2)
        return {ref::borrow(PyTuple_GET_ITEM(pair, 0)), ref::borrow(PyTuple_GET_ITEM(pair, 1))};
    ref iterator = check(PyObject_GetIter(pair));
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
