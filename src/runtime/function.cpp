#include "function.hpp"

#include "body.hpp"
#include "calls.hpp"
#include "exceptions.hpp"
#include "stack.hpp"

#include <frameobject.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::rt {

namespace {

// What is derived once from a declaration: the parameter layout in the order
// of the code object's variables, and the code object itself.
struct Layout {
    const Def* def = nullptr;
    std::vector<PyObject*> names;          // positional then keyword-only parameters (interned)
    std::vector<Default> defaults;         // one per entry of `names`
    std::vector<std::pair<PyObject*, const char*>> annotations;  // parameter names and texts, in source order
    Py_ssize_t argcount = 0;
    Py_ssize_t kwonlycount = 0;
    Py_ssize_t first_default = 0;          // index of the first positional parameter with a default
    bool varargs = false;
    bool varkw = false;
    Py_ssize_t nslots = 0;                 // parameters: argcount + kwonlycount + varargs + varkw
    Py_ssize_t ncaptured = 0;              // the closure's cells
    bool needs_class = false;
    bool positional = false;               // only parameters that can be given by position, nothing captured
    bool generator = false;
    Py_ssize_t arity = 0;                  // what the behaviour takes: parameters, then the cells' values
    std::vector<PyObject*> varnames;       // parameter names in slot order
    PyMethodDef method{};                  // the behaviour's
    PyObject* code = nullptr;              // kept for the life of the process
    PyObject* doc = nullptr;               // the docstring, or null; kept likewise
    mutable PyObject* entry_code = nullptr;  // what a traceback entry shows, made on the first failure
};

// What a behaviour is bound to: the built-in function among a body's constants
// has it as its `__self__`. It names the declaration's layout and the code
// object that holds the behaviour, so that a call can tell whether a function
// still runs its own code.
//
// A method that uses `super()` has a code object and a state of its own,
// which finds the class that its class statement made, as a `__class__` cell
// would, while the method shows no closure:
// - during the class statement, through the cell that the statement hands the
//   metaclass as `__classcell__` (filled before `__set_name__` and
//   `__init_subclass__` run);
// - afterwards, through a weak reference: the garbage collector does not look
//   into code objects, so a strong one from a code object's constants would
//   keep a class made at run time alive for good. The collector clears weak
//   references to what it found unreachable before it runs the finalizers,
//   while the class is still there: the reference is then made anew (its
//   callback tells the collector's clearing from the class's end, when the
//   class has no references left), so that a finalizer run by the collector
//   still finds the class.
// Once the class has really gone, no instance or subclass of it is left, so a
// `super()` call can only fail as `super(type, obj)` fails for a foreign object.
struct State {
    PyObject_HEAD
    const Layout* layout;
    PyObject* code;      // a weak reference to a method's own code; null for the layout's, which is kept for good
    PyObject* cell;      // the class cell, during the class statement
    PyObject* defining;  // a weak reference to the defining class, once the statement has made it
    PyObject* watched;   // the class that `defining` refers to, not owned: only compared and counted
};

State* as_state(PyObject* o) { return reinterpret_cast<State*>(o); }

// The states whose weak reference watches a defining class, by that reference:
// what the references' one callback looks them up by. A state takes its entry
// out before it lets go of the reference.
std::unordered_map<PyObject*, State*>& watchers() {
    static auto* states = new std::unordered_map<PyObject*, State*>;
    return *states;
}

void stop_watching(State* state) noexcept {
    if (!state->defining) return;
    watchers().erase(state->defining);
    Py_CLEAR(state->defining);
}

void state_dealloc(PyObject* self) {
    State* state = as_state(self);
    stop_watching(state);
    Py_XDECREF(state->cell);
    Py_XDECREF(state->code);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot state_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&state_dealloc)},
    {0, nullptr},
};

PyType_Spec state_spec = {
    "ostrel.behaviour_state",
    sizeof(State),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    state_slots,
};

PyObject* class_cleared(PyObject*, PyObject* reference);

PyMethodDef class_cleared_def = {"class_cleared", class_cleared, METH_O, nullptr};

// Watches `cls` as the defining class of the state's method.
void watch_class(State* state, PyObject* cls) {
    static PyObject* callback = check(PyCFunction_New(&class_cleared_def, nullptr)).release();
    ref reference = check(PyWeakref_NewRef(cls, callback));
    watchers().emplace(reference.get(), state);  // where it fails, nothing has changed
    stop_watching(state);
    state->defining = reference.release();
    state->watched = cls;
}

// The callback of the weak references to defining classes, called when one is
// cleared: either its class has no references left and is being freed, or the
// collector has found the class unreachable and clears the reference ahead of
// the finalizers, with the class still there until the collector frees it.
PyObject* class_cleared(PyObject*, PyObject* reference) {
    const auto found = watchers().find(reference);
    if (found == watchers().end()) Py_RETURN_NONE;  // its state has gone
    State* state = found->second;
    if (Py_REFCNT(state->watched) == 0) Py_RETURN_NONE;  // the class's end
    try {
        watch_class(state, state->watched);
    } catch (const python_error&) {
        return nullptr;  // the class counts as gone; the interpreter reports the failure
    } catch (const std::bad_alloc&) {
        return PyErr_NoMemory();
    }
    Py_RETURN_NONE;
}

constexpr int kCoNested = 0x10;
constexpr int kCoVarargs = 0x4, kCoVarkeywords = 0x8;

