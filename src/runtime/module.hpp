// Module loading: multi-phase initialisation with a create and an exec step.
//
// A module is declared once, statically:
//
//     void body(rt::Loader& load) {
//         load.import_from("io", {"BytesIO"});
//         load.define_class(analysis);
//     }
//     rt::Module calvex{"calvex", "ostrel.external.calvex", body};
//     PyMODINIT_FUNC PyInit_calvex() { return calvex.init(); }
//
// A shared object declares one module. It is initialised once per process: the
// create step refuses a second interpreter, and any interpreter after the
// finalisation of the one it was loaded into, and hands out the module object
// of an earlier successful load;
// the exec step refuses to initialise another module object. A load that fails
// adds a traceback entry "init <name>" at the failing statement and leaves the
// module importable again once the cause is gone.
#pragma once

#include "decl.hpp"
#include "klass.hpp"
#include "ref.hpp"

#include <initializer_list>
#include <span>
#include <source_location>

namespace ostrel::rt {

class Loader;
using Body = void (*)(Loader&);

class Module {
public:
    Module(const char* name, const char* full_name, Body body) noexcept;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // What the entry point returns.
    PyObject* init() noexcept;

private:
    friend class Loader;
    // Not noexcept: the forced unwind of a thread that the interpreter ends passes through.
    static PyObject* create_step(PyObject* spec, PyModuleDef* def);
    static int exec_step(PyObject* module);
    static void runtime_finalised(PyObject* mark) noexcept;
    void exec(PyObject* module, Loader& loader);

    PyModuleDef def_;
    PyModuleDef_Slot slots_[3];
    const char* full_name_;
    Body body_;
    PyObject* instance_ = nullptr;  // the module object this process initialised
    long long interpreter_ = -1;    // the interpreter that first loaded it
};

// The module body's view of the module being loaded. Each statement records
// where it stands, so that a failure is reported at it.
class Loader {
public:
    using Where = std::source_location;

    PyObject* globals() const noexcept { return scope_.globals.get(); }
    const Scope& scope() const noexcept { return scope_; }

    // `from <module> import <names>`; `level` counts the leading dots.
    void import_from(const char* module, std::span<const char* const> names, int level = 0,
                     Where where = Where::current());
    void import_from(const char* module, std::initializer_list<const char*> names, int level = 0,
                     Where where = Where::current()) {
        import_from(module, std::span(names.begin(), names.size()), level, where);
    }
    // `import <module>` for a top-level module.
    void import_module(const char* module, Where where = Where::current());
    // `import <a.b.c> as <name>`: the top-level package imported, then each
    // later part taken from the one before as a from-import takes it.
    void import_as(const char* dotted, const char* name, Where where = Where::current());
    // Binds a module-level name.
    void set(const char* name, const ref& value, Where where = Where::current());
    // Looks a name up: module namespace, then built-ins.
    ref lookup(const char* name, Where where = Where::current());
    // Runs a class statement and binds the class.
    ref define_class(const Class& decl, Where where = Where::current());
    // Runs a module-level enumeration statement and binds the enumeration.
    ref define_enumeration(const Enumeration& decl, Where where = Where::current());
    // Runs a module-level def and binds the function.
    ref define_function(const Def& def, Where where = Where::current());

private:
    friend class Module;
    explicit Loader(PyObject* globals) : scope_{ref::borrow(globals), {}, {}, {}} {}
    void at(const Where& where) noexcept { where_ = where; }

    Scope scope_;
    Where where_ = Where::current();
};

}  // namespace ostrel::rt
