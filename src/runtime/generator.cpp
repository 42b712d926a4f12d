#include "generator.hpp"

#include "stack.hpp"

#include <utility>

namespace ostrel::rt {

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

bool refuse_while_running(PyObject* self) {
    if (!as_generator(self)->running) return false;
    PyErr_SetString(PyExc_ValueError, "generator already executing");
    return true;
}

PyObject* generator_next(PyObject* self) {
    GeneratorObject* g = as_generator(self);
    if (!g->steps || refuse_while_running(self)) return nullptr;
    return entry_point<PyObject*>(nullptr, [&]() -> PyObject* {
        // A step runs code that can come back into another step. Too little
        // stack to take one leaves the generator as it stands.
        check_stack();
        ref item;
        try {
            g->running = true;
            item = g->steps->next();
            g->running = false;
        } catch (...) {
            if (!thread_attached()) throw;  // the interpreter ends this thread (at exit): nothing may be touched
            g->running = false;
            finish(g);  // a generator that raised is finished
            throw;
        }
        if (!item) {
            const bool failed = PyErr_Occurred() != nullptr;
            finish(g);
            if (failed) raise();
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

// `send(value)`: the next item, as a `yield` whose value is unused resumes.
PyObject* generator_send(PyObject* self, PyObject*) {
    PyObject* item = generator_next(self);
    if (!item && !PyErr_Occurred()) PyErr_SetNone(PyExc_StopIteration);
    return item;
}

// `throw(exception)`: the exception raised where the generator stands, as in a
// generator whose `yield` is not inside a `try`: the steps stop and let go of
// what they hold, and the exception propagates. The exception is formed from
// the arguments as a generator forms it (the older `throw(type, value,
// traceback)` included, which `yield from` still uses to hand it on).
PyObject* generator_throw(PyObject* self, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs < 1 || nargs > 3) {
        PyErr_Format(PyExc_TypeError, nargs ? "throw expected at most 3 arguments, got %zd"
                                             : "throw expected at least 1 argument, got %zd", nargs);
        return nullptr;
    }
    if (refuse_while_running(self)) return nullptr;
    PyObject* type = args[0];
    PyObject* value = nargs > 1 && args[1] != Py_None ? args[1] : nullptr;
    PyObject* traceback = nargs > 2 && args[2] != Py_None ? args[2] : nullptr;
    if (traceback && !PyTraceBack_Check(traceback)) {
        PyErr_SetString(PyExc_TypeError, "throw() third argument must be a traceback object");
        return nullptr;
    }
    if (PyExceptionInstance_Check(type)) {
        if (value) {
            PyErr_SetString(PyExc_TypeError, "instance exception may not have a separate value");
            return nullptr;
        }
        value = type;
        type = PyExceptionInstance_Class(type);
    } else if (!PyExceptionClass_Check(type)) {
        PyErr_Format(PyExc_TypeError, "exceptions must be classes or instances deriving from BaseException, not %s",
                     Py_TYPE(type)->tp_name);
        return nullptr;
    }
    generator_clear(self);
    Py_INCREF(type);
    Py_XINCREF(value);
    if (traceback) {
        Py_INCREF(traceback);
    } else if (value && PyExceptionInstance_Check(value)) {
        traceback = PyException_GetTraceback(value);
    }
    PyErr_NormalizeException(&type, &value, &traceback);
    PyErr_Restore(type, value, traceback);
    return nullptr;
}

PyObject* generator_close(PyObject* self, PyObject*) {
    if (refuse_while_running(self)) return nullptr;
    generator_clear(self);
    Py_RETURN_NONE;
}

PyMethodDef generator_methods[] = {
    {"send", generator_send, METH_O, "Returns the next item; the value sent is not used."},
    {"throw", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&generator_throw)), METH_FASTCALL,
     "Raises the exception where the generator stands, and stops it."},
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
    "ostrel.generator",
    sizeof(GeneratorObject),
    0,
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE | Py_TPFLAGS_DISALLOW_INSTANTIATION,
    generator_slots,
};

PyTypeObject* generator_type_or_null() noexcept {
    PyObject* pending = PyErr_GetRaisedException();
    PyTypeObject* type = nullptr;
    try {
        type = type_of<generator_spec>();
    } catch (const python_error&) {
        PyErr_Clear();
    }
    PyErr_SetRaisedException(pending);
    return type;
}

}  // namespace

ref make_generator(std::unique_ptr<Steps> steps) {
    PyTypeObject* type = type_of<generator_spec>();
    GeneratorObject* g = PyObject_GC_New(GeneratorObject, type);
    if (!g) raise();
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

}  // namespace ostrel::rt
