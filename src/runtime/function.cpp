#include "function.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ostrel::rt {

// What is derived once from a declaration: the parameter layout in the order
// of the code object's variables, and the code object itself.
struct Layout {
    std::vector<PyObject*> names;       // positional then keyword-only parameters (interned)
    std::vector<Default> defaults;      // one per entry of `names`
    std::vector<const char*> annotations;  // in source order (positional, *args, keyword-only, **kwargs); null: none
    Py_ssize_t argcount = 0;
    Py_ssize_t kwonlycount = 0;
    Py_ssize_t first_default = 0;       // index of the first positional parameter with a default
    bool varargs = false;
    bool varkw = false;
    Py_ssize_t nslots = 0;              // argcount + kwonlycount + varargs + varkw
    std::vector<PyObject*> varnames;    // all variable names, in slot order, then locals
    PyObject* code = nullptr;           // kept for the life of the process
};

namespace {

constexpr int kCoOptimized = 0x1, kCoNewlocals = 0x2, kCoVarargs = 0x4, kCoVarkeywords = 0x8,
              kCoNested = 0x10, kCoGenerator = 0x20;

// A compiled `def` whose body touches no variable: the code objects of
// declarations are made from it by replacing names, counts and flags, so that
// they are real code objects that the interpreter can even run.
PyObject* template_code(bool generator) {
    static PyObject* plain = nullptr;
    static PyObject* gen = nullptr;
    PyObject*& slot = generator ? gen : plain;
    if (slot) return slot;
    const char* source = generator ? "def f():\n    yield\n" : "def f():\n    pass\n";
    ref module = check(Py_CompileString(source, "<ostrel>", Py_file_input));
    ref consts = getattr(module.get(), "co_consts");
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(consts.get()); ++i) {
        PyObject* c = PyTuple_GET_ITEM(consts.get(), i);
        if (PyCode_Check(c)) {
            slot = Py_NewRef(c);
            return slot;
        }
    }
    raise(PyExc_SystemError, "no code object in compiled template");
}

ref name_tuple(const std::vector<PyObject*>& names) {
    ref t = check(PyTuple_New(static_cast<Py_ssize_t>(names.size())));
    for (std::size_t i = 0; i < names.size(); ++i)
        PyTuple_SET_ITEM(t.get(), static_cast<Py_ssize_t>(i), Py_NewRef(names[i]));
    return t;
}

