#include "module.hpp"

#include "function.hpp"
#include "names.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::rt {

namespace {

// The module of this shared object. Every extension module is a shared object
// of its own, with its own copy of this library, and declares one `Module`:
// the slots find it here, also when they are handed a module object that the
// create step did not make (and that so carries no definition).
Module*& declared() {
    static Module* module = nullptr;
    return module;
}

// Set when an interpreter that this library was loaded into has been
// finalised: its objects are gone, while process-wide caches (types, code
// objects, names) still point at them, so no later interpreter may load it.
bool finalised = false;

constexpr const char* kInterpreterChange =
    "Interpreter change detected - this module can only be loaded into one interpreter per process.";

// The key of the mark that a module leaves in the dict of the interpreter it is loaded into.
ref mark_key(const char* full_name) { return check(PyUnicode_FromFormat("%s: loaded", full_name)); }

// Copies a spec attribute into the module namespace; a missing one is skipped.
void copy_from_spec(PyObject* spec, PyObject* ns, const char* from, const char* to, bool allow_none) {
    ref value = getattr_optional(spec, intern(from));
    if (value && (allow_none || value.get() != Py_None)) check(PyDict_SetItemString(ns, to, value.get()));
}

void warn_on_version_mismatch(const char* full_name) {
    const int major = static_cast<int>((Py_Version >> 24) & 0xff);
    const int minor = static_cast<int>((Py_Version >> 16) & 0xff);
    if (major == PY_MAJOR_VERSION && minor == PY_MINOR_VERSION) return;
    check(PyErr_WarnFormat(nullptr, 1, "compile time Python version %d.%d of module '%.100s' %s runtime version %d.%d",
                           PY_MAJOR_VERSION, PY_MINOR_VERSION, full_name, "does not match", major, minor));
}

// Adds a traceback entry named `function` at `where` in `module` to the exception being raised.
void add_traceback(const char* function, const char* module, const std::source_location& where, PyObject* globals) {
    PyObject* exc = PyErr_GetRaisedException();
    const std::string file_name = code_file_name(module, where);
    PyCodeObject* code = PyCode_NewEmpty(file_name.c_str(), function, static_cast<int>(where.line()));
    PyErr_Clear();  // best effort: the original error matters more
    PyErr_SetRaisedException(exc);
    if (code) add_traceback_entry(code, globals);
    Py_XDECREF(reinterpret_cast<PyObject*>(code));
}

// One name of a from-import: the module's attribute or, failing that, its
// submodule of that name that an import has loaded.
ref import_name(PyObject* source, PyObject* name) {
    ref value = getattr_optional(source, name);
    if (value) return value;
    ref source_name = getattr_optional(source, id<"__name__">());
    if (source_name && PyUnicode_Check(source_name.get())) {
        ref full = check(PyUnicode_FromFormat("%U.%U", source_name.get(), name));
        value = ref::borrow(PyDict_GetItemWithError(PyImport_GetModuleDict(), full.get()));
        if (!value && PyErr_Occurred()) raise();
    }
    if (!value) raise_format(PyExc_ImportError, "cannot import name %S", name);
    return value;
}

ref builtin(PyObject* builtins, PyObject* name) {
    ref value = ref::steal(PyObject_GetItem(builtins, name));
    if (value) return value;
    if (!PyErr_ExceptionMatches(PyExc_KeyError)) raise();
    PyErr_Clear();
    raise_name_error(name);
}

}  // namespace

Module::Module(const char* name, const char* full_name, Body body) noexcept
    : def_{}, slots_{}, full_name_(full_name), body_(body) {
    def_.m_base = PyModuleDef_HEAD_INIT;
    def_.m_name = name;
    def_.m_doc = nullptr;
    def_.m_size = 0;
    def_.m_methods = nullptr;
    slots_[0] = {Py_mod_create, reinterpret_cast<void*>(&Module::create_step)};
    slots_[1] = {Py_mod_exec, reinterpret_cast<void*>(&Module::exec_step)};
    slots_[2] = {0, nullptr};
    def_.m_slots = slots_;
}