PyObject* behaviour(PyObject* self, PyObject* const* args, Py_ssize_t nargs);

PyCFunction behaviour_entry() { return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&behaviour)); }

// The constants of a body that runs `L`'s behaviour bound to a new state:
// None (the body's own), then the behaviour. A code object made with them
// other than the layout's own is to be handed to `claim`.
ref constants_with_behaviour(const Layout& L) {
    State* state = PyObject_New(State, type_of<state_spec>());
    if (!state) raise();
    state->layout = &L;
    state->code = state->cell = state->defining = state->watched = nullptr;
    ref held = ref::steal(reinterpret_cast<PyObject*>(state));
    return tuple(ref::borrow(Py_None), check(PyCFunction_New(const_cast<PyMethodDef*>(&L.method), held.get())));
}

State* body_state(PyObject* code) noexcept;

// Makes the state of the behaviour among `code`'s constants name `code`.
ref claim(ref code) {
    body_state(code.get())->code = check(PyWeakref_NewRef(code.get(), nullptr)).release();
    return code;
}

void build_layout(Layout& L, const Def& def, PyObject* qualname, PyObject* module_name) {
    L.def = &def;
    bool keyword_only = false;
    PyObject* varargs_name = nullptr;
    PyObject* varkw_name = nullptr;
    std::vector<PyObject*> kwonly_names;
    std::vector<Default> kwonly_defaults;
    bool seen_default = false;
    for (const Param& p : def.params()) {
        std::string_view n = p.name;
        PyObject* name = nullptr;
        if (n == "*") {
            keyword_only = true;
            continue;
        } else if (n.starts_with("**")) {
            name = varkw_name = intern(p.name + 2);
            L.varkw = true;
        } else if (n.starts_with("*")) {
            name = varargs_name = intern(p.name + 1);
            L.varargs = true;
            keyword_only = true;
        } else if (keyword_only) {
            kwonly_names.push_back(name = intern(p.name));
            kwonly_defaults.push_back(p.value);
        } else {
            if (p.value.required()) {
                if (seen_default) raise(PyExc_SystemError, "parameter without default follows parameter with default");
                ++L.first_default;
            } else {
                seen_default = true;
            }
            L.names.push_back(name = intern(p.name));
            L.defaults.push_back(p.value);
        }
        if (p.annotation) L.annotations.emplace_back(name, p.annotation);
    }
    L.argcount = static_cast<Py_ssize_t>(L.names.size());
    L.kwonlycount = static_cast<Py_ssize_t>(kwonly_names.size());
    L.names.insert(L.names.end(), kwonly_names.begin(), kwonly_names.end());
    L.defaults.insert(L.defaults.end(), kwonly_defaults.begin(), kwonly_defaults.end());
    L.nslots = L.argcount + L.kwonlycount + L.varargs + L.varkw;
    L.ncaptured = static_cast<Py_ssize_t>(def.captured_names().size());
    L.needs_class = def.needs_class();
    L.positional = L.nslots == L.argcount && !L.ncaptured;
    L.generator = def.is_generator();
    L.arity = L.nslots + L.ncaptured;

    // Slots come in code order: positional, keyword-only, *args, **kwargs.
    L.varnames = L.names;
    if (varargs_name) L.varnames.push_back(varargs_name);
    if (varkw_name) L.varnames.push_back(varkw_name);

    std::vector<PyObject*> freevars;
    for (const char* c : def.captured_names()) freevars.push_back(intern(c));
    if (freevars.size() > 999) raise(PyExc_SystemError, "too many captured variables");

    PyObject* body = body_code(L.nslots, L.ncaptured, def.is_generator());
    // Nested: defined inside a function, as the qualified name tells.
    const int found = static_cast<int>(PyUnicode_Find(qualname, id<"<locals>">(), 0, PY_SSIZE_T_MAX, 1));
    if (found == -2) raise();
    const int flags = (reinterpret_cast<PyCodeObject*>(body)->co_flags & ~(kCoNested | kCoVarargs | kCoVarkeywords)) |
                      (L.varargs ? kCoVarargs : 0) | (L.varkw ? kCoVarkeywords : 0) |
                      (L.ncaptured || found >= 0 ? kCoNested : 0);

    // The body's variables: the parameters, then its own (a generator's loop variable).
    std::vector<PyObject*> varnames = L.varnames;
    ref body_varnames = check(PyCode_GetVarnames(reinterpret_cast<PyCodeObject*>(body)));
    for (Py_ssize_t i = L.nslots; i < PyTuple_GET_SIZE(body_varnames.get()); ++i)
        varnames.push_back(PyTuple_GET_ITEM(body_varnames.get(), i));

    L.method = {def.name(), behaviour_entry(), METH_FASTCALL, nullptr};
    const char* module = module_name && PyUnicode_Check(module_name) ? PyUnicode_AsUTF8(module_name) : "";
    if (!module) raise();
    L.code = replace_code(body, {{"co_consts", constants_with_behaviour(L)},
                                 {"co_argcount", new_int(L.argcount)},
                                 {"co_kwonlyargcount", new_int(L.kwonlycount)},
                                 {"co_varnames", name_tuple(varnames)},
                                 {"co_freevars", name_tuple(freevars)},
                                 {"co_flags", new_int(flags)},
                                 {"co_name", ref::borrow(intern(def.name()))},
                                 {"co_qualname", ref::borrow(qualname)},
                                 {"co_filename", new_str(code_file_name(module, def.where()))},
                                 {"co_firstlineno", new_int(def.where().line())}})
                 .release();
    if (def.doc()) L.doc = new_str(*def.doc()).release();
}