Layout build_layout(const Def& def, PyObject* qualname) {
    Layout L;
    bool keyword_only = false;
    PyObject* varargs_name = nullptr;
    PyObject* varkw_name = nullptr;
    const char* varargs_annotation = nullptr;
    const char* varkw_annotation = nullptr;
    std::vector<const char*> positional_annotations, kwonly_annotations;
    std::vector<PyObject*> kwonly_names;
    std::vector<Default> kwonly_defaults;
    bool seen_default = false;
    for (const Param& p : def.params()) {
        std::string_view n = p.name;
        if (n == "*") {
            keyword_only = true;
        } else if (n.starts_with("**")) {
            varkw_name = intern(p.name + 2);
            varkw_annotation = p.annotation;
            L.varkw = true;
        } else if (n.starts_with("*")) {
            varargs_name = intern(p.name + 1);
            varargs_annotation = p.annotation;
            L.varargs = true;
            keyword_only = true;
        } else if (keyword_only) {
            kwonly_names.push_back(intern(p.name));
            kwonly_defaults.push_back(p.value);
            kwonly_annotations.push_back(p.annotation);
        } else {
            if (p.value.required()) {
                if (seen_default) raise(PyExc_SystemError, "parameter without default follows parameter with default");
                ++L.first_default;
            } else {
                seen_default = true;
            }
            L.names.push_back(intern(p.name));
            L.defaults.push_back(p.value);
            positional_annotations.push_back(p.annotation);
        }
    }
    L.argcount = static_cast<Py_ssize_t>(L.names.size());
    L.kwonlycount = static_cast<Py_ssize_t>(kwonly_names.size());
    L.names.insert(L.names.end(), kwonly_names.begin(), kwonly_names.end());
    L.defaults.insert(L.defaults.end(), kwonly_defaults.begin(), kwonly_defaults.end());
    L.nslots = L.argcount + L.kwonlycount + L.varargs + L.varkw;

    // Annotations come in source order (positional, *args, keyword-only,
    // **kwargs); slots come in code order (positional, keyword-only, *args,
    // **kwargs). Keep the annotation texts in source order with their names.
    L.varnames = L.names;
    if (varargs_name) L.varnames.push_back(varargs_name);
    if (varkw_name) L.varnames.push_back(varkw_name);
    for (const char* local : def.local_names()) L.varnames.push_back(intern(local));

    L.annotations = positional_annotations;
    L.annotations.push_back(varargs_annotation);
    L.annotations.insert(L.annotations.end(), kwonly_annotations.begin(), kwonly_annotations.end());
    L.annotations.push_back(varkw_annotation);

    int flags = kCoOptimized | kCoNewlocals;
    if (L.varargs) flags |= kCoVarargs;
    if (L.varkw) flags |= kCoVarkeywords;
    if (def.is_generator()) flags |= kCoGenerator;
    if (!def.captured_names().empty() || PyUnicode_Find(qualname, id<"<locals>">(), 0, PY_SSIZE_T_MAX, 1) >= 0)
        flags |= kCoNested;
    if (PyErr_Occurred()) raise();

    std::vector<PyObject*> freevars;
    for (const char* c : def.captured_names()) freevars.push_back(intern(c));

    std::string_view file = source_file(def.where());
    ref kwargs = check(PyDict_New());
    auto set = [&](const char* key, ref value) { check(PyDict_SetItemString(kwargs.get(), key, value.get())); };
    set("co_argcount", new_int(L.argcount));
    set("co_posonlyargcount", new_int(0));
    set("co_kwonlyargcount", new_int(L.kwonlycount));
    set("co_nlocals", new_int(static_cast<long long>(L.varnames.size())));
    set("co_varnames", name_tuple(L.varnames));
    set("co_freevars", name_tuple(freevars));
    set("co_flags", new_int(flags));
    set("co_name", ref::borrow(intern(def.name())));
    set("co_qualname", ref::borrow(qualname));
    set("co_filename", new_str(file));
    set("co_firstlineno", new_int(def.where().line()));
    ref replace = getattr(template_code(def.is_generator()), id<"replace">());
    ref empty = check(PyTuple_New(0));
    L.code = call_with_keywords(replace.get(), empty.get(), kwargs.get()).release();
    return L;
}

const Layout& layout_of(const Def& def, PyObject* qualname) {
    // Declarations are static: their layouts live as long as the process.
    static std::unordered_map<const Def*, Layout*> layouts;
    if (auto it = layouts.find(&def); it != layouts.end()) return *it->second;
    auto* L = new Layout(build_layout(def, qualname));
    layouts.emplace(&def, L);
    return *L;
}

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
    // Names in source order: positional, *args, keyword-only, **kwargs.
    std::vector<PyObject*> order(L.names.begin(), L.names.begin() + L.argcount);
    std::size_t extra = static_cast<std::size_t>(L.argcount + L.kwonlycount);
    order.push_back(L.varargs ? L.varnames[extra] : nullptr);
    order.insert(order.end(), L.names.begin() + L.argcount, L.names.end());
    order.push_back(L.varkw ? L.varnames[extra + (L.varargs ? 1 : 0)] : nullptr);
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (order[i] && L.annotations[i]) check(PyDict_SetItem(d.get(), order[i], new_str(L.annotations[i]).get()));
    }
    if (def.return_annotation())
        check(PyDict_SetItem(d.get(), id<"return">(), new_str(def.return_annotation()).get()));
    return d;
}

// ---- argument binding --------------------------------------------------------------------------

