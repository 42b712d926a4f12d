// Functions: every function a module declares is a Python function
// (`types.FunctionType`).
//
// Its code object is a real one-line body that hands the bound parameters, in
// declaration order, then the captured variables, to the declaration's
// behaviour:
//
//     def create_node(self, name, x, y, z): return <behaviour>(self, name, x, y, z)
//
// (`for item in <behaviour>(...): yield item` for a generator function, on
// the same line). The behaviour is a built-in function kept in the code's
// constants; a method that uses `super()`
// finds its class through it, not through a closure cell. The code names the
// module and the C++ source file of the declaration in angle brackets, and its
// line, so tracebacks do too, while no tool takes it for a file to read. The
// interpreter binds the arguments, raises its own call errors, binds methods,
// pickles and copies by reference, and every tool that knows Python functions
// knows these.
//
// Calls of a function whose code is still its own, and whose arguments bind
// plainly, skip the body: the arguments are bound here and handed to the
// behaviour directly (`PyFunction_SetVectorcall`). Anything else (a replaced
// `__code__`, arguments that do not bind, an empty cell) runs the body.
#pragma once

#include "decl.hpp"
#include "names.hpp"
#include "ref.hpp"

#include <array>
#include <cassert>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace ostrel::rt {

// The arguments of one call, as the body hands them over: the parameters in
// declaration order (positional, keyword-only, then the tuple of `*args` and
// the dict of `**kwargs`), then the captured variables; and the class that
// `super()` starts from. The references are borrowed and valid for the
// duration of the call.
class Call {
public:
    Call(const Def& def, PyObject* const* args, std::size_t size, std::size_t captured, PyObject* defining_class,
         bool class_gone, PyObject* globals, PyObject* builtins) noexcept
        : def_(&def), args_(args), size_(size), captured_(captured), defining_class_(defining_class),
          class_gone_(class_gone), globals_(globals), builtins_(builtins) {}

    PyObject* operator[](std::size_t i) const noexcept {
        assert(i < size_);
        return args_[i];
    }
    // The number of parameters.
    std::size_t size() const noexcept { return size_; }

    // All parameters at once: `auto [self, a, b] = call.args<3>();`
    template <std::size_t N>
    std::array<PyObject*, N> args() const noexcept {
        assert(N == size_);
        std::array<PyObject*, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = args_[i];
        return out;
    }

    // The declaration of the running function.
    const Def& def() const noexcept { return *def_; }
    // The namespace the running function sees as its globals.
    PyObject* globals() const noexcept { return globals_; }
    // The class whose statement made the method, for `super()`; null when the
    // declaration does not use it, or the class is not made yet or has gone.
    PyObject* defining_class() const noexcept { return defining_class_; }

    // The value of captured variable `i`.
    ref captured(std::size_t i) const noexcept {
        assert(i < captured_);
        return ref::borrow(args_[size_ + i]);
    }
    // The number of variables the running function captures.
    std::size_t captured_count() const noexcept { return captured_; }

    // A module-level name looked up now: globals, then built-ins; NameError
    // when neither holds it.
    ref global(PyObject* name) const;
    template <fixed_string S>
    ref global() const {
        return global(id<S>());
    }

    // `super().<name>` as a method of the defining class would see it, with
    // the first argument as the instance.
    ref super(PyObject* name) const;

    // `super().<name>(*args)`, with the last len(kwnames) arguments by keyword.
    // Finds the attribute as `super()` does, without making the proxy or a
    // bound method where the attribute is a method descriptor.
    ref call_super(PyObject* name, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) const;

private:
    const Def* def_;
    PyObject* const* args_;
    std::size_t size_;
    std::size_t captured_;
    PyObject* defining_class_;
    bool class_gone_;
    PyObject* globals_;
    PyObject* builtins_;
};

// What a new function is given besides its declaration.
struct FunctionPlace {
    PyObject* globals;                      // module namespace
    PyObject* module_name;                  // its __module__
    PyObject* qualname;                     // its __qualname__
    PyObject* scope = nullptr;              // namespace of the class being made (in a class statement only)
    std::span<PyObject* const> captured{};  // values of the captured variables, in declaration order
};

// Makes a function (undecorated) for `def`.
ref make_function(const Def& def, const FunctionPlace& place);

// Hands a method that uses `super()` (made by `make_function` in a class
// statement) the statement's class cell, which the metaclass receives as
// `__classcell__`: the method finds its class there while the statement runs.
// Returns what `settle_defining_class` takes when the statement has ended.
ref hand_class_cell(PyObject* fn, PyObject* cell);

// Ends the class statement for such a method, whether it made a class or
// failed: the method lets go of the cell and from then on finds the class that
// the cell holds, if any, for as long as the class lives.
void settle_defining_class(PyObject* handed) noexcept;

// Whether `code` is the body of one of these functions (or a copy of one): a
// frame that runs it stands for no frame of the module's own, since the
// functions run without one wherever a call can skip the body.
bool is_body(PyObject* code) noexcept;

// Makes a function defined inside the running one (a `def` in its body): it
// shares the module namespace, its `__module__` is the module's `__name__`
// and its `__qualname__` the declaration's explicit one.
ref make_nested(const Call& call, const Def& def, std::span<PyObject* const> captured = {});
inline ref make_nested(const Call& call, const Def& def, std::initializer_list<PyObject*> captured) {
    return make_nested(call, def, std::span(captured.begin(), captured.size()));
}

// The behaviour of `callable` when it is one of these functions, bound or
// not, and runs its own code; null for anything else.
Impl impl_of(PyObject* callable) noexcept;

// The object of a constant default (None, a number, a text).
ref constant_of(const Default& d);

// Lets calls of `cls` reach its own `__init__`, one of these functions,
// without the generic slot's lookup and argument repacking. The interpreter
// puts the generic slot back whenever `__init__` changes, and subclasses get
// their own.
void install_direct_init(PyObject* cls);

// The NameError of an unknown name, as the interpreter words it.
[[noreturn]] void raise_name_error(PyObject* name);

// Looks `name` up in `globals`, then in the built-ins. NameError when missing.
ref lookup_global(PyObject* globals, PyObject* builtins, PyObject* name);

// The built-ins namespace that code running with `globals` sees.
ref builtins_of(PyObject* globals);

// Adds a traceback entry for `code` (at its first line) to the exception
// being raised, as a frame running it would.
void add_traceback_entry(PyCodeObject* code, PyObject* globals) noexcept;

}  // namespace ostrel::rt