const Layout& layout_of(const Def& def, PyObject* qualname, PyObject* module_name) {
    // Declarations are static: their layouts live as long as the process.
    static std::unordered_map<const Def*, Layout*> layouts;
    if (auto it = layouts.find(&def); it != layouts.end()) return *it->second;
    auto* L = new Layout;
    try {
        build_layout(*L, def, qualname, module_name);
    } catch (...) {
        delete L;
        throw;
    }
    layouts.emplace(&def, L);
    return *L;
}

// The state of the behaviour that `code` runs, when it is one of the bodies
// or a copy of one; null for any other code.
State* body_state(PyObject* code) noexcept {
    PyObject* consts = reinterpret_cast<PyCodeObject*>(code)->co_consts;
    if (PyTuple_GET_SIZE(consts) != 2) return nullptr;
    PyObject* callable = PyTuple_GET_ITEM(consts, 1);
    // Only the runtime makes built-in functions of the behaviour, each bound to a state.
    if (!PyCFunction_CheckExact(callable) || PyCFunction_GET_FUNCTION(callable) != behaviour_entry()) return nullptr;
    return reinterpret_cast<State*>(reinterpret_cast<PyCFunctionObject*>(callable)->m_self);
}

// The state of `code` when it is the code object that the state was made for.
const State* own_state(PyObject* code) noexcept {
    const State* state = body_state(code);
    if (!state) return nullptr;
    if (state->layout->code == code) return state;
    return state->code && PyWeakref_GET_OBJECT(state->code) == code ? state : nullptr;
}

// The class that a method's class statement made, as `super()` finds it.
struct Defining {
    ref cls;            // held: the class can be dropped while the call runs
    bool gone = false;  // the class was made and has gone since
};

Defining defining_class(const State& state) noexcept {
    if (state.defining) {
        PyObject* cls = PyWeakref_GET_OBJECT(state.defining);
        return cls == Py_None ? Defining{{}, true} : Defining{ref::borrow(cls)};
    }
    return {state.cell ? ref::borrow(PyCell_GET(state.cell)) : ref()};
}

// ---- calls -------------------------------------------------------------------------------------

// Runs the behaviour with `args` as the body hands them over.
PyObject* run(const Layout& L, PyObject* const* args, PyObject* globals, PyObject* builtins,
              const Defining* defining = nullptr) {
    ref result = L.def->impl()(Call(*L.def, args, static_cast<std::size_t>(L.nslots),
                                    static_cast<std::size_t>(L.ncaptured), defining ? defining->cls.get() : nullptr,
                                    defining && defining->gone, globals, builtins));
    return result ? result.release() : Py_NewRef(Py_None);
}

// The behaviour, as the body calls it: the arguments are checked, since it
// can be reached from Python and called with anything.
PyObject* behaviour(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    const auto& state = *reinterpret_cast<const State*>(self);
    const Layout* L = state.layout;
    if (stack_low()) return nullptr;
    return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        const char* name = L->def->name();
        if (nargs != L->arity)
            raise_format(PyExc_TypeError, "%s() takes exactly %zd arguments (%zd given)", name, L->arity, nargs);
        const Py_ssize_t star = L->argcount + L->kwonlycount;
        if (L->varargs && !PyTuple_Check(args[star]))
            raise_format(PyExc_TypeError, "%s() argument %zd must be tuple, not %.200s", name, star + 1,
                         Py_TYPE(args[star])->tp_name);
        if (L->varkw && !PyDict_Check(args[L->nslots - 1]))
            raise_format(PyExc_TypeError, "%s() argument %zd must be dict, not %.200s", name, L->nslots,
                         Py_TYPE(args[L->nslots - 1])->tp_name);
        PyObject* globals = PyEval_GetGlobals();
        if (!globals) raise_format(PyExc_RuntimeError, "%s() called without a Python frame", name);
        const Defining defining = defining_class(state);
        return run(*L, args, globals, PyEval_GetBuiltins(), &defining);
    });
}

// Strong references to values that a call borrows from something other than
// its caller (defaults, cells), and to what it makes for itself, held until it
// returns: code that runs during the call may drop every other reference.
class Held {
public:
    explicit Held(std::size_t capacity) : refs_(capacity) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (count_ && thread_attached())
            for (std::size_t i = 0; i < count_; ++i) Py_DECREF(refs_[i]);
    }

    // Holds `o` (borrowed) and returns it.
    PyObject* operator()(PyObject* o) noexcept { return refs_[count_++] = Py_NewRef(o); }
    // Keeps `o` (a new reference) and returns it.
    PyObject* keep(ref o) noexcept { return refs_[count_++] = o.release(); }

private:
    Pointers refs_;
    std::size_t count_ = 0;
};

constexpr Py_ssize_t kNotFound = -1, kUnusual = -2;