// Error texts are those of the interpreter for a Python function of the same
// qualified name.
[[noreturn]] void too_many_positional(FunctionObject* fn, Py_ssize_t given, PyObject* const* slots) {
    const Layout& L = *fn->layout;
    Py_ssize_t kwonly_given = 0;
    for (Py_ssize_t i = L.argcount; i < L.argcount + L.kwonlycount; ++i)
        if (slots[i]) ++kwonly_given;
    Py_ssize_t defcount = fn->defaults ? PyTuple_GET_SIZE(fn->defaults) : 0;
    bool plural;
    ref sig;
    if (defcount) {
        plural = true;
        sig = check(PyUnicode_FromFormat("from %zd to %zd", L.argcount - defcount, L.argcount));
    } else {
        plural = L.argcount != 1;
        sig = check(PyUnicode_FromFormat("%zd", L.argcount));
    }
    ref kwonly_sig = kwonly_given ? check(PyUnicode_FromFormat(" positional argument%s (and %zd keyword-only argument%s)",
                                                               given != 1 ? "s" : "", kwonly_given,
                                                               kwonly_given != 1 ? "s" : ""))
                                  : new_str("");
    raise_format(PyExc_TypeError, "%U() takes %U positional argument%s but %zd%U %s given", fn->qualname, sig.get(),
                 plural ? "s" : "", given, kwonly_sig.get(), given == 1 && !kwonly_given ? "was" : "were");
}

[[noreturn]] void missing_arguments(FunctionObject* fn, bool positional, Py_ssize_t start, Py_ssize_t end,
                                    PyObject* const* slots) {
    const Layout& L = *fn->layout;
    ref names = check(PyList_New(0));
    for (Py_ssize_t i = start; i < end; ++i)
        if (!slots[i]) check(PyList_Append(names.get(), check(PyObject_Repr(L.names[i])).get()));
    Py_ssize_t len = PyList_GET_SIZE(names.get());
    ref joined;
    if (len == 1) {
        joined = ref::borrow(PyList_GET_ITEM(names.get(), 0));
    } else if (len == 2) {
        joined = check(PyUnicode_FromFormat("%U and %U", PyList_GET_ITEM(names.get(), 0), PyList_GET_ITEM(names.get(), 1)));
    } else {
        ref tail = check(PyUnicode_FromFormat(", %U, and %U", PyList_GET_ITEM(names.get(), len - 2),
                                              PyList_GET_ITEM(names.get(), len - 1)));
        check(PyList_SetSlice(names.get(), len - 2, len, nullptr));
        ref head = check(PyUnicode_Join(id<", ">(), names.get()));
        joined = check(PyUnicode_Concat(head.get(), tail.get()));
    }
    raise_format(PyExc_TypeError, "%U() missing %i required %s argument%s: %U", fn->qualname, static_cast<int>(len),
                 positional ? "positional" : "keyword-only", len == 1 ? "" : "s", joined.get());
}

PyObject* invoke(FunctionObject* fn, PyObject* const* slots, std::size_t n) {
    return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        ref result = fn->def->impl()(Call(fn, slots, n));
        return result ? result.release() : Py_NewRef(Py_None);
    });
}

// An array of argument pointers (borrowed): on the stack when it is small.
class Slots {
public:
    explicit Slots(std::size_t size) {
        if (size > stack_.size()) {
            heap_.resize(size);
            data_ = heap_.data();
        }
    }
    Slots(const Slots&) = delete;
    Slots& operator=(const Slots&) = delete;

    PyObject** data() noexcept { return data_; }
    PyObject*& operator[](std::size_t i) noexcept { return data_[i]; }

private:
    std::array<PyObject*, 34> stack_;
    std::vector<PyObject*> heap_;
    PyObject** data_ = stack_.data();
};

// Strong references to values that a call borrows from something other than
// its caller (defaults, the values of a keyword dict), held until it returns:
// code that runs during the call may drop every other reference to them.
class Held {
public:
    Held() = default;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() {
        if (count_ && thread_attached())
            for (std::size_t i = 0; i < count_; ++i) Py_DECREF(stack_[i]);
    }

