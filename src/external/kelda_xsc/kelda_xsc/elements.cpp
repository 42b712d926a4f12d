// Reading result elements, and the lazy iterators of the result readers.

#include "readers.hpp"

#include <cstdint>
#include <vector>

namespace ostrel::kelda_xsc {

namespace xml {

namespace {

// `a == b`, directly for two exact texts.
bool same(PyObject* a, PyObject* b) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return PyUnicode_Compare(a, b) == 0;
    return rt::equal(a, b);
}

// ---- elements of the standard library's accelerator, read in place -------------------------------
//
// Result files are large and every accessor searches each extreme afresh, so
// the searches read the accelerator's elements in place: their tag, text and
// child array, without making objects or running any Python code (no borrowed
// pointer can go stale while a search runs). The layout is confirmed once on a
// parsed probe document; where it does not hold, or a search meets anything
// else (another element type, a tag that is not an exact text, text still in
// pieces, mixed content), the search is done again through the elements'
// Python interface, which gives the same answers.
namespace in_place {

struct Extra {
    PyObject* attrib;
    Py_ssize_t length;
    Py_ssize_t allocated;
    PyObject** children;
};

struct Element {
    PyObject_HEAD
    PyObject* tag;
    PyObject* text;  // low bit set: a list of pieces not yet joined
    PyObject* tail;
    Extra* extra;
    PyObject* weakreflist;
};

Element* as(PyObject* e) { return reinterpret_cast<Element*>(e); }
Py_ssize_t size(PyObject* e) { return as(e)->extra ? as(e)->extra->length : 0; }
PyObject* at(PyObject* e, Py_ssize_t i) { return as(e)->extra->children[i]; }

// Whether the layout above is that of this interpreter's elements.
PyTypeObject* confirmed_type() {
    ref et = rt::check(PyImport_ImportModule("xml.etree.ElementTree"));
    ref fromstring = get<"fromstring">(et.get());
    ref probe_text = rt::new_str("<a>x<b>y</b>z<c/></a>");
    ref probe = rt::call(fromstring.get(), probe_text.get());
    PyTypeObject* type = Py_TYPE(probe.get());
    if (type->tp_basicsize != static_cast<Py_ssize_t>(sizeof(Element)) || PyType_IS_GC(type) == 0) return nullptr;
    ref tag = get<"tag">(probe.get());
    ref text = get<"text">(probe.get());
    if (as(probe.get())->tag != tag.get() || as(probe.get())->text != text.get()) return nullptr;
    if (PyObject_Size(probe.get()) != 2 || size(probe.get()) != 2) return nullptr;
    for (Py_ssize_t i = 0; i < 2; ++i) {
        ref item = rt::check(PySequence_GetItem(probe.get(), i));
        if (at(probe.get(), i) != item.get() || Py_TYPE(item.get()) != type) return nullptr;
    }
    ref b = rt::check(PySequence_GetItem(probe.get(), 0));
    ref b_text = get<"text">(b.get());
    ref b_tail = get<"tail">(b.get());
    if (as(b.get())->text != b_text.get() || as(b.get())->tail != b_tail.get()) return nullptr;
    if (as(at(probe.get(), 1))->text != Py_None || size(b.get()) != 0) return nullptr;
    return type;
}

PyTypeObject* element_type() {
    static bool checked = false;
    static PyTypeObject* type = nullptr;
    if (!checked) {
        PyTypeObject* found = confirmed_type();
        type = found ? reinterpret_cast<PyTypeObject*>(Py_NewRef(found)) : nullptr;  // kept for the process
        checked = true;
    }
    return type;
}

// A search that met something it does not read in place.
struct Elsewhere {};

PyObject* element(PyObject* e, PyTypeObject* type) {
    if (Py_TYPE(e) != type) throw Elsewhere{};
    return e;
}

// `e.tag == tag` for an exact text `tag`.
bool tag_is(PyObject* e, PyObject* tag) {
    PyObject* own = as(e)->tag;
    if (own == tag) return true;
    if (!PyUnicode_CheckExact(own)) throw Elsewhere{};
    return PyUnicode_GET_LENGTH(own) == PyUnicode_GET_LENGTH(tag) && PyUnicode_Compare(own, tag) == 0;
}

// `"".join(e.itertext()) == value` for an element without children.
bool whole_text_is(PyObject* e, PyObject* value) {
    if (size(e) != 0) throw Elsewhere{};
    PyObject* text = as(e)->text;
    if (reinterpret_cast<std::uintptr_t>(text) & 1) throw Elsewhere{};  // pieces not yet joined
    if (text == Py_None) return PyUnicode_GET_LENGTH(value) == 0;
    if (!PyUnicode_CheckExact(text)) throw Elsewhere{};
    return PyUnicode_GET_LENGTH(text) == PyUnicode_GET_LENGTH(value) && PyUnicode_Compare(text, value) == 0;
}

PyObject* child(PyObject* e, PyObject* tag, PyTypeObject* type) {
    for (Py_ssize_t i = 0; i < size(e); ++i) {
        PyObject* c = element(at(e, i), type);
        if (tag_is(c, tag)) return c;
    }
    return nullptr;
}

bool marked(PyObject* e, PyObject* key, PyObject* value, PyTypeObject* type) {
    for (Py_ssize_t i = 0; i < size(e); ++i) {
        PyObject* c = element(at(e, i), type);
        if (tag_is(c, key) && whole_text_is(c, value)) return true;
    }
    return false;
}

// `f(d)` for each element below `e`, parents before children, until it gives an element.
template <class F>
PyObject* first_below(PyObject* e, PyTypeObject* type, F&& f) {
    std::vector<std::pair<PyObject*, Py_ssize_t>> open{{e, 0}};
    while (!open.empty()) {
        auto& [node, next] = open.back();
        if (next >= size(node)) {
            open.pop_back();
            continue;
        }
        PyObject* d = element(at(node, next++), type);
        if (PyObject* found = f(d)) return found;
        open.emplace_back(d, 0);
    }
    return nullptr;
}

}  // namespace in_place

// Runs `fast` on elements read in place when it can, else `slow`.
template <class Fast, class Slow>
auto either(PyObject* e, Fast&& fast, Slow&& slow) -> decltype(slow()) {
    PyTypeObject* type = in_place::element_type();
    if (type && Py_TYPE(e) == type) {
        try {
            return fast(type);
        } catch (const in_place::Elsewhere&) {
        }
    }
    return slow();
}

// `"".join(e.itertext())`: an element without children gives its own text.
ref whole_text(PyObject* e) {
    if (!has_children(e)) {
        ref text = get<"text">(e);
        if (text.get() == Py_None) return rt::new_str("");
        if (PyUnicode_CheckExact(text.get())) return text;
    }
    ref parts = call_method<"itertext">(e, {});
    ref empty = rt::new_str("");
    return rt::check(PyUnicode_Join(empty.get(), parts.get()));
}

// `f(element)` for each element below `e` in document order (depth first, a
// parent before its children), until it returns true. The walk keeps its own
// stack: deep trees do not deepen the C stack.
template <class F>
bool any_descendant(PyObject* e, F&& f) {
    std::vector<ref> open;
    open.push_back(rt::check(PyObject_GetIter(e)));
    while (!open.empty()) {
        ref item = ref::steal(PyIter_Next(open.back().get()));
        if (!item) {
            if (PyErr_Occurred()) rt::raise();
            open.pop_back();
            continue;
        }
        if (f(item.get())) return true;
        open.push_back(rt::check(PyObject_GetIter(item.get())));
    }
    return false;
}

// The text of a found element as `findtext` gives it: the empty text for None.
ref found_text(PyObject* e) {
    ref text = get<"text">(e);
    if (text.get() == Py_None) return rt::new_str("");
    return text;
}

bool generic_tag_is(PyObject* e, PyObject* tag) {
    ref own = get<"tag">(e);
    return same(own.get(), tag);
}

// The first element that `walk(e, visit)` visits whose tag is `tag`, or null.
template <class Walk>
ref first_tagged(PyObject* e, PyObject* tag, Walk&& walk) {
    ref found;
    walk(e, [&](PyObject* c) {
        if (!generic_tag_is(c, tag)) return false;
        found = ref::borrow(c);
        return true;
    });
    return found;
}

bool generic_marked(PyObject* e, PyObject* tag, PyObject* value) {
    return any_child(e, [&](PyObject* c) {
        if (!generic_tag_is(c, tag)) return false;
        ref text = whole_text(c);
        return same(text.get(), value);
    });
}

}  // namespace

bool tag_is(PyObject* e, PyObject* tag) {
    return either(e, [&](PyTypeObject*) { return in_place::tag_is(e, tag); }, [&] { return generic_tag_is(e, tag); });
}

ref child(PyObject* e, PyObject* tag) {
    return either(
        e, [&](PyTypeObject* type) { return ref::borrow(in_place::child(e, tag, type)); },
        [&] { return first_tagged(e, tag, [](PyObject* node, auto&& visit) { return any_child(node, visit); }); });
}

ref child_text(PyObject* e, PyObject* tag) {
    ref c = child(e, tag);
    return get<"text">(c ? c.get() : Py_None);
}

ref child_float(PyObject* e, PyObject* tag) {
    ref text = child_text(e, tag);
    return rt::check(PyNumber_Float(text.get()));
}

bool has_children(PyObject* e) {
    PyTypeObject* type = in_place::element_type();
    if (type && Py_TYPE(e) == type) return in_place::size(e) > 0;
    const Py_ssize_t n = PyObject_Size(e);
    if (n < 0) rt::raise();
    return n > 0;
}

ref marked_children(PyObject* e, PyObject* tag, PyObject* key, PyObject* value, bool first_only) {
    return either(
        e,
        [&](PyTypeObject* type) {
            std::vector<PyObject*> found;
            for (Py_ssize_t i = 0; i < in_place::size(e) && !(first_only && found.size()); ++i) {
                PyObject* c = in_place::element(in_place::at(e, i), type);
                if (in_place::tag_is(c, tag) && in_place::marked(c, key, value, type)) found.push_back(c);
            }
            ref list = rt::check(PyList_New(static_cast<Py_ssize_t>(found.size())));
            for (std::size_t i = 0; i < found.size(); ++i)
                PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), Py_NewRef(found[i]));
            return list;
        },
        [&] {
            ref list = rt::check(PyList_New(0));
            any_child(e, [&](PyObject* c) {
                if (generic_tag_is(c, tag) && generic_marked(c, key, value)) rt::check(PyList_Append(list.get(), c));
                return first_only && PyList_GET_SIZE(list.get()) > 0;
            });
            return list;
        });
}