// The parameter that keyword `key` names: by identity, then by value for a
// plain text (which runs no code).
Py_ssize_t parameter_index(const Layout& L, PyObject* key) {
    const Py_ssize_t total = L.argcount + L.kwonlycount;
    for (Py_ssize_t i = 0; i < total; ++i)
        if (L.names[static_cast<std::size_t>(i)] == key) return i;
    if (!PyUnicode_CheckExact(key)) return kUnusual;
    for (Py_ssize_t i = 0; i < total; ++i)
        if (PyUnicode_Compare(L.names[static_cast<std::size_t>(i)], key) == 0) return i;
    return kNotFound;
}

// The arguments of a call bound as the interpreter binds them, with the
// captured variables from the function's cells, when nothing about the call
// is unusual: false otherwise (nothing raised), and the call is left to the
// interpreter, which then raises its own errors.
class Binding {
public:
    explicit Binding(const Layout& L)
        : L_(L), slots_(static_cast<std::size_t>(L.arity)),
          held_(static_cast<std::size_t>(L.kwonlycount + L.ncaptured + 4)) {}

    PyObject* const* slots() noexcept { return slots_.data(); }

    bool bind(PyFunctionObject* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        if (kwnames || nargs != L_.argcount || L_.nslots != L_.argcount) {
            if (!bind_parameters(f, args, nargs, kwnames)) return false;
        } else {
            std::copy_n(args, nargs, slots_.data());
        }
        if (!L_.ncaptured) return true;
        PyObject* closure = f->func_closure;
        if (!closure || PyTuple_GET_SIZE(closure) != L_.ncaptured) return false;
        for (Py_ssize_t i = 0; i < L_.ncaptured; ++i) {
            PyObject* value = PyCell_GET(PyTuple_GET_ITEM(closure, i));
            if (!value) return false;
            slots_[static_cast<std::size_t>(L_.nslots + i)] = held_(value);
        }
        return true;
    }

private:
    bool bind_parameters(PyFunctionObject* f, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
        PyObject** s = slots_.data();
        std::fill_n(s, L_.nslots, nullptr);
        const Py_ssize_t total = L_.argcount + L_.kwonlycount;
        if (nargs > L_.argcount && !L_.varargs) return false;
        const Py_ssize_t n = std::min(nargs, L_.argcount);
        std::copy_n(args, n, s);
        if (L_.varargs) {
            ref rest = check(PyTuple_New(nargs - n));
            for (Py_ssize_t i = n; i < nargs; ++i) PyTuple_SET_ITEM(rest.get(), i - n, Py_NewRef(args[i]));
            s[total] = held_.keep(std::move(rest));
        }
        PyObject* varkw = L_.varkw ? s[total + L_.varargs] = held_.keep(check(PyDict_New())) : nullptr;
        const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
        for (Py_ssize_t k = 0; k < nkw; ++k) {
            PyObject* key = PyTuple_GET_ITEM(kwnames, k);
            const Py_ssize_t i = parameter_index(L_, key);
            if (i == kUnusual || (i == kNotFound && !varkw)) return false;
            if (i == kNotFound) {
                check(PyDict_SetItem(varkw, key, args[nargs + k]));
            } else {
                if (s[i]) return false;
                s[i] = args[nargs + k];
            }
        }
        if (n < L_.argcount) {
            // Held: `__defaults__` can be replaced during the call.
            PyObject* defaults = f->func_defaults ? held_(f->func_defaults) : nullptr;
            const Py_ssize_t first = L_.argcount - (defaults ? PyTuple_GET_SIZE(defaults) : 0);
            for (Py_ssize_t i = n; i < L_.argcount; ++i) {
                if (s[i]) continue;
                if (i < first) return false;
                s[i] = PyTuple_GET_ITEM(defaults, i - first);
            }
        }
        PyObject* kwdefaults = nullptr;
        for (Py_ssize_t i = L_.argcount; i < total; ++i) {
            if (s[i]) continue;
            if (!kwdefaults) {
                if (!f->func_kwdefaults) return false;
                kwdefaults = held_(f->func_kwdefaults);  // held while it is searched
            }
            PyObject* value = PyDict_GetItemWithError(kwdefaults, L_.names[static_cast<std::size_t>(i)]);
            if (!value) {
                if (PyErr_Occurred()) raise();
                return false;
            }
            s[i] = held_(value);
        }
        return true;
    }

    const Layout& L_;
    Pointers slots_;
    Held held_;
};

// A failing behaviour shows in the traceback as its body would: an entry
// with the name, file and first line of its code. The entry's code has no
// variables (a frame of the real one would claim cells that it never set up).
void add_traceback_entry(const Layout& L, PyObject* globals) noexcept {
    if (!L.entry_code) {
        PyObject* raised = PyErr_GetRaisedException();
        try {
            const auto* code = reinterpret_cast<PyCodeObject*>(L.code);
            const char* file = PyUnicode_AsUTF8(code->co_filename);
            if (!file) raise();
            ref empty = check(reinterpret_cast<PyObject*>(PyCode_NewEmpty(file, L.def->name(), code->co_firstlineno)));
            L.entry_code = replace_code(empty.get(), {{"co_qualname", ref::borrow(code->co_qualname)}}).release();
        } catch (const python_error&) {
        } catch (const std::bad_alloc&) {
        }
        PyErr_Clear();  // best effort: the original error matters more
        PyErr_SetRaisedException(raised);
        if (!L.entry_code) return;
    }
    rt::add_traceback_entry(reinterpret_cast<PyCodeObject*>(L.entry_code), globals);
}