PyObject* Module::init() noexcept {
    Module*& module = declared();
    if (module && module != this) {
        PyErr_Format(PyExc_SystemError, "a shared object declares the modules '%s' and '%s'", module->def_.m_name,
                     def_.m_name);
        return nullptr;
    }
    module = this;
    return PyModuleDef_Init(&def_);
}

// The interpreter's dict drops the mark when the interpreter is finalised.
void Module::runtime_finalised(PyObject*) noexcept {
    finalised = true;
    if (Module* m = declared()) m->instance_ = nullptr;  // gone with its interpreter: forgotten, not released
}

PyObject* Module::create_step(PyObject* spec, PyModuleDef*) {
    return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        Module& self = *declared();
        PyInterpreterState* interpreter = PyInterpreterState_Get();
        const long long current = PyInterpreterState_GetID(interpreter);
        if (current == -1) raise();
        PyObject* interpreter_dict = PyInterpreterState_GetDict(interpreter);
        if (!interpreter_dict) raise(PyExc_SystemError, "no interpreter dict");
        ref key = mark_key(self.full_name_);
        if (finalised) raise(PyExc_ImportError, kInterpreterChange);
        if (self.interpreter_ == -1) {
            ref mark = check(PyCapsule_New(&self, "ostrel load mark", &Module::runtime_finalised));
            check(PyDict_SetItem(interpreter_dict, key.get(), mark.get()));
            self.interpreter_ = current;
        } else if (self.interpreter_ != current || !PyDict_GetItemWithError(interpreter_dict, key.get())) {
            // Another interpreter, or the same one initialised anew (the mark is missing).
            if (PyErr_Occurred()) raise();
            raise(PyExc_ImportError, kInterpreterChange);
        }
        if (self.instance_) return Py_NewRef(self.instance_);
        ref name = getattr(spec, id<"name">());
        ref module = check(PyModule_NewObject(name.get()));
        PyObject* ns = PyModule_GetDict(module.get());
        copy_from_spec(spec, ns, "loader", "__loader__", true);
        copy_from_spec(spec, ns, "origin", "__file__", true);
        copy_from_spec(spec, ns, "parent", "__package__", true);
        copy_from_spec(spec, ns, "submodule_search_locations", "__path__", false);
        return module.release();
    });
}

int Module::exec_step(PyObject* module) {
    Module* declared_module = declared();
    if (!declared_module) {
        PyErr_SetString(PyExc_SystemError, "module executed before its initialisation");
        return -1;
    }
    Module& self = *declared_module;
    if (self.instance_) {
        if (self.instance_ == module) return 0;
        PyErr_Format(PyExc_RuntimeError,
                     "Module '%s' has already been imported. Re-initialisation is not supported.", self.def_.m_name);
        return -1;
    }
    self.instance_ = Py_NewRef(module);
    PyObject* ns = PyModule_GetDict(module);
    Loader loader(ns);
    try {
        self.exec(module, loader);
        return 0;
    } catch (const python_error&) {
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    }
    const std::string entry = std::string("init ") + self.full_name_;
    add_traceback(entry.c_str(), self.full_name_, loader.where_, ns);
    Py_CLEAR(self.instance_);
    return -1;
}

void Module::exec(PyObject* module, Loader& loader) {
    PyObject* ns = PyModule_GetDict(module);
    loader.at(std::source_location::current());
    ref builtins_module = check(PyImport_ImportModule("builtins"));
    check(PyDict_SetItem(ns, id<"__builtins__">(), builtins_module.get()));
    warn_on_version_mismatch(full_name_);
    ref full_name = new_str(full_name_);
    PyObject* sys_modules = PyImport_GetModuleDict();
    if (!PyDict_GetItemWithError(sys_modules, full_name.get())) {
        if (PyErr_Occurred()) raise();
        check(PyDict_SetItem(sys_modules, full_name.get(), module));
    }
    ref builtins = builtins_of(ns);
    ref property = builtin(builtins.get(), id<"property">());
    builtin(builtins.get(), id<"super">());
    loader.scope_.module_name = std::move(full_name);
    loader.scope_.builtins = std::move(builtins);
    loader.scope_.property = std::move(property);
    body_(loader);
}

