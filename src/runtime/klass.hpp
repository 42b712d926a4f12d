// Class statements, carried out as the language carries them out: the
// metaclass resolved from the bases, its `__prepare__`, the namespace filled in
// declaration order, the metaclass called with the class cell of the methods
// that use `super()`.
#pragma once

#include "decl.hpp"
#include "ref.hpp"

#include <span>

namespace ostrel::rt {

// Where class statements and defs run: a module's namespace.
struct Scope {
    ref globals;      // the module namespace
    ref builtins;     // the built-ins it sees
    ref module_name;  // __module__ of what is made here
    ref property;     // the built-in `property`
};

class Call;
// The scope of the module that a running function belongs to, for class
// statements and defs carried out at call time.
Scope scope_of(const Call& call);

// Looks a name up in the module namespace, then among the built-ins.
ref lookup(const Scope& scope, PyObject* name);

// Runs a class statement and returns the class (not bound anywhere).
// `qualname` defaults to the class's name. A class statement inside a
// function hands its methods the function's variables: each method whose
// declaration lists captured names receives `captured`, in that order.
ref make_class(const Class& decl, const Scope& scope, PyObject* qualname = nullptr,
               std::span<PyObject* const> captured = {});

// Runs the statement of an enumeration (base `Enum`, looked up by name) and
// returns it (not bound anywhere).
ref make_enumeration(const Enumeration& decl, const Scope& scope, PyObject* qualname);

// Makes a function for a def outside any class (its `__qualname__` is the
// declaration's explicit one, or its name) and applies its decorators.
ref make_def(const Def& def, const Scope& scope);

}  // namespace ostrel::rt