ref marked_child(PyObject* e, PyObject* tag, PyObject* key, PyObject* value) {
    ref found = marked_children(e, tag, key, value, true);
    return PyList_GET_SIZE(found.get()) ? ref::borrow(PyList_GET_ITEM(found.get(), 0)) : ref();
}

ref descendant_text(PyObject* e, PyObject* tag) {
    ref found = either(
        e,
        [&](PyTypeObject* type) {
            return ref::borrow(in_place::first_below(
                e, type, [&](PyObject* d) { return in_place::tag_is(d, tag) ? d : nullptr; }));
        },
        [&] {
            return first_tagged(e, tag, [](PyObject* node, auto&& visit) { return any_descendant(node, visit); });
        });
    return found ? found_text(found.get()) : ref();
}

ref findtext(PyObject* e, PyObject* tag) {
    ref c = child(e, tag);
    return c ? found_text(c.get()) : ref();
}

ref check_block(PyObject* extreme, PyObject* check, bool block) {
    PyObject* results_tag = id<"CheckResults">();
    PyObject* block_tag = id<"ConcreteCheckResultBase">();
    return either(
        extreme,
        [&](PyTypeObject* type) {
            return ref::borrow(in_place::first_below(extreme, type, [&](PyObject* d) -> PyObject* {
                if (!in_place::marked(d, id<"ResultType">(), check, type)) return nullptr;
                for (Py_ssize_t i = 0; i < in_place::size(d); ++i) {
                    PyObject* results = in_place::element(in_place::at(d, i), type);
                    if (!in_place::tag_is(results, results_tag)) continue;
                    if (!block) return results;
                    if (PyObject* found = in_place::child(results, block_tag, type)) return found;
                }
                return nullptr;
            }));
        },
        [&] {
            ref found;
            any_descendant(extreme, [&](PyObject* d) {
                if (!generic_marked(d, id<"ResultType">(), check)) return false;
                return any_child(d, [&](PyObject* results) {
                    if (!generic_tag_is(results, results_tag)) return false;
                    if (!block) {
                        found = ref::borrow(results);
                        return true;
                    }
                    found = child(results, block_tag);
                    return static_cast<bool>(found);
                });
            });
            return found;
        });
}

}  // namespace xml