// Runs the behaviour with the bound arguments; a failure shows in the
// traceback as the body's would. Skipping the body skips the interpreter's
// count of its recursion: the call counts as a call of C code does. Out of
// line: the vector call before it needs no frame.
[[gnu::noinline]] PyObject* call_behaviour(const Layout& L, PyFunctionObject* f, PyObject* const* slots,
                                           const Defining* defining = nullptr) {
    if (!enter_call()) return nullptr;
    PyObject* result =
        entry_point<PyObject*>(nullptr, [&] { return run(L, slots, f->func_globals, f->func_builtins, defining); });
    leave_call();
    if (!result) add_traceback_entry(L, f->func_globals);
    return result;
}

// Out of line: the binding's vectors stay out of the frame of the commonest
// calls, which a recursion through them repeats.
[[gnu::noinline]] PyObject* bind_and_call(const State& state, PyFunctionObject* f, PyObject* const* args,
                                          std::size_t nargsf, PyObject* kwnames) {
    const Layout& L = *state.layout;
    PyObject* result = nullptr;
    bool bound = false;
    if (!enter_call()) return nullptr;  // counted as call_behaviour counts
    errors_to_indicator([&] {
        Binding binding(L);
        if (!binding.bind(f, args, PyVectorcall_NARGS(nargsf), kwnames)) return;
        bound = true;
        const Defining defining = defining_class(state);
        result = run(L, binding.slots(), f->func_globals, f->func_builtins, &defining);
    });
    leave_call();
    if (!bound && !PyErr_Occurred())
        return _PyFunction_Vectorcall(reinterpret_cast<PyObject*>(f), args, nargsf, kwnames);
    if (bound && !result) add_traceback_entry(L, f->func_globals);
    return result;
}

// The call of a method that uses super(), with its class held for the call:
// the class can be dropped while the call runs. Out of line, so that the
// commonest calls need no frame of their own before the behaviour's.
[[gnu::noinline]] PyObject* call_with_class(const State& state, PyFunctionObject* f, PyObject* const* args) {
    const Defining defining = defining_class(state);
    return call_behaviour(*state.layout, f, args, &defining);
}

// The vector call of the declarations' functions: the behaviour straight from
// the caller's arguments, or the function's body.
PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    auto* f = reinterpret_cast<PyFunctionObject*>(callable);
    const State* state = own_state(f->func_code);
    if (!state || state->layout->generator) return _PyFunction_Vectorcall(callable, args, nargsf, kwnames);
    const Layout& L = *state->layout;
    // The commonest calls: every parameter by position, nothing captured.
    if (!kwnames && PyVectorcall_NARGS(nargsf) == L.argcount && L.positional)
        return L.needs_class ? call_with_class(*state, f, args) : call_behaviour(L, f, args);
    return bind_and_call(*state, f, args, nargsf, kwnames);
}

// ---- making functions --------------------------------------------------------------------------

// Resolves a dotted default expression: the first name in the class being
// made, then the module namespace, then the built-ins; the rest by attribute.
ref resolve_dotted(std::string_view dotted, const FunctionPlace& place, PyObject* builtins) {
    auto dot = dotted.find('.');
    std::string head(dotted.substr(0, dot));
    PyObject* head_name = intern(head.c_str());
    ref value;
    if (place.scope) {
        value = ref::steal(PyObject_GetItem(place.scope, head_name));
        if (!value) {
            if (!PyErr_ExceptionMatches(PyExc_KeyError)) raise();
            PyErr_Clear();
        }
    }
    if (!value) value = lookup_global(place.globals, builtins, head_name);
    while (dot != std::string_view::npos) {
        dotted.remove_prefix(dot + 1);
        dot = dotted.find('.');
        std::string part(dotted.substr(0, dot));
        value = getattr(value.get(), intern(part.c_str()));
    }
    return value;
}

ref evaluate(const Default& d, const FunctionPlace& place, PyObject* builtins) {
    switch (d.tag()) {
        case Default::Tag::expr: return resolve_dotted(d.text(), place, builtins);
        case Default::Tag::expr_call: {
            ref callee = resolve_dotted(d.text(), place, builtins);
            ref arg = new_int(d.integer());
            return call(callee.get(), arg.get());
        }
        default: return constant_of(d);
    }
}

// Default tuples made only of constants are made once and shared by every
// function whose trailing defaults are the same.
ref shared_constant_tuple(std::span<const Default> values) {
    static std::map<std::string, PyObject*> shared;
    std::string key;
    for (const Default& d : values) {
        key += std::to_string(static_cast<int>(d.tag()));
        key += ':';
        switch (d.tag()) {
            case Default::Tag::integer:
            case Default::Tag::boolean: key += std::to_string(d.integer()); break;
            case Default::Tag::real: key += std::to_string(d.real()); break;
            case Default::Tag::text: key += d.text(); break;
            default: break;
        }
        key += '\x1f';
    }
    if (auto it = shared.find(key); it != shared.end()) return ref::borrow(it->second);
    ref t = check(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), constant_of(values[i]).release());
    shared.emplace(std::move(key), Py_NewRef(t.get()));
    return t;
}

ref make_annotations(const Def& def, const Layout& L) {
    ref d = check(PyDict_New());
    for (const auto& [name, text] : L.annotations) check(PyDict_SetItem(d.get(), name, new_str(text).get()));
    if (def.return_annotation())
        check(PyDict_SetItem(d.get(), id<"return">(), new_str(def.return_annotation()).get()));
    return d;
}

