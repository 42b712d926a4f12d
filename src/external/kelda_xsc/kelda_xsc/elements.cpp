// Reading result elements, and the lazy iterators of the result readers.

#include "readers.hpp"

#include <vector>

namespace ostrel::kelda_xsc {

namespace xml {

namespace {

// `a == b`, directly for two exact texts.
bool same(PyObject* a, PyObject* b) {
    if (PyUnicode_CheckExact(a) && PyUnicode_CheckExact(b)) return PyUnicode_Compare(a, b) == 0;
    return rt::equal(a, b);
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

}  // namespace

bool tag_is(PyObject* e, PyObject* tag) {
    ref own = get<"tag">(e);
    return same(own.get(), tag);
}

ref child(PyObject* e, PyObject* tag) {
    ref found;
    any_child(e, [&](PyObject* c) {
        if (!tag_is(c, tag)) return false;
        found = ref::borrow(c);
        return true;
    });
    return found;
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
    const Py_ssize_t n = PyObject_Size(e);
    if (n < 0) rt::raise();
    return n > 0;
}

bool marked(PyObject* e, PyObject* tag, PyObject* value) {
    return any_child(e, [&](PyObject* c) {
        if (!tag_is(c, tag)) return false;
        ref text = whole_text(c);
        return same(text.get(), value);
    });
}

ref marked_child(PyObject* e, PyObject* tag, PyObject* key, PyObject* value) {
    ref found;
    any_child(e, [&](PyObject* c) {
        if (!tag_is(c, tag) || !marked(c, key, value)) return false;
        found = ref::borrow(c);
        return true;
    });
    return found;
}

ref descendant_text(PyObject* e, PyObject* tag) {
    ref text;
    any_descendant(e, [&](PyObject* d) {
        if (!tag_is(d, tag)) return false;
        text = found_text(d);
        return true;
    });
    return text;
}

ref findtext(PyObject* e, PyObject* tag) {
    ref c = child(e, tag);
    return c ? found_text(c.get()) : ref();
}

ref check_block(PyObject* extreme, PyObject* check, bool block) {
    ref found;
    any_descendant(extreme, [&](PyObject* d) {
        if (!marked(d, id<"ResultType">(), check)) return false;
        return any_child(d, [&](PyObject* results) {
            if (!tag_is(results, id<"CheckResults">())) return false;
            if (!block) {
                found = ref::borrow(results);
                return true;
            }
            found = child(results, id<"ConcreteCheckResultBase">());
            return static_cast<bool>(found);
        });
    });
    return found;
}

}  // namespace xml

namespace {

struct GeneratorObject {
    PyObject_HEAD
    Steps* steps;  // null once finished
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
    return rt::entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        ref item;
        try {
            item = g->steps->next();
        } catch (...) {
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

PyType_Slot generator_slots[] = {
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
    PyObject_GC_Track(g);
    return ref::steal(reinterpret_cast<PyObject*>(g));
}

void close_generator(PyObject* generator) noexcept {
    static PyTypeObject* type = nullptr;
    if (!type) type = generator_type_or_null();
    if (type && Py_IS_TYPE(generator, type)) generator_clear(generator);
}

}  // namespace ostrel::kelda_xsc
