/*
 * Carries out class statements, enumerations and module-level defs at run time. A class statement
 * looks up its bases by name, picks the metaclass from them, fills a namespace from `__prepare__`
 * (or a new dict) in declaration order, and calls the metaclass. Nested classes and enumerations
 * recurse with a dotted qualified name. When any method needs its class, a ClassCell is handed to
 * those methods and put last in the namespace, and the cell is checked once the metaclass has
 * returned a class.
 */
#include "klass.hpp"

#include "function.hpp"
#include "names.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::rt {

namespace {

// The most derived metaclass of the bases, as the interpreter computes it.
// Held: the class statement runs code (`__prepare__`, the namespace's
// `__setitem__`) that could reassign a base's `__class__`.
ref metaclass_of(PyObject* bases) {
    PyTypeObject* winner = &PyType_Type;
    const Py_ssize_t n = PyTuple_GET_SIZE(bases);
    // The first base's type seeds the search, so the first pass of the loop only compares it with
    // itself; with no bases the result is `type`. Example: bases (A, B) with metaclasses M and N,
    // where N derives from M: N wins; if neither derives from the other, TypeError.
    if (n) winner = Py_TYPE(PyTuple_GET_ITEM(bases, 0));
    for (Py_ssize_t i = 0; i < n; ++i) {
        PyTypeObject* candidate = Py_TYPE(PyTuple_GET_ITEM(bases, i));
        if (PyType_IsSubtype(winner, candidate)) continue;
        if (PyType_IsSubtype(candidate, winner)) {
            winner = candidate;
            continue;
        }
        raise(PyExc_TypeError,
              "metaclass conflict: the metaclass of a derived class must be a (non-strict) subclass of the "
              "metaclasses of all its bases");
    }
    // `winner` is a borrowed type pointer, so a new reference is taken before the interpreter can
    // run more code.
    return ref::borrow(reinterpret_cast<PyObject*>(winner));
}

// The class namespace: the metaclass's `__prepare__`, or a new dict.
ref prepare(PyObject* meta, PyObject* name, PyObject* bases) {
    ref hook = getattr_optional(meta, id<"__prepare__">());
    // With no `__prepare__` found on the metaclass, the namespace is a plain dict.
    if (!hook) return check(PyDict_New());
    ref ns = call(hook.get(), name, bases);
    if (!PyMapping_Check(ns.get())) {
        // A metaclass that is not a type has no `tp_name` to show, so a fixed placeholder stands
        // in for it.
        const char* meta_name = PyType_Check(meta) ? reinterpret_cast<PyTypeObject*>(meta)->tp_name : "<metaclass>";
        raise_format(PyExc_TypeError, "%.200s.__prepare__() must return a mapping, not %.200s", meta_name,
                     Py_TYPE(ns.get())->tp_name);
    }
    return ns;
}

void store(PyObject* ns, PyObject* key, PyObject* value) { check(PyObject_SetItem(ns, key, value)); }

ref dotted(PyObject* qualname, const char* name) {
    return check(PyUnicode_FromFormat("%U.%s", qualname, name));
}

// The class cell of a statement whose methods use `super()`: handed to the
// metaclass as `__classcell__` (the last entry of the namespace, as the class
// body sets it), filled by `type.__new__` with the new class before
// `__set_name__` and `__init_subclass__` run, and read by the methods until the
// statement ends, however it ends.
class ClassCell {
public:
    // The cell starts empty; only the metaclass's `type.__new__` fills it.
    ClassCell() : cell_(check(PyCell_New(nullptr))) {}
    ClassCell(const ClassCell&) = delete;
    ClassCell& operator=(const ClassCell&) = delete;
    ~ClassCell() {
        // The methods handed the cell are settled on every exit, the exceptional ones included.
        // This is skipped on a thread without a thread state, where touching objects would race
        // finalisation.
        if (thread_attached())
            for (const ref& handed : methods_) settle_defining_class(handed.get());
    }

    void hand_to(PyObject* fn) { methods_.push_back(hand_class_cell(fn, cell_.get())); }
    void put_in(PyObject* ns) const { store(ns, id<"__classcell__">(), cell_.get()); }

