// Bodies: the code objects of the declarations' functions.
//
// A body hands its parameters, then the values of its cells, to the constant
// that stands where the behaviour will be (`def f(a0, a1): return 0(a0, a1)`;
// `for item in 0(...): yield item` for a generator's, every instruction on the
// first line). Its parameters are all by position
// and its variables carry placeholder names: names, counts of each kind of
// parameter, flags and constants are the declaration's to fill in
// (`code.replace`), since the instructions do not depend on them.
#pragma once

#include "ref.hpp"

#include <initializer_list>
#include <utility>

namespace ostrel::rt {

// The body that hands over `parameters` parameters and `free` cells: made
// once per process and kept for its life (a borrowed reference).
PyObject* body_code(Py_ssize_t parameters, Py_ssize_t free, bool generator);

// `code.replace(**changes)`: a copy of a code object with some of its fields changed.
ref replace_code(PyObject* code, std::initializer_list<std::pair<const char*, ref>> changes);

}  // namespace ostrel::rt
