// Generators: the iterators behind generator functions (`Def::generator()`)
// and the rule that every generator of the modules follows.
//
// A generator function's body hands on the items of the iterator that its
// behaviour returns (`for item in <behaviour>(...): yield item`), so the
// generator that a call returns is the interpreter's own, suspended at a
// `yield` of its own: `send`, `throw` and `close` meet it as they meet any
// generator function, and an exception thrown in lets go of the iterator. The
// iterator's steps are a C++ object: nothing runs before the first item is
// asked for, and a step that raises finishes it. A step may not be
// re-entered: stepping it from inside a step gives the interpreter's
// "generator already executing".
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

// What a generator does with a StopIteration (or a subclass) that reaches it
// from the code that a step runs: it raises RuntimeError("generator raised
// StopIteration") instead, with the StopIteration as its cause, so that a
// fault is never taken for the end of the items. Applies to the error being
// raised; any other is left as it is.
void stop_iteration_to_runtime_error() noexcept;

// Runs one step of a generator (a generator function's, a generator
// expression's) under that rule.
template <class Step>
auto generator_step(Step&& step) -> decltype(step()) {
    try {
        return step();
    } catch (const python_error&) {
        stop_iteration_to_runtime_error();
        throw;
    }
}

// The loop of a generator expression `(step(item) for item in iterator)` with
// its consumer: `take` receives each step's result and returns false to stop
// early (as `any` does). The iterator's own StopIteration ends the loop.
template <class Step, class Take>
void generator_expression(PyObject* iterator, Step&& step, Take&& take) {
    while (ref item = ref::steal(PyIter_Next(iterator)))
        if (!take(generator_step([&] { return step(item.get()); }))) return;
    if (PyErr_Occurred()) raise();
}

}  // namespace ostrel::rt