    // Holds `o` and returns it.
    PyObject* operator()(PyObject* o) {
        if (count_ < stack_.size())
            stack_[count_++] = Py_NewRef(o);
        else
            heap_.push_back(ref::borrow(o));
        return o;
    }

private:
    std::array<PyObject*, 16> stack_;
    std::size_t count_ = 0;
    std::vector<ref> heap_;
};

PyObject* bind_and_invoke(FunctionObject* fn, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const Layout& L = *fn->layout;
    Slots bound(static_cast<std::size_t>(L.nslots));
    PyObject** slots = bound.data();
    std::fill_n(slots, L.nslots, nullptr);
    const Py_ssize_t total = L.argcount + L.kwonlycount;
    ref varargs, varkw, defaults;
    Held held;
    try {
        if (L.varkw) {
            varkw = check(PyDict_New());
            slots[total + (L.varargs ? 1 : 0)] = varkw.get();
        }
        const Py_ssize_t n = nargs > L.argcount ? L.argcount : nargs;
        for (Py_ssize_t i = 0; i < n; ++i) slots[i] = args[i];
        if (L.varargs) {
            varargs = check(PyTuple_New(nargs - n));
            for (Py_ssize_t i = n; i < nargs; ++i) PyTuple_SET_ITEM(varargs.get(), i - n, Py_NewRef(args[i]));
            slots[total] = varargs.get();
        }
        if (kwnames) {
            const Py_ssize_t kwcount = PyTuple_GET_SIZE(kwnames);
            for (Py_ssize_t k = 0; k < kwcount; ++k) {
                PyObject* keyword = PyTuple_GET_ITEM(kwnames, k);
                PyObject* value = args[nargs + k];
                if (!PyUnicode_Check(keyword))
                    raise_format(PyExc_TypeError, "%U() keywords must be strings", fn->qualname);
                Py_ssize_t j = 0;
                for (; j < total; ++j)
                    if (L.names[static_cast<std::size_t>(j)] == keyword) break;
                if (j == total) {
                    for (j = 0; j < total; ++j)
                        if (equal(keyword, L.names[static_cast<std::size_t>(j)])) break;
                }
                if (j == total) {
                    if (!L.varkw)
                        raise_format(PyExc_TypeError, "%U() got an unexpected keyword argument '%S'", fn->qualname,
                                     keyword);
                    check(PyDict_SetItem(varkw.get(), keyword, value));
                    continue;
                }
                if (slots[j])
                    raise_format(PyExc_TypeError, "%U() got multiple values for argument '%S'", fn->qualname, keyword);
                slots[j] = value;
            }
        }
        if (nargs > L.argcount && !L.varargs) too_many_positional(fn, nargs, slots);
        if (nargs < L.argcount) {
            // The tuple is held for the call: `__defaults__` can be replaced meanwhile.
            defaults = ref::borrow(fn->defaults);
            const Py_ssize_t defcount = defaults ? PyTuple_GET_SIZE(defaults.get()) : 0;
            const Py_ssize_t m = L.argcount - defcount;
            for (Py_ssize_t i = nargs; i < m; ++i)
                if (!slots[i]) missing_arguments(fn, true, nargs, m, slots);
            for (Py_ssize_t i = (n > m ? n - m : 0); i < defcount; ++i)
                if (!slots[m + i]) slots[m + i] = PyTuple_GET_ITEM(defaults.get(), i);
        }
        if (L.kwonlycount) {
            bool missing = false;
            // The dict is held while it is searched (a foreign key compares by
            // running code), each value for the call (the dict can change).
            const ref kwdefaults = ref::borrow(fn->kwdefaults);
            for (Py_ssize_t i = L.argcount; i < total; ++i) {
                if (slots[i]) continue;
                PyObject* d = kwdefaults ? PyDict_GetItemWithError(kwdefaults.get(), L.names[static_cast<std::size_t>(i)])
                                         : nullptr;
                if (d) {
                    slots[i] = held(d);
                    continue;
                }
                if (PyErr_Occurred()) raise();
                missing = true;
            }
            if (missing) missing_arguments(fn, false, L.argcount, total, slots);
        }
    } catch (const python_error&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
        return nullptr;
    }
    return invoke(fn, slots, static_cast<std::size_t>(L.nslots));
}