    // What the interpreter's class statement checks once the metaclass has
    // returned a class: that the cell holds it.
    void check_filled(PyObject* cls, PyObject* name) const {
        PyObject* filled = PyCell_GET(cell_.get());
        // A non-type result, or a cell holding that very class, passes. An empty cell means
        // `__classcell__` was not passed on (RuntimeError); a cell holding some other class gives
        // a TypeError.
        if (!PyType_Check(cls) || filled == cls) return;
        if (!filled)
            raise_format(PyExc_RuntimeError,
                         "__class__ not set defining %.200R as %.200R. Was __classcell__ propagated to type.__new__?",
                         name, cls);
        raise_format(PyExc_TypeError, "__class__ set to %.200R defining %.200R as %.200R", filled, name, cls);
    }

private:
    ref cell_;
    std::vector<ref> methods_;
};

bool uses_super(const Class& decl) {
    // Only the statement's own defs count; a nested class gets its own cell from its own
    // make_class call.
    return std::any_of(decl.body.begin(), decl.body.end(), [](const Member& member) {
        const auto* def = std::get_if<Def>(&member);
        return def && def->needs_class();
    });
}

ref new_namespace(const Scope& scope, PyObject* meta, PyObject* name, PyObject* bases, PyObject* qualname,
                  const std::optional<std::string>& doc) {
    ref ns = prepare(meta, name, bases);
    store(ns.get(), id<"__module__">(), scope.module_name.get());
    store(ns.get(), id<"__qualname__">(), qualname);
    if (doc) store(ns.get(), id<"__doc__">(), new_str(*doc).get());
    return ns;
}

}  // namespace

ref make_enumeration(const Enumeration& e, const Scope& scope, PyObject* qualname) {
    PyObject* name = intern(e.name);
    ref base = lookup(scope, id<"Enum">());
    ref bases = tuple(base);
    ref meta = metaclass_of(bases.get());
    ref ns = new_namespace(scope, meta.get(), name, bases.get(), qualname, e.doc);
    ref annotations = check(PyDict_New());
    // The default annotation is the qualified name in quotes, e.g. qualname "Outer.Color" gives
    // "'Outer.Color'".
    ref quoted = check(PyUnicode_FromFormat("'%U'", qualname));
    for (const EnumMember& m : e.members) {
        ref text = m.annotation ? new_str(m.annotation) : quoted;
        check(PyDict_SetItem(annotations.get(), intern(m.name), text.get()));
    }
    store(ns.get(), id<"__annotations__">(), annotations.get());
    // Annotations are stored before any member. Each member's value is its text as a string when
    // it has one, otherwise its integer value.
    for (const EnumMember& m : e.members)
        store(ns.get(), intern(m.name), (m.text ? new_str(m.text) : new_int(m.value)).get());
    return call(meta.get(), name, bases.get(), ns.get());
}

namespace {

// A base named by a plain or dotted name, looked up now.
ref base_named(const Scope& scope, std::string_view dotted) {
    auto dot = dotted.find('.');
    // Example "a.b.C": "a" is looked up in the scope, then "b" is read from it, then "C" is read
    // from that; a name with no dot is only looked up.
    ref value = lookup(scope, intern(std::string(dotted.substr(0, dot)).c_str()));
    while (dot != std::string_view::npos) {
        dotted.remove_prefix(dot + 1);
        dot = dotted.find('.');
        value = getattr(value.get(), intern(std::string(dotted.substr(0, dot)).c_str()));
    }
    return value;
}

// The bases of a class statement, in order, each looked up as it comes.
ref bases_of(const Class& decl, const Scope& scope) {
    // No base gives an empty tuple, so metaclass_of later yields `type`.
    if (!decl.base) return check(PyTuple_New(0));
    ref bases = check(PyTuple_New(static_cast<Py_ssize_t>(1 + decl.more_bases.size())));
    // PyTuple_SET_ITEM takes over the reference, so it is released from the ref. Bases are looked
    // up left to right, and the first failing lookup throws.
    PyTuple_SET_ITEM(bases.get(), 0, base_named(scope, decl.base).release());
    for (std::size_t i = 0; i < decl.more_bases.size(); ++i)
        PyTuple_SET_ITEM(bases.get(), static_cast<Py_ssize_t>(i + 1), base_named(scope, decl.more_bases[i]).release());
    return bases;
}

// Runs the decorators of a def, innermost first.
ref decorate(const Def& def, ref fn, const Scope& scope, const ref& abstract) {
    // Applied from the inside out: abstractmethod first, staticmethod outermost, matching a
    // decorator list read bottom to top.
    if (def.is_abstract()) fn = call(abstract.get(), fn.get());
    if (def.is_property()) fn = call(scope.property.get(), fn.get());
    // Called as the decorators are, so that they take the function's name and documentation.
    if (def.is_classmethod()) fn = call(reinterpret_cast<PyObject*>(&PyClassMethod_Type), fn.get());
    if (def.is_staticmethod()) fn = call(reinterpret_cast<PyObject*>(&PyStaticMethod_Type), fn.get());
    return fn;
}

}  // namespace

