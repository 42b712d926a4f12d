// Owned references and the one error-propagation idiom of the runtime.
//
// A C API call that fails leaves the Python error indicator set; the runtime
// turns that into a C++ exception (`python_error`) which unwinds to the C entry
// point, where `entry_point` converts it back into the interpreter's protocol
// (NULL or -1 with the indicator set). Between those two places nobody balances
// reference counts by hand: every owned reference lives in a `ref`.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

#include <cstddef>
#include <exception>
#include <initializer_list>
#include <new>
#include <string_view>
#include <utility>

namespace ostrel::rt {

// Thrown when a C API call has failed and the Python error indicator is set.
struct python_error final : std::exception {
    const char* what() const noexcept override { return "Python exception set"; }
};

[[noreturn]] inline void raise() { throw python_error{}; }

// Sets a Python exception and throws.
[[noreturn]] inline void raise(PyObject* type, const char* message) {
    PyErr_SetString(type, message);
    throw python_error{};
}

template <class... A>
[[noreturn]] void raise_format(PyObject* type, const char* format, A... args) {
    PyErr_Format(type, format, args...);
    throw python_error{};
}

// Whether this thread has a thread state, so it may touch Python objects. A
// thread has none when the interpreter ends it during finalisation: it is
// then unwound from inside the C API (a forced unwind), through our frames.
// The runtime's finalising mark, set before any thread is ended, is the
// cheap test that comes first.
inline bool thread_attached() noexcept { return !_Py_IsFinalizing() || _PyThreadState_UncheckedGet() != nullptr; }

// An owned (strong) reference. Null is a valid, empty state.
//
// A reference released on a thread without a thread state is left alone
// rather than decremented: that happens only while the interpreter unwinds a
// thread it is ending, and touching an object then would race finalisation.
class ref {
public:
    constexpr ref() noexcept = default;
    ref(const ref& other) noexcept : p_(Py_XNewRef(other.p_)) {}
    ref(ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ref& operator=(ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~ref() {
        if (p_ && thread_attached()) Py_DECREF(p_);
    }

    // Takes over a new reference (or null).
    static ref steal(PyObject* p) noexcept { return ref(p); }
    // Adds a reference to a borrowed one (or null).
    static ref borrow(PyObject* p) noexcept { return ref(Py_XNewRef(p)); }

    PyObject* get() const noexcept { return p_; }
    PyObject* release() noexcept { return std::exchange(p_, nullptr); }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    explicit ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

// A new reference from a C API call; throws when the call failed.
inline ref check(PyObject* p) {
    if (!p) raise();
    return ref::steal(p);
}

// A status from a C API call; throws when it is negative.
inline int check(int status) {
    if (status < 0) raise();
    return status;
}

inline ref new_str(std::string_view s) {
    return check(PyUnicode_FromStringAndSize(s.data(), static_cast<Py_ssize_t>(s.size())));
}
inline ref new_int(long long v) { return check(PyLong_FromLongLong(v)); }
inline ref new_float(double v) { return check(PyFloat_FromDouble(v)); }

inline ref getattr(PyObject* o, PyObject* name) { return check(PyObject_GetAttr(o, name)); }
inline ref getattr(PyObject* o, const char* name) { return check(PyObject_GetAttrString(o, name)); }
inline void setattr(PyObject* o, PyObject* name, PyObject* v) { check(PyObject_SetAttr(o, name, v)); }

// Reads an attribute that may be missing: null without an exception when it is.
inline ref getattr_optional(PyObject* o, PyObject* name) {
    PyObject* result = nullptr;
    check(_PyObject_LookupAttr(o, name, &result));
    return ref::steal(result);
}

inline bool truth(PyObject* o) { return check(PyObject_IsTrue(o)) != 0; }
inline bool equal(PyObject* a, PyObject* b) { return check(PyObject_RichCompareBool(a, b, Py_EQ)) != 0; }

template <class... A>
ref tuple(A&&... items) {
    ref t = check(PyTuple_New(sizeof...(A)));
    Py_ssize_t i = 0;
    ((PyTuple_SET_ITEM(t.get(), i++, ref(std::forward<A>(items)).release())), ...);
    return t;
}

// Calls `callable` with positional arguments (borrowed).
template <class... A>
ref call(PyObject* callable, A... args) {
    PyObject* stack[] = {nullptr, args...};
    return check(PyObject_Vectorcall(callable, stack + 1,
                                     sizeof...(A) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// Calls `callable` with `args` (borrowed): the last len(kwnames) of them by
// keyword, the others by position.
inline ref call_vector(PyObject* callable, std::initializer_list<PyObject*> args, PyObject* kwnames = nullptr) {
    const std::size_t keywords = kwnames ? static_cast<std::size_t>(PyTuple_GET_SIZE(kwnames)) : 0;
    return check(PyObject_Vectorcall(callable, std::data(args), args.size() - keywords, kwnames));
}

inline ref call_with_keywords(PyObject* callable, PyObject* args, PyObject* kwargs) {
    return check(PyObject_Call(callable, args, kwargs));
}

// The heap type of `Spec`, made on first use and kept for the life of the process.
template <PyType_Spec& Spec>
PyTypeObject* type_of() {
    static PyTypeObject* type = nullptr;
    if (!type) type = reinterpret_cast<PyTypeObject*>(check(PyType_FromSpec(&Spec)).release());
    return type;
}

// Runs `f`, turning a C++ exception that leaves it into the interpreter's
// error indicator: false when one did.
//
// The forced unwind of a thread that the interpreter ends (at finalisation,
// a daemon thread waiting for the interpreter) is no error: it passes on. It
// is told apart by the thread having no thread state any more (the unwind
// carries no object that a typed handler could bind to).
template <class F>
bool errors_to_indicator(F&& f) {
    try {
        f();
        return true;
    } catch (const python_error&) {
        if (!PyErr_Occurred()) PyErr_SetString(PyExc_SystemError, "error return without exception set");
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_SystemError, e.what());
    } catch (...) {
        if (!thread_attached()) throw;
        PyErr_SetString(PyExc_SystemError, "unknown C++ exception");
    }
    return false;
}

// Calls the C entry-point body `f`, turning a C++ exception into the
// interpreter's error protocol: returns `failure` with the indicator set.
template <class R, class F>
R entry_point(R failure, F&& f) {
    R result = failure;
    errors_to_indicator([&] { result = f(); });
    return result;
}

}  // namespace ostrel::rt