ref defaults_of(const Layout& L, const FunctionPlace& place, PyObject* builtins) {
    const std::span<const Default> positional(L.defaults.data() + L.first_default,
                                              static_cast<std::size_t>(L.argcount - L.first_default));
    if (positional.empty()) return {};
    if (std::all_of(positional.begin(), positional.end(), [](const Default& d) { return d.constant(); }))
        return shared_constant_tuple(positional);
    // Evaluated first (they can run app code), then put in a tuple that is never seen half made.
    std::vector<ref> values;
    for (const Default& d : positional) values.push_back(evaluate(d, place, builtins));
    ref defaults = check(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t i = 0; i < values.size(); ++i)
        PyTuple_SET_ITEM(defaults.get(), static_cast<Py_ssize_t>(i), values[i].release());
    return defaults;
}

ref kwdefaults_of(const Layout& L, const FunctionPlace& place, PyObject* builtins) {
    ref kwdefaults;
    for (Py_ssize_t i = L.argcount; i < L.argcount + L.kwonlycount; ++i) {
        const Default& d = L.defaults[static_cast<std::size_t>(i)];
        if (d.required()) continue;
        if (!kwdefaults) kwdefaults = check(PyDict_New());
        check(PyDict_SetItem(kwdefaults.get(), L.names[static_cast<std::size_t>(i)], evaluate(d, place, builtins).get()));
    }
    return kwdefaults;
}

}  // namespace

ref constant_of(const Default& d) {
    switch (d.tag()) {
        case Default::Tag::none: return ref::borrow(Py_None);
        case Default::Tag::boolean: return ref::borrow(d.integer() ? Py_True : Py_False);
        case Default::Tag::integer: return new_int(d.integer());
        case Default::Tag::real: return new_float(d.real());
        case Default::Tag::text: return new_str(d.text());
        default: raise(PyExc_SystemError, "not a constant");
    }
}

ref builtins_of(PyObject* globals) {
    PyObject* b = PyDict_GetItemWithError(globals, id<"__builtins__">());
    if (!b) {
        if (PyErr_Occurred()) raise();
        return ref::borrow(PyEval_GetBuiltins());
    }
    if (PyModule_Check(b)) return ref::borrow(PyModule_GetDict(b));
    return ref::borrow(b);
}

[[noreturn]] void raise_name_error(PyObject* name) {
    ref message = check(PyUnicode_FromFormat("name '%U' is not defined", name));
    ref error = call(PyExc_NameError, message.get());
    setattr(error.get(), id<"name">(), name);
    PyErr_SetObject(PyExc_NameError, error.get());
    raise();
}

ref lookup_global(PyObject* globals, PyObject* builtins, PyObject* name) {
    if (PyObject* v = PyDict_GetItemWithError(globals, name)) return ref::borrow(v);
    if (PyErr_Occurred()) raise();
    if (builtins) {
        ref v = ref::steal(PyObject_GetItem(builtins, name));
        if (v) return v;
        if (!PyErr_ExceptionMatches(PyExc_KeyError)) raise();
        PyErr_Clear();
    }
    raise_name_error(name);
}

void add_traceback_entry(PyCodeObject* code, PyObject* globals) noexcept {
    PyObject* exc = PyErr_GetRaisedException();
    PyFrameObject* frame = PyFrame_New(PyThreadState_Get(), code, globals, nullptr);
    // Making the entry is best effort: the original error matters more.
    PyErr_Clear();
    PyErr_SetRaisedException(exc);
    if (frame) PyTraceBack_Here(frame);
    Py_XDECREF(frame);
}

ref make_function(const Def& def, const FunctionPlace& place) {
    const Layout& L = layout_of(def, place.qualname, place.module_name);
    if (static_cast<Py_ssize_t>(place.captured.size()) != L.ncaptured)
        raise(PyExc_SystemError, "captured values do not match the declaration");
    if (L.needs_class && !place.scope) raise(PyExc_SystemError, "super() used outside a class statement");
    ref builtins = builtins_of(place.globals);
    ref defaults = defaults_of(L, place, builtins.get());
    ref kwdefaults = kwdefaults_of(L, place, builtins.get());
    ref closure;
    if (L.ncaptured) {
        closure = check(PyTuple_New(L.ncaptured));
        for (Py_ssize_t i = 0; i < L.ncaptured; ++i)
            PyTuple_SET_ITEM(closure.get(), i, check(PyCell_New(place.captured[static_cast<std::size_t>(i)])).release());
    }
    ref annotations = make_annotations(def, L);
    // A method that uses super() names its own class: it gets a code object of its own.
    ref code = L.needs_class ? claim(replace_code(L.code, {{"co_consts", constants_with_behaviour(L)}}))
                             : ref::borrow(L.code);

    ref fn = check(PyFunction_NewWithQualName(code.get(), place.globals, place.qualname));
    if (defaults) check(PyFunction_SetDefaults(fn.get(), defaults.get()));
    if (kwdefaults) check(PyFunction_SetKwDefaults(fn.get(), kwdefaults.get()));
    if (closure) check(PyFunction_SetClosure(fn.get(), closure.get()));
    check(PyFunction_SetAnnotations(fn.get(), annotations.get()));
    setattr(fn.get(), id<"__module__">(), place.module_name);
    if (L.doc) setattr(fn.get(), id<"__doc__">(), L.doc);
    if (!def.is_generator()) PyFunction_SetVectorcall(reinterpret_cast<PyFunctionObject*>(fn.get()), function_vectorcall);
    return fn;
}

