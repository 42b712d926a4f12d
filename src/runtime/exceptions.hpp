// Exception statements as the interpreter carries them out: `raise X`,
// `raise X from Y` and `raise X from None`, the exception being handled inside
// an `except` block, `next()` and the `with` statement.
//
// The C API chains a new exception only to the exception being handled, and
// C++ code that catches a Python error handles nothing in the interpreter's
// eyes. `Handling` makes the caught exception the one being handled for as
// long as it lives, so that whatever is raised meanwhile (by this code or by
// Python code it calls) takes it as its context, exactly as in an `except`
// block.
#pragma once

#include "ref.hpp"
#include "stack.hpp"

namespace ostrel::rt {

// Takes the raised exception out of the error indicator (null when none).
inline ref take_error() noexcept { return ref::steal(PyErr_GetRaisedException()); }

// True when the error indicator holds an instance of `type`.
inline bool error_is(PyObject* type) noexcept { return PyErr_ExceptionMatches(type) != 0; }

// While alive, `exception` is the exception being handled (`sys.exception()`).
class Handling {
public:
    explicit Handling(PyObject* exception) noexcept : saved_(ref::steal(PyErr_GetHandledException())) {
        PyErr_SetHandledException(exception);
    }
    Handling(const Handling&) = delete;
    Handling& operator=(const Handling&) = delete;
    // Not when the interpreter ends this thread (at exit) and unwinds it: nothing may be touched then.
    ~Handling() {
        if (thread_attached()) PyErr_SetHandledException(saved_.get());
    }

private:
    ref saved_;
};

// While alive, one level more of nesting, counted as `enter_call` counts it:
// RecursionError past the interpreter's limit, its message ending in `where`
// (" while ..."), or when the thread's stack is low. The level is given back
// at the end, unless the interpreter ends this thread (at exit) and unwinds
// it: nothing may be touched then.
class Recursion {
public:
    explicit Recursion(const char* where) {
        if (!enter_call(where)) raise();
    }
    Recursion(const Recursion&) = delete;
    Recursion& operator=(const Recursion&) = delete;
    ~Recursion() {
        if (thread_attached()) leave_call();
    }
};

// What `raise value` raises: an exception class is called without arguments,
// an exception instance is itself; anything else is a TypeError.
inline ref exception_of(PyObject* value) {
    if (PyExceptionInstance_Check(value)) return ref::borrow(value);
    if (!PyExceptionClass_Check(value)) raise(PyExc_TypeError, "exceptions must derive from BaseException");
    ref instance = check(PyObject_CallNoArgs(value));
    if (!PyExceptionInstance_Check(instance.get()))
        raise_format(PyExc_TypeError, "calling %R should have returned an instance of BaseException, not %s", value,
                     Py_TYPE(instance.get())->tp_name);
    return instance;
}

// `raise value`: the context is the exception being handled.
[[noreturn]] inline void raise_value(PyObject* value) {
    ref exception = exception_of(value);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
    raise();
}

// `raise value from cause`; a null cause is `from None`. Either way the
// context is the exception being handled and is not shown.
[[noreturn]] inline void raise_from(PyObject* value, PyObject* cause) {
    ref exception = exception_of(value);
    ref cause_exception = cause ? exception_of(cause) : ref();
    PyException_SetCause(exception.get(), cause_exception.release());  // also suppresses the context
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
    raise();
}

// `raise type(message) from cause` (a null cause: `from None`).
[[noreturn]] inline void raise_message_from(PyObject* type, PyObject* message, PyObject* cause) {
    ref exception = check(PyObject_CallOneArg(type, message));
    raise_from(exception.get(), cause);
}

// `next(iterator)`: the next item, or null when the iterator is used up, with
// the StopIteration it raised in `stop`. TypeError for what is no iterator.
inline ref next_item(PyObject* iterator, ref& stop) {
    if (!PyIter_Check(iterator))
        raise_format(PyExc_TypeError, "'%.200s' object is not an iterator", Py_TYPE(iterator)->tp_name);
    if (PyObject* item = Py_TYPE(iterator)->tp_iternext(iterator)) return ref::steal(item);
    if (!PyErr_Occurred())
        PyErr_SetNone(PyExc_StopIteration);
    else if (!error_is(PyExc_StopIteration))
        raise();
    stop = take_error();
    return {};
}

// A special method looked up on the type and bound to `obj`, as the
// statements that use them look them up; null when the type has none.
inline ref special_method(PyObject* obj, PyObject* name) {
    PyObject* found = _PyType_Lookup(Py_TYPE(obj), name);
    if (!found) return {};
    ref held = ref::borrow(found);
    if (descrgetfunc get = Py_TYPE(found)->tp_descr_get)
        return check(get(found, obj, reinterpret_cast<PyObject*>(Py_TYPE(obj))));
    return held;
}

// `with manager as value: body(value)`. The body returns normally or throws
// `python_error`; an exception that `__exit__` swallows ends the block as a
// normal exit would. Returns true when the body ran to its end.
template <class Body>
bool with_block(PyObject* manager, Body&& body) {
    static PyObject* enter_name = PyUnicode_InternFromString("__enter__");
    static PyObject* exit_name = PyUnicode_InternFromString("__exit__");
    if (!enter_name || !exit_name) raise();
    ref enter = special_method(manager, enter_name);
    ref exit = enter ? special_method(manager, exit_name) : ref();
    if (!enter || !exit)
        raise_format(PyExc_TypeError, "'%.200s' object does not support the context manager protocol",
                     Py_TYPE(manager)->tp_name);
    ref value = check(PyObject_CallNoArgs(enter.get()));
    try {
        body(value.get());
    } catch (const python_error&) {
        ref error = take_error();
        ref swallowed;
        {
            Handling handling(error.get());
            PyObject* args[] = {reinterpret_cast<PyObject*>(Py_TYPE(error.get())), error.get(),
                                PyException_GetTraceback(error.get())};
            ref traceback = ref::steal(args[2]);
            if (!args[2]) args[2] = Py_None;
            swallowed = check(PyObject_Vectorcall(exit.get(), args, 3, nullptr));
        }
        if (truth(swallowed.get())) return false;
        PyErr_SetRaisedException(error.release());
        raise();
    }
    ref result = check(PyObject_CallFunctionObjArgs(exit.get(), Py_None, Py_None, Py_None, nullptr));
    return true;
}

}  // namespace ostrel::rt
