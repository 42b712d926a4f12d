// Function objects: a callable type that tools treat like a Python function.
//
// Each object is made from a `Def` and exposes what a Python function does
// (`__name__`, `__qualname__`, `__module__`, `__doc__`, `__annotations__`,
// `__defaults__`, `__kwdefaults__`, `__code__`, `__globals__`, `__builtins__`,
// `__closure__`, `__type_params__`, `__dict__`), binds through an instance
// like a plain function and binds call arguments by the interpreter's rules,
// with its error texts, before the behaviour runs.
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

struct Layout;  // per-declaration data derived once (function.cpp)

struct FunctionObject {
    PyObject_HEAD
    vectorcallfunc vectorcall;
    const Def* def;
    const Layout* layout;
    PyObject* name;
    PyObject* qualname;
    PyObject* module;
    PyObject* doc;
    PyObject* annotations;     // dict, made on first read when null
    PyObject* defaults;        // tuple or null
    PyObject* kwdefaults;      // dict or null
    PyObject* globals;
    PyObject* builtins;
    PyObject* closure;         // tuple of cells or null
    PyObject* type_params;     // tuple
    PyObject* defining_class;  // what zero-argument super() uses, or null
    PyObject* dict;
    PyObject* weakrefs;
};

PyTypeObject* function_type();

inline bool is_function(PyObject* o) { return Py_IS_TYPE(o, function_type()); }

// The arguments of one call, bound to the parameters in declaration order
// (the tuple of `*args` and the dict of `**kwargs` in their places). The
// references are borrowed and valid for the duration of the call.
class Call {
public:
    Call(FunctionObject* fn, PyObject* const* slots, std::size_t size) noexcept
        : fn_(fn), slots_(slots), size_(size) {}

    PyObject* operator[](std::size_t i) const noexcept {
        assert(i < size_);
        return slots_[i];
    }
    std::size_t size() const noexcept { return size_; }

    // All bound arguments at once: `auto [self, a, b] = call.args<3>();`
    template <std::size_t N>
    std::array<PyObject*, N> args() const noexcept {
        assert(N == size_);
        std::array<PyObject*, N> out;
        for (std::size_t i = 0; i < N; ++i) out[i] = slots_[i];
        return out;
    }

    PyObject* function() const noexcept { return reinterpret_cast<PyObject*>(fn_); }
    PyObject* globals() const noexcept { return fn_->globals; }
    PyObject* defining_class() const noexcept { return fn_->defining_class; }

    // The value of captured variable `i` (the cell's contents can change
    // while the call runs, hence a reference of its own); NameError when the
    // cell is empty, as the interpreter words it.
    ref captured(std::size_t i) const;
    // The number of variables the running function captures.
    std::size_t captured_count() const noexcept;

    // A module-level name looked up now: module namespace, then built-ins;
    // NameError when neither holds it.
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
    FunctionObject* fn_;
    PyObject* const* slots_;
    std::size_t size_;
};

// What a new function object is given besides its declaration.
struct FunctionPlace {
    PyObject* globals;                      // module namespace
    PyObject* module_name;                  // its __module__
    PyObject* qualname;                     // its __qualname__
    PyObject* scope = nullptr;              // namespace of the class being made, for default expressions
    std::span<PyObject* const> captured{};  // values of the captured variables, in declaration order
};

// Makes a function object (undecorated) for `def`.
ref make_function(const Def& def, const FunctionPlace& place);

// Makes a function defined inside the running one (a `def` in its body): it
// shares the module namespace, its `__module__` is the module's `__name__`
// and its `__qualname__` the declaration's explicit one.
ref make_nested(const Call& call, const Def& def, std::span<PyObject* const> captured = {});
inline ref make_nested(const Call& call, const Def& def, std::initializer_list<PyObject*> captured) {
    return make_nested(call, def, std::span(captured.begin(), captured.size()));
}

// The object of a constant default (None, a number, a text).
ref constant_of(const Default& d);

// Lets calls of `cls` reach its own `__init__`, one of these function objects,
// without the generic slot's lookup and argument repacking. The interpreter
// puts the generic slot back whenever `__init__` changes, and subclasses get
// their own.
void install_direct_init(PyObject* cls);

// Hands a method its defining class.
void set_defining_class(PyObject* function, PyObject* cls);

// The NameError of an unknown name, as the interpreter words it.
[[noreturn]] void raise_name_error(PyObject* name);

// Looks `name` up in `globals`, then in the built-ins. NameError when missing.
ref lookup_global(PyObject* globals, PyObject* builtins, PyObject* name);

// The built-ins namespace that code running with `globals` sees.
ref builtins_of(PyObject* globals);

}  // namespace ostrel::rt