Scope scope_of(const Call& call) {
    PyObject* globals = call.globals();
    ref builtins = builtins_of(globals);
    ref module_name = lookup_global(globals, nullptr, id<"__name__">());
    ref property = lookup_global(builtins.get(), nullptr, id<"property">());
    return Scope{ref::borrow(globals), std::move(builtins), std::move(module_name), std::move(property)};
}

ref lookup(const Scope& scope, PyObject* name) { return lookup_global(scope.globals.get(), scope.builtins.get(), name); }

ref make_class(const Class& decl, const Scope& scope, PyObject* qualname, std::span<PyObject* const> captured) {
    PyObject* name = intern(decl.name);
    if (!qualname) qualname = name;
    ref bases = bases_of(decl, scope);
    ref meta = metaclass_of(bases.get());
    ref ns = new_namespace(scope, meta.get(), name, bases.get(), qualname, decl.doc);
    std::optional<ClassCell> cell;
    if (uses_super(decl)) cell.emplace();

    for (const Member& member : decl.body) {
        if (const auto* e = std::get_if<Enumeration>(&member)) {
            // Nested enumerations and classes are made right away with the qualname "Outer.Inner".
            // A nested class is given no captured variables.
            ref enumeration = make_enumeration(*e, scope, dotted(qualname, e->name).get());
            store(ns.get(), intern(e->name), enumeration.get());
        } else if (const auto* nested = std::get_if<Nested>(&member)) {
            ref inner = make_class(*nested->decl, scope, dotted(qualname, nested->decl->name).get());
            store(ns.get(), intern(nested->decl->name), inner.get());
        } else if (const auto* a = std::get_if<Attribute>(&member)) {
            store(ns.get(), intern(a->name), constant_of(a->value).get());
        } else if (const auto* c = std::get_if<ComputedAttribute>(&member)) {
            store(ns.get(), intern(c->name), c->make().get());
        } else {
            const Def& def = std::get<Def>(member);
            ref abstract = def.is_abstract() ? lookup(scope, id<"abstractmethod">()) : ref();
            ref method_qualname = dotted(qualname, def.name());
            ref fn = make_function(def, {.globals = scope.globals.get(),
                                         .module_name = scope.module_name.get(),
                                         .qualname = method_qualname.get(),
                                         .scope = ns.get(),
                                         .captured = def.captured_names().empty() ? std::span<PyObject* const>{}
                                                                                  : captured});
            // The cell goes to the undecorated function, before decorate wraps it.
            if (def.needs_class()) cell->hand_to(fn.get());
            store(ns.get(), intern(def.name()), decorate(def, std::move(fn), scope, abstract).get());
        }
    }
    // `__classcell__` is stored after every member, so it is the namespace's last entry.
    if (cell) cell->put_in(ns.get());
    ref cls = call(meta.get(), name, bases.get(), ns.get());
    // The check runs only after the metaclass returns. If the call throws, the cell's destructor
    // still settles the methods.
    if (cell) cell->check_filled(cls.get(), name);
    install_direct_init(cls.get());
    return cls;
}

ref make_def(const Def& def, const Scope& scope) {
    ref abstract = def.is_abstract() ? lookup(scope, id<"abstractmethod">()) : ref();
    // An explicit qualname takes precedence; otherwise the def's plain name is its `__qualname__`.
    PyObject* qualname = intern(def.explicit_qualname() ? def.explicit_qualname() : def.name());
    ref fn = make_function(def, {.globals = scope.globals.get(), .module_name = scope.module_name.get(), .qualname = qualname});
    return decorate(def, std::move(fn), scope, abstract);
}

}  // namespace ostrel::rt