ref make_nested(const Call& call, const Def& def, std::span<PyObject* const> captured) {
    PyObject* globals = call.globals();
    PyObject* module_name = PyDict_GetItemWithError(globals, id<"__name__">());
    if (!module_name && PyErr_Occurred()) raise();
    ref held_name = ref::borrow(module_name ? module_name : Py_None);
    return make_function(def, {.globals = globals,
                               .module_name = held_name.get(),
                               .qualname = intern(def.explicit_qualname()),
                               .captured = captured});
}

ref hand_class_cell(PyObject* fn, PyObject* cell) {
    State* state = PyFunction_Check(fn) ? body_state(PyFunction_GET_CODE(fn)) : nullptr;
    if (!state || !state->layout->needs_class || state->cell || state->defining)
        raise(PyExc_SystemError, "not a method of a class statement that uses super()");
    state->cell = Py_NewRef(cell);
    return ref::borrow(reinterpret_cast<PyObject*>(state));
}

void settle_defining_class(PyObject* handed) noexcept {
    State* state = as_state(handed);
    if (!state->cell) return;
    PyObject* pending = PyErr_GetRaisedException();
    const ref cell = ref::steal(std::exchange(state->cell, nullptr));
    PyObject* cls = PyCell_GET(cell.get());
    if (cls && PyType_Check(cls)) {
        try {
            watch_class(state, cls);
        } catch (const python_error&) {
            PyErr_Clear();  // out of memory: the method finds no class, as with an empty cell
        } catch (const std::bad_alloc&) {
        }
    }
    PyErr_SetRaisedException(pending);
}

Impl impl_of(PyObject* callable) noexcept {
    PyObject* f = PyMethod_Check(callable) ? PyMethod_GET_FUNCTION(callable) : callable;
    if (!PyFunction_Check(f)) return nullptr;
    const State* state = own_state(PyFunction_GET_CODE(f));
    return state ? state->layout->def->impl() : nullptr;
}

bool is_body(PyObject* code) noexcept { return PyCode_Check(code) && body_state(code); }

// ---- construction ------------------------------------------------------------------------------

namespace {

PyObject* init_name = nullptr;  // interned "__init__", set when the first slot is installed

// The class's own `__init__`; where it was replaced behind the interpreter's
// back, whatever the generic slot would find.
ref own_init(PyTypeObject* type) {
    ref init = ref::borrow(PyDict_GetItemWithError(type->tp_dict, init_name));
    if (!init) {
        if (PyErr_Occurred()) raise();
        init = getattr(reinterpret_cast<PyObject*>(type), init_name);
    }
    return init;
}

// `init(self, *args)` with `slots` = [self, args...], as the generic slot runs it.
void run_init(PyObject* init, PyObject* const* slots, std::size_t nargs, PyObject* kwnames) {
    ref result = check(PyObject_Vectorcall(init, slots, nargs, kwnames));
    if (result.get() != Py_None)
        raise_format(PyExc_TypeError, "__init__() should return None, not '%.200s'", Py_TYPE(result.get())->tp_name);
}

int direct_init(PyObject* self, PyObject* args, PyObject* kwds) {
    return entry_point<int>(-1, [&]() -> int {
        // The type and the keyword values are held for the call: code that
        // runs in it can reassign `__class__` or clear the caller's dict.
        const ref type = ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(self)));
        ref init = own_init(reinterpret_cast<PyTypeObject*>(type.get()));
        const Py_ssize_t nargs = PyTuple_GET_SIZE(args);
        const Py_ssize_t nkw = kwds ? PyDict_GET_SIZE(kwds) : 0;
        Pointers slots(static_cast<std::size_t>(1 + nargs + nkw));
        slots[0] = self;
        for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(1 + i)] = PyTuple_GET_ITEM(args, i);
        ref kwnames;  // holds the names
        Held values(static_cast<std::size_t>(nkw));
        if (nkw) {
            kwnames = check(PyTuple_New(nkw));
            Py_ssize_t pos = 0, i = 0;
            PyObject *key, *value;
            while (PyDict_Next(kwds, &pos, &key, &value)) {
                if (!PyUnicode_Check(key)) raise(PyExc_TypeError, "keywords must be strings");
                PyTuple_SET_ITEM(kwnames.get(), i, Py_NewRef(key));
                slots[static_cast<std::size_t>(1 + nargs + i)] = values(value);
                ++i;
            }
        }
        run_init(init.get(), slots.data(), static_cast<std::size_t>(1 + nargs), kwnames.get());
        return 0;
    });
}