PyObject* function_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    auto* fn = reinterpret_cast<FunctionObject*>(callable);
    const Layout& L = *fn->layout;
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (!kwnames && nargs == L.argcount && L.nslots == L.argcount)
        return invoke(fn, args, static_cast<std::size_t>(nargs));
    return bind_and_invoke(fn, args, nargs, kwnames);
}

// ---- type slots --------------------------------------------------------------------------------

FunctionObject* as_fn(PyObject* o) { return reinterpret_cast<FunctionObject*>(o); }

int fn_traverse(PyObject* self, visitproc visit, void* arg) {
    FunctionObject* f = as_fn(self);
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(f->name);
    Py_VISIT(f->qualname);
    Py_VISIT(f->module);
    Py_VISIT(f->doc);
    Py_VISIT(f->annotations);
    Py_VISIT(f->defaults);
    Py_VISIT(f->kwdefaults);
    Py_VISIT(f->globals);
    Py_VISIT(f->builtins);
    Py_VISIT(f->closure);
    Py_VISIT(f->type_params);
    Py_VISIT(f->defining_class);
    Py_VISIT(f->dict);
    return 0;
}

int fn_clear(PyObject* self) {
    FunctionObject* f = as_fn(self);
    Py_CLEAR(f->name);
    Py_CLEAR(f->qualname);
    Py_CLEAR(f->module);
    Py_CLEAR(f->doc);
    Py_CLEAR(f->annotations);
    Py_CLEAR(f->defaults);
    Py_CLEAR(f->kwdefaults);
    Py_CLEAR(f->globals);
    Py_CLEAR(f->builtins);
    Py_CLEAR(f->closure);
    Py_CLEAR(f->type_params);
    Py_CLEAR(f->defining_class);
    Py_CLEAR(f->dict);
    return 0;
}