namespace {

struct GeneratorObject {
    PyObject_HEAD
    Steps* steps;  // null once finished
    bool running;  // inside a step: neither stepped nor closed again until it returns
};

GeneratorObject* as_generator(PyObject* o) { return reinterpret_cast<GeneratorObject*>(o); }

void finish(GeneratorObject* g) noexcept {
    if (Steps* steps = std::exchange(g->steps, nullptr)) {
        steps->release();
        delete steps;
    }
}

PyObject* generator_next(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    if (!g->steps) return nullptr;
    if (g->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    return rt::entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        ref item;
        try {
            g->running = true;
            item = g->steps->next();
            g->running = false;
        } catch (...) {
            if (!rt::thread_attached()) throw;  // the interpreter ends this thread (at exit): nothing may be touched
            g->running = false;
            finish(g);  // a generator that raised is finished
            throw;
        }
        if (!item) {
            const bool failed = PyErr_Occurred() != nullptr;
            finish(g);
            if (failed) rt::raise();
        }
        return item.release();
    });
}

int generator_traverse(PyObject* self, visitproc visit, void* arg) {
    Py_VISIT(Py_TYPE(self));
    GeneratorObject* g = as_generator(self);
    return g->steps ? g->steps->traverse(visit, arg) : 0;
}