void Loader::import_from(const char* module, std::span<const char* const> names, int level, Where where) {
    at(where);
    std::vector<PyObject*> keys;
    for (const char* n : names) keys.push_back(intern(n));
    ref source;
    if (level == 0) {
        // A loaded module that has every name is used as it is. It is held:
        // testing a name can run code that replaces it in `sys.modules`.
        ref name = new_str(module);
        ref loaded = ref::borrow(PyDict_GetItemWithError(PyImport_GetModuleDict(), name.get()));
        if (!loaded && PyErr_Occurred()) raise();
        bool complete = static_cast<bool>(loaded);
        for (PyObject* k : keys) complete = complete && PyObject_HasAttr(loaded.get(), k);
        if (complete) source = std::move(loaded);
    }
    if (!source) {
        ref fromlist = check(PyTuple_New(static_cast<Py_ssize_t>(keys.size())));
        for (std::size_t i = 0; i < keys.size(); ++i)
            PyTuple_SET_ITEM(fromlist.get(), static_cast<Py_ssize_t>(i), Py_NewRef(keys[i]));
        ref name = new_str(module);
        source = check(PyImport_ImportModuleLevelObject(name.get(), scope_.globals.get(), nullptr, fromlist.get(), level));
    }
    for (PyObject* k : keys) check(PyDict_SetItem(scope_.globals.get(), k, import_name(source.get(), k).get()));
}

void Loader::import_as(const char* dotted, const char* name, Where where) {
    at(where);
    ref full = new_str(dotted);
    ref value = check(PyImport_ImportModuleLevelObject(full.get(), scope_.globals.get(), nullptr, nullptr, 0));
    std::string_view rest(dotted);
    for (auto dot = rest.find('.'); dot != std::string_view::npos; dot = rest.find('.')) {
        rest.remove_prefix(dot + 1);
        const std::string part(rest.substr(0, rest.find('.')));
        value = import_name(value.get(), intern(part.c_str()));
    }
    check(PyDict_SetItem(scope_.globals.get(), intern(name), value.get()));
}

void Loader::import_module(const char* module, Where where) {
    at(where);
    ref name = new_str(module);
    ref value = check(PyImport_ImportModuleLevelObject(name.get(), scope_.globals.get(), nullptr, nullptr, 0));
    check(PyDict_SetItem(scope_.globals.get(), name.get(), value.get()));
}

void Loader::set(const char* name, const ref& value, Where where) {
    at(where);
    check(PyDict_SetItem(scope_.globals.get(), intern(name), value.get()));
}

ref Loader::lookup(const char* name, Where where) {
    at(where);
    return rt::lookup(scope_, intern(name));
}

ref Loader::define_class(const Class& decl, Where where) {
    at(where);
    ref cls = make_class(decl, scope_);
    check(PyDict_SetItem(scope_.globals.get(), intern(decl.name), cls.get()));
    return cls;
}

ref Loader::define_enumeration(const Enumeration& decl, Where where) {
    at(where);
    PyObject* name = intern(decl.name);
    ref cls = make_enumeration(decl, scope_, name);
    check(PyDict_SetItem(scope_.globals.get(), name, cls.get()));
    return cls;
}

ref Loader::define_function(const Def& def, Where where) {
    at(where);
    ref fn = make_def(def, scope_);
    check(PyDict_SetItem(scope_.globals.get(), intern(def.name()), fn.get()));
    return fn;
}

}  // namespace ostrel::rt