void fn_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    PyObject_GC_UnTrack(self);
    if (as_fn(self)->weakrefs) PyObject_ClearWeakRefs(self);
    fn_clear(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* fn_repr(PyObject* self) {
    PyObject* q = as_fn(self)->qualname;
    return PyUnicode_FromFormat("<function %U at %p>", q ? q : id<"?">(), self);
}

PyObject* fn_descr_get(PyObject* self, PyObject* obj, PyObject*) {
    if (obj == nullptr || obj == Py_None) return Py_NewRef(self);
    return PyMethod_New(self, obj);
}

PyObject* or_none(PyObject* o) { return Py_NewRef(o ? o : Py_None); }

PyObject* get_name(PyObject* self, void*) { return or_none(as_fn(self)->name); }
PyObject* get_qualname(PyObject* self, void*) { return or_none(as_fn(self)->qualname); }
PyObject* get_doc(PyObject* self, void*) { return or_none(as_fn(self)->doc); }
PyObject* get_code(PyObject* self, void*) { return Py_NewRef(as_fn(self)->layout->code); }
PyObject* get_globals(PyObject* self, void*) { return or_none(as_fn(self)->globals); }
PyObject* get_builtins(PyObject* self, void*) { return or_none(as_fn(self)->builtins); }
PyObject* get_closure(PyObject* self, void*) { return or_none(as_fn(self)->closure); }
PyObject* get_type_params(PyObject* self, void*) { return or_none(as_fn(self)->type_params); }

PyObject* get_annotations(PyObject* self, void*) {
    FunctionObject* f = as_fn(self);
    if (!f->annotations && !(f->annotations = PyDict_New())) return nullptr;
    return Py_NewRef(f->annotations);
}

int set_string(PyObject*& slot, PyObject* value, const char* what) {
    if (!value || !PyUnicode_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a string object", what);
        return -1;
    }
    Py_XSETREF(slot, Py_NewRef(value));
    return 0;
}

int set_name(PyObject* self, PyObject* v, void*) { return set_string(as_fn(self)->name, v, "__name__"); }
int set_qualname(PyObject* self, PyObject* v, void*) { return set_string(as_fn(self)->qualname, v, "__qualname__"); }

PyObject* get_module(PyObject* self, void*) { return or_none(as_fn(self)->module); }

int set_module(PyObject* self, PyObject* v, void*) {
    Py_XSETREF(as_fn(self)->module, Py_XNewRef(v));
    return 0;
}

int set_doc(PyObject* self, PyObject* v, void*) {
    Py_XSETREF(as_fn(self)->doc, Py_XNewRef(v));
    return 0;
}

int set_annotations(PyObject* self, PyObject* v, void*) {
    if (v == Py_None) v = nullptr;
    if (v && !PyDict_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__annotations__ must be set to a dict object");
        return -1;
    }
    Py_XSETREF(as_fn(self)->annotations, Py_XNewRef(v));
    return 0;
}

// `__defaults__` and `__kwdefaults__`: replaceable by a tuple or a dict, or
// removed (None or del), with the interpreter's audit events and errors.
PyObject* get_default_values(PyObject* self, PyObject* slot, const char* name) {
    if (PySys_Audit("object.__getattr__", "Os", self, name) < 0) return nullptr;
    return or_none(slot);
}

int set_default_values(PyObject* self, PyObject*& slot, PyObject* v, const char* name, bool dict) {
    if (v == Py_None) v = nullptr;
    if (v && !(dict ? PyDict_Check(v) : PyTuple_Check(v))) {
        PyErr_Format(PyExc_TypeError, "%s must be set to a %s object", name, dict ? "dict" : "tuple");
        return -1;
    }
    if ((v ? PySys_Audit("object.__setattr__", "OsO", self, name, v) : PySys_Audit("object.__delattr__", "Os", self, name)) < 0)
        return -1;
    Py_XSETREF(slot, Py_XNewRef(v));
    return 0;
}

PyObject* get_defaults(PyObject* self, void*) {
    return get_default_values(self, as_fn(self)->defaults, "__defaults__");
}
PyObject* get_kwdefaults(PyObject* self, void*) {
    return get_default_values(self, as_fn(self)->kwdefaults, "__kwdefaults__");
}
int set_defaults(PyObject* self, PyObject* v, void*) {
    return set_default_values(self, as_fn(self)->defaults, v, "__defaults__", false);
}
int set_kwdefaults(PyObject* self, PyObject* v, void*) {
    return set_default_values(self, as_fn(self)->kwdefaults, v, "__kwdefaults__", true);
}

// Pickled, copied and deep-copied by reference, as a Python function is: the
// qualified name tells pickle to save a global (found through `__module__`),
// and the copy functions to return the function itself.
PyObject* fn_reduce(PyObject* self, PyObject*) { return or_none(as_fn(self)->qualname); }

PyMethodDef fn_methods[] = {
    {"__reduce__", fn_reduce, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

int set_type_params(PyObject* self, PyObject* v, void*) {
    if (!v || !PyTuple_Check(v)) {
        PyErr_SetString(PyExc_TypeError, "__type_params__ must be set to a tuple");
        return -1;
    }
    Py_XSETREF(as_fn(self)->type_params, Py_NewRef(v));
    return 0;
}

PyGetSetDef fn_getset[] = {
    {"__name__", get_name, set_name, nullptr, nullptr},
    {"__qualname__", get_qualname, set_qualname, nullptr, nullptr},
    {"__module__", get_module, set_module, nullptr, nullptr},
    {"__doc__", get_doc, set_doc, nullptr, nullptr},
    {"__annotations__", get_annotations, set_annotations, nullptr, nullptr},
    {"__defaults__", get_defaults, set_defaults, nullptr, nullptr},
    {"__kwdefaults__", get_kwdefaults, set_kwdefaults, nullptr, nullptr},
    {"__code__", get_code, nullptr, nullptr, nullptr},
    {"__globals__", get_globals, nullptr, nullptr, nullptr},
    {"__builtins__", get_builtins, nullptr, nullptr, nullptr},
    {"__closure__", get_closure, nullptr, nullptr, nullptr},
    {"__type_params__", get_type_params, set_type_params, nullptr, nullptr},
    {"__dict__", PyObject_GenericGetDict, PyObject_GenericSetDict, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

PyMemberDef fn_members[] = {
    {"__vectorcalloffset__", Py_T_PYSSIZET, offsetof(FunctionObject, vectorcall), Py_READONLY, nullptr},
    {"__dictoffset__", Py_T_PYSSIZET, offsetof(FunctionObject, dict), Py_READONLY, nullptr},
    {"__weaklistoffset__", Py_T_PYSSIZET, offsetof(FunctionObject, weakrefs), Py_READONLY, nullptr},
    {nullptr, 0, 0, 0, nullptr},
};

PyType_Slot fn_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(fn_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(fn_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(fn_clear)},
    {Py_tp_repr, reinterpret_cast<void*>(fn_repr)},
    {Py_tp_call, reinterpret_cast<void*>(PyVectorcall_Call)},
    {Py_tp_descr_get, reinterpret_cast<void*>(fn_descr_get)},
    {Py_tp_getset, fn_getset},
    {Py_tp_methods, fn_methods},
    {Py_tp_members, fn_members},
    {0, nullptr},
};

PyType_Spec fn_spec = {
    "ostrel.function",
    sizeof(FunctionObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_HAVE_VECTORCALL | Py_TPFLAGS_METHOD_DESCRIPTOR |
        Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    fn_slots,
};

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

PyTypeObject* function_type() {
    // Made once per process and kept for its life.
    static PyTypeObject* type = nullptr;
    if (!type) type = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&fn_spec)).release());
    return type;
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

ref make_function(const Def& def, const FunctionPlace& place) {
    const Layout& L = layout_of(def, place.qualname);
    if (place.captured.size() != def.captured_names().size())
        raise(PyExc_SystemError, "captured values do not match the declaration");
    ref builtins = builtins_of(place.globals);

    // Defaults, in parameter order.
    ref defaults, kwdefaults;
    const std::span<const Default> positional(L.defaults.data() + L.first_default,
                                              static_cast<std::size_t>(L.argcount - L.first_default));
    if (!positional.empty()) {
        bool constant_only = true;
        for (const Default& d : positional) constant_only = constant_only && d.constant();
        if (constant_only) {
            defaults = shared_constant_tuple(positional);
        } else {
            // Evaluated first (they can run app code), then put in a tuple that is never seen half made.
            std::vector<ref> values;
            for (const Default& d : positional) values.push_back(evaluate(d, place, builtins.get()));
            defaults = check(PyTuple_New(static_cast<Py_ssize_t>(values.size())));
            for (std::size_t i = 0; i < values.size(); ++i)
                PyTuple_SET_ITEM(defaults.get(), static_cast<Py_ssize_t>(i), values[i].release());
        }
    }
    for (Py_ssize_t i = L.argcount; i < L.argcount + L.kwonlycount; ++i) {
        const Default& d = L.defaults[static_cast<std::size_t>(i)];
        if (d.required()) continue;
        if (!kwdefaults) kwdefaults = check(PyDict_New());
        check(PyDict_SetItem(kwdefaults.get(), L.names[static_cast<std::size_t>(i)],
                             evaluate(d, place, builtins.get()).get()));
    }
    ref closure;
    if (!place.captured.empty()) {
        closure = check(PyTuple_New(static_cast<Py_ssize_t>(place.captured.size())));
        for (std::size_t i = 0; i < place.captured.size(); ++i)
            PyTuple_SET_ITEM(closure.get(), static_cast<Py_ssize_t>(i), check(PyCell_New(place.captured[i])).release());
    }
    ref annotations = make_annotations(def, L);
    ref doc = def.doc() ? new_str(*def.doc()) : ref::borrow(Py_None);
    ref type_params = check(PyTuple_New(0));

    auto* f = PyObject_GC_New(FunctionObject, function_type());
    if (!f) raise();
    f->vectorcall = function_vectorcall;
    f->def = &def;
    f->layout = &L;
    f->name = Py_NewRef(intern(def.name()));
    f->qualname = Py_NewRef(place.qualname);
    f->module = Py_NewRef(place.module_name);
    f->doc = doc.release();
    f->annotations = annotations.release();
    f->defaults = defaults.release();
    f->kwdefaults = kwdefaults.release();
    f->globals = Py_NewRef(place.globals);
    f->builtins = builtins.release();
    f->closure = closure.release();
    f->type_params = type_params.release();
    f->defining_class = nullptr;
    f->dict = nullptr;
    f->weakrefs = nullptr;
    PyObject_GC_Track(f);
    return ref::steal(reinterpret_cast<PyObject*>(f));
}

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
        Slots slots(static_cast<std::size_t>(1 + nargs + nkw));
        slots[0] = self;
        for (Py_ssize_t i = 0; i < nargs; ++i) slots[static_cast<std::size_t>(1 + i)] = PyTuple_GET_ITEM(args, i);
        ref kwnames;  // holds the names
        Held values;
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
// its own `__init__` (one of these function objects): the instance is made
// and initialised straight from the caller's arguments. Any other arrangement
// (a replaced `__new__` or `__init__`, a subclass) goes the interpreter's way.
PyObject* class_vectorcall(PyObject* callable, PyObject* const* args, std::size_t nargsf, PyObject* kwnames) {
    auto* type = reinterpret_cast<PyTypeObject*>(callable);
    const Py_ssize_t nargs = PyVectorcall_NARGS(nargsf);
    if (type->tp_init != direct_init || type->tp_new != PyBaseObject_Type.tp_new ||
        Py_TYPE(type)->tp_call != PyType_Type.tp_call) {
        return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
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
        Slots slots(static_cast<std::size_t>(1 + nargs + nkw));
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
    if (init && is_function(init)) {
        type->tp_init = direct_init;
        type->tp_vectorcall = class_vectorcall;
    }
}

void set_defining_class(PyObject* function, PyObject* cls) {
    FunctionObject* f = as_fn(function);
    Py_XSETREF(f->defining_class, Py_NewRef(cls));
}

ref Call::captured(std::size_t i) const {
    PyObject* cell = PyTuple_GET_ITEM(fn_->closure, static_cast<Py_ssize_t>(i));
    ref value = ref::borrow(PyCell_GET(cell));
    if (!value)
        raise_format(PyExc_NameError,
                     "cannot access free variable '%s' where it is not associated with a value in enclosing scope",
                     fn_->def->captured_names()[i]);
    return value;
}

std::size_t Call::captured_count() const noexcept { return fn_->def->captured_names().size(); }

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

ref Call::global(PyObject* name) const { return lookup_global(fn_->globals, fn_->builtins, name); }

ref Call::super(PyObject* name) const {
    if (!fn_->defining_class) raise(PyExc_RuntimeError, "super(): __class__ cell not found");
    if (size_ == 0) raise(PyExc_RuntimeError, "super(): no arguments");
    ref proxy = call(reinterpret_cast<PyObject*>(&PySuper_Type), fn_->defining_class, slots_[0]);
    return getattr(proxy.get(), name);
}

ref Call::call_super(PyObject* name, std::initializer_list<PyObject*> args, PyObject* kwnames) const {
    PyObject* cls = fn_->defining_class;
    PyObject* self = size_ ? slots_[0] : nullptr;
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
                Slots slots(args.size() + 2);  // one spare slot in front, for the callee's use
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