int generator_clear(PyObject* self) {
    PyObject* pending = PyErr_GetRaisedException();
    finish(as_generator(self));
    PyErr_SetRaisedException(pending);
    return 0;
}

void generator_dealloc(PyObject* self) {
    PyObject_GC_UnTrack(self);
    generator_clear(self);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyObject* generator_close(PyObject* self, PyObject*) {
    if (as_generator(self)->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    generator_clear(self);
    Py_RETURN_NONE;
}

PyMethodDef generator_methods[] = {
    {"close", generator_close, METH_NOARGS, "Stops the generator where it stands."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot generator_slots[] = {
    {Py_tp_methods, generator_methods},
    {Py_tp_dealloc, reinterpret_cast<void*>(generator_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(generator_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(generator_clear)},
    {Py_tp_iter, reinterpret_cast<void*>(PyObject_SelfIter)},
    {Py_tp_iternext, reinterpret_cast<void*>(generator_next)},
    {0, nullptr},
};

PyType_Spec generator_spec = {
    "ostrel.external.kelda_xsc.kelda_xsc.generator",
    sizeof(GeneratorObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    generator_slots,
};

PyTypeObject* generator_type() {
    // Made once per process and kept for its life.
    static PyTypeObject* type = nullptr;
    if (!type) type = reinterpret_cast<PyTypeObject*>(rt::check(PyType_FromSpec(&generator_spec)).release());
    return type;
}

PyTypeObject* generator_type_or_null() noexcept {
    PyObject* pending = PyErr_GetRaisedException();
    PyTypeObject* type = nullptr;
    try {
        type = generator_type();
    } catch (const rt::python_error&) {
        PyErr_Clear();
    }
    PyErr_SetRaisedException(pending);
    return type;
}

}  // namespace

ref make_generator(std::unique_ptr<Steps> steps) {
    PyTypeObject* type = generator_type();
    GeneratorObject* g = PyObject_GC_New(GeneratorObject, type);
    if (!g) rt::raise();
    g->steps = steps.release();
    g->running = false;
    PyObject_GC_Track(g);
    return ref::steal(reinterpret_cast<PyObject*>(g));
}

void close_generator(PyObject* generator) noexcept {
    static PyTypeObject* type = nullptr;
    if (!type) type = generator_type_or_null();
    if (type && Py_IS_TYPE(generator, type) && !as_generator(generator)->running) generator_clear(generator);
}

}  // namespace ostrel::kelda_xsc
