// Generators: the iterators that generator functions (`Def::generator()`)
// return. Their steps are a C++ object; nothing runs before the first item is
// asked for, a step that raises finishes the generator, and `close()` stops it
// where it stands. As the iterator that a generator function's body delegates
// to, it takes what a generator takes: `send(value)` gives the next item (the
// value is not used), `throw(exception)` stops it and raises the exception. A
// step may not be re-entered: stepping, closing or throwing into it from
// inside a step gives the interpreter's "generator already executing".
#pragma once

#include "ref.hpp"

#include <memory>

namespace ostrel::rt {

struct Steps {
    virtual ~Steps() = default;
    // The next item, or null at the end (with an error set when it failed).
    virtual ref next() = 0;
    // What the steps hold for the garbage collector.
    virtual int traverse(visitproc visit, void* arg) = 0;
    // Lets go of what they hold, without running further steps.
    virtual void release() noexcept = 0;
};

ref make_generator(std::unique_ptr<Steps> steps);

// Stops a generator made by `make_generator` where it stands, letting go of what
// it holds; any other object is left alone.
void close_generator(PyObject* generator) noexcept;

}  // namespace ostrel::rt
