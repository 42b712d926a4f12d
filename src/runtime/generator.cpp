/*
 * Wraps an owned Steps sequence as a Python iterator. make_generator gives the Steps to a new
 * GC-tracked object, and each next() asks Steps::next for one item. A null item, or a raised
 * error, ends the iteration: the Steps are then released and deleted, and later calls return null
 * with no error. The running flag refuses a next() that arrives while a step is still in progress.
 */
#include "generator.hpp"

#include "stack.hpp"

#include <utility>

namespace ostrel::rt {

namespace {

struct GeneratorObject {
    PyObject_HEAD
    Steps* steps;  // null once finished
    bool running;  // inside a step: not stepped again until it returns
};

GeneratorObject* as_generator(PyObject* o) { return reinterpret_cast<GeneratorObject*>(o); }

// The pointer is cleared before release runs, so a second finish reached during release finds null
// and does nothing.
void finish(GeneratorObject* g) noexcept {
    if (Steps* steps = std::exchange(g->steps, nullptr)) {
        steps->release();
        delete steps;
    }
}

PyObject* generator_next(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    // Already finished: null with no error set tells the interpreter the iteration has ended.
    if (!g->steps) return nullptr;
    if (g->running) {
        PyErr_SetString(PyExc_ValueError, "generator already executing");
        return nullptr;
    }
    return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        // A step runs code that can come back into another step. Too little
        // stack to take one leaves the generator as it stands.
        check_stack();
        ref item;
        try {
            g->running = true;
            item = generator_step([&] {
                ref next = g->steps->next();
                // Null without an error means the steps are done; with an error pending, raise
                // turns it into a C++ exception.
                if (!next && PyErr_Occurred()) raise();
                return next;
            });
            g->running = false;
        } catch (...) {
            if (!thread_attached()) throw;  // the interpreter ends this thread (at exit): nothing may be touched
            g->running = false;
            finish(g);  // a generator that raised is finished
            throw;
        }
        // Ended normally: the steps are freed now, and the null returned ends the iteration.
        if (!item) finish(g);
        return item.release();
    });
}

int generator_traverse(PyObject* self, visitproc visit, void* arg) {
    // Each instance holds a reference to its heap type, dropped in dealloc, so the collector must
    // see it.
    Py_VISIT(Py_TYPE(self));
    GeneratorObject* g = as_generator(self);
    return g->steps ? g->steps->traverse(visit, arg) : 0;
}

int generator_clear(PyObject* self) {
    // Releasing the steps can run code that sets or clears an error; the pending one is put back
    // afterwards.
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
    "ostrel.generator",
    sizeof(GeneratorObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    generator_slots,
};

}  // namespace

ref make_generator(std::unique_ptr<Steps> steps) {
    PyTypeObject* type = type_of<generator_spec>();
    GeneratorObject* g = PyObject_GC_New(GeneratorObject, type);
    // If allocation fails, steps still owns its object and frees it as raise unwinds.
    if (!g) raise();
    g->steps = steps.release();
    g->running = false;
    PyObject_GC_Track(g);
    return ref::steal(reinterpret_cast<PyObject*>(g));
}

void stop_iteration_to_runtime_error() noexcept {
    if (!PyErr_ExceptionMatches(PyExc_StopIteration)) return;
    PyObject* stop = PyErr_GetRaisedException();
    PyErr_SetString(PyExc_RuntimeError, "generator raised StopIteration");
    PyObject* error = PyErr_GetRaisedException();
    // SetCause and SetContext each take a reference, so stop gets an extra one for the cause.
    PyException_SetCause(error, Py_NewRef(stop));
    PyException_SetContext(error, stop);
    PyErr_SetRaisedException(error);
}

}  // namespace ostrel::rt