// Calls of a class whose instances are made by `object.__new__` and set up by
// its own `__init__` (one of these functions): the instance is made and
// initialised straight from the caller's arguments. Any other arrangement (a
// replaced `__new__` or `__init__`, a subclass) goes the interpreter's way.
// Either way counts as the interpreter counts a call of the type: the direct
// way in the call of its `__init__`, which is made directly and counted so.
PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    auto* type = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (type->tp_init != direct_init || type->tp_new != PyBaseObject_Type.tp_new ||
        Py_TYPE(type)->tp_call != PyType_Type.tp_call) {
        return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
            const Recursion level(kCallingPythonObject);
            ref positional = check(PyTuple_New(nargs));
            for (Py_ssize_t i = 0; i < nargs; ++i) PyTuple_SET_ITEM(positional.get(), i, Py_NewRef(args[i]));
            ref keywords;
            if (kwnames && PyTuple_GET_SIZE(kwnames)) {
                keywords = check(PyDict_New());
                for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(kwnames); ++i)
                    check(PyDict_SetItem(keywords.get(), PyTuple_GET_ITEM(kwnames, i), args[nargs + i]));
            }
            return check(Py_TYPE(type)->tp_call(callable, positional.get(), keywords.get())).release();
        });
    }
    return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        ref empty = check(PyTuple_New(0));
        ref self = check(PyBaseObject_Type.tp_new(type, empty.get(), nullptr));
        ref init = own_init(type);
        const Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
        Pointers slots(static_cast<std::size_t>(1 + nargs + nkw));
        slots[0] = self.get();
        std::copy_n(args, nargs + nkw, slots.data() + 1);
        run_init(init.get(), slots.data(), static_cast<std::size_t>(1 + nargs), kwnames);
        return self.release();
    });
}

}  // namespace

void install_direct_init(PyObject* cls) {
    if (!PyType_Check(cls)) return;
    auto* type = reinterpret_cast<PyTypeObject*>(cls);
    if (!(type->tp_flags & Py_TPFLAGS_HEAPTYPE) || !type->tp_dict) return;
    if (!init_name) init_name = intern("__init__");
    PyObject* init = PyDict_GetItemWithError(type->tp_dict, init_name);
    if (!init && PyErr_Occurred()) raise();
    if (init && PyFunction_Check(init) && impl_of(init)) {
        type->tp_init = direct_init;
        type->tp_vectorcall = class_vectorcall;
    }
}

// ---- Call --------------------------------------------------------------------------------------

ref Call::global(PyObject* name) const { return lookup_global(globals_, builtins_, name); }

ref Call::super(PyObject* name) const {
    // As the interpreter words it, in the order in which it checks.
    if (size_ == 0) raise(PyExc_RuntimeError, "super(): no arguments");
    PyObject* cls = defining_class();
    if (!cls) {
        // A class that has gone has no instance or subclass left: `super(type, obj)` refuses any object.
        if (class_gone_) raise(PyExc_TypeError, "super(type, obj): obj must be an instance or subtype of type");
        // A method whose class is not made yet has an empty cell.
        raise(PyExc_RuntimeError,
              def_->needs_class() ? "super(): empty __class__ cell" : "super(): __class__ cell not found");
    }
    ref proxy = call(reinterpret_cast<PyObject*>(&PySuper_Type), cls, args_[0]);
    return getattr(proxy.get(), name);
}

ref Call::call_super(PyObject* name, std::initializer_list<PyObject*> args, PyObject* kwnames) const {
    PyObject* cls = defining_class();
    PyObject* self = size_ ? args_[0] : nullptr;
    const std::size_t keywords = kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    const std::size_t positional = args.size() - keywords;
    // The common case: an instance of the defining class. Anything else takes
    // the path of the `super` object itself, with its errors.
    if (cls && self && PyType_Check(cls) && PyType_IsSubtype(Py_TYPE(self), reinterpret_cast<PyTypeObject*>(cls))) {
        // The type and its MRO are held, as `super` holds them: a lookup can
        // run code (a key's `__eq__`) that assigns `__class__` or `__bases__`.
        const ref type_ref = ref::borrow(reinterpret_cast<PyObject*>(Py_TYPE(self)));
        auto* type = reinterpret_cast<PyTypeObject*>(type_ref.get());
        const ref mro = ref::borrow(type->tp_mro);
        Py_ssize_t i = 0;
        const Py_ssize_t n = mro ? PyTuple_GET_SIZE(mro.get()) : 0;
        while (i < n && PyTuple_GET_ITEM(mro.get(), i) != cls) ++i;
        ref found;
        for (++i; i < n && !found; ++i) {
            auto* base = reinterpret_cast<PyTypeObject*>(PyTuple_GET_ITEM(mro.get(), i));
            // Static built-in types keep their dict elsewhere; heap types hold it.
            ref dict = base->tp_dict ? ref::borrow(base->tp_dict) : ref::steal(PyType_GetDict(base));
            if (!dict) continue;
            found = ref::borrow(PyDict_GetItemWithError(dict.get(), name));
            if (!found && PyErr_Occurred()) raise();
        }
        if (found) {
            if (PyType_HasFeature(Py_TYPE(found.get()), Py_TPFLAGS_METHOD_DESCRIPTOR)) {
                Pointers slots(args.size() + 2);  // one spare slot in front, for the callee's use
                slots[1] = self;
                std::copy(args.begin(), args.end(), slots.data() + 2);
                return check(PyObject_Vectorcall(found.get(), slots.data() + 1,
                                                 (positional + 1) | PY_VECTORCALL_ARGUMENTS_OFFSET, kwnames));
            }
            if (descrgetfunc get = Py_TYPE(found.get())->tp_descr_get)
                found = check(get(found.get(), self, reinterpret_cast<PyObject*>(type)));
            return check(PyObject_Vectorcall(found.get(), std::data(args), positional, kwnames));
        }
    }
    ref attribute = super(name);
    return check(PyObject_Vectorcall(attribute.get(), std::data(args), positional, kwnames));
}

}  // namespace ostrel::rt
