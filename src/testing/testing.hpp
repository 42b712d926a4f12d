// ostrel.testing: what its files share. The module body (module.cpp) binds the
// declarations that the other files define: the entity doubles, the mocked
// entity, the decorator factories and the parameter set mock.
#pragma once

#include "runtime/decl.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/function.hpp"
#include "runtime/names.hpp"
#include "runtime/ref.hpp"

#include <cstddef>
#include <initializer_list>
#include <source_location>
#include <utility>
#include <vector>

namespace ostrel::testing {

namespace rt = ostrel::rt;
using rt::fixed_string;
using rt::id;
using rt::ref;

// ---- declarations bound by the module body ------------------------------------------------------

extern const rt::Class mocked_entity_type;
extern const rt::Class mocked_entity_revision;
extern const rt::Class mocked_user;
extern const rt::Class mocked_file_resource;
extern const rt::Class mocked_entity;
extern const rt::Class mocked_entity_list;

extern const rt::Def mock_params_from_file;
extern const rt::Def mock_view;
extern const rt::Def mock_storage;
extern const rt::Def mock_api;
extern const rt::Def mock_params;
extern const rt::Def parametrization_to_param_types;

// The analysis-mock factories, in the order the module binds them; the
// spreadsheet mock and the load-case mock come after `CellValue`.
extern const rt::Def* const analysis_factories_before_cell_value[21];
extern const rt::Def* const analysis_factories_after_cell_value[2];

// Whether assertions run (`__debug__`), read once when the module is loaded.
extern bool assertions_enabled;

// ---- closures ---------------------------------------------------------------------------------

// `wrapper(*args, **kwargs)` of a decorator: calls the runner with the
// decorated function (captured first), `args`, the new `kwargs` and the
// values the factory prepared (captured after it), returns its result.
ref hand_off(const rt::Call& call, PyObject* runner);

template <fixed_string Runner>
ref hand_off_to(const rt::Call& call) {
    ref runner = call.global<Runner>();
    return hand_off(call, runner.get());
}

// `decorator(func)`: a new `Wrapper` over `func` and the decorator's own captured values.
ref make_wrapper(const rt::Call& call, const rt::Def& wrapper);

template <const rt::Def& Wrapper>
ref decorate(const rt::Call& call) {
    return make_wrapper(call, Wrapper);
}

// The declaration of a factory's `wrapper(*args: Any, **kwargs: Any) -> Any`
// at `qualname`: it captures the decorated function, then `prepared`.
rt::Def wrapper_def(const char* qualname, rt::Impl impl, std::vector<const char*> prepared,
                    std::source_location where = std::source_location::current());

// The declaration of a factory's `decorator(func: Callable) -> Callable` at
// `qualname`, capturing `prepared`.
rt::Def decorator_def(const char* qualname, rt::Impl impl, std::vector<const char*> prepared,
                      std::source_location where = std::source_location::current());

// ---- calls ------------------------------------------------------------------------------------

using Keyword = std::pair<PyObject*, PyObject*>;  // an interned name and its value

// `callable(*positional, **keywords)` with the keywords in their order.
ref call_with(PyObject* callable, std::initializer_list<PyObject*> positional, std::initializer_list<Keyword> keywords);

// The signature check of a double: binds `None` in the instance's place,
// `named`, the extra positional arguments `args` (a tuple or null), then
// `keywords` and the extra keyword arguments `kwargs` (a dict or null) to
// `inspect.signature(<Class>.<method>)`; a call that does not fit raises the
// TypeError of the binding.
void bind_to_kit(const rt::Call& call, PyObject* cls, PyObject* method, std::initializer_list<PyObject*> named,
                 PyObject* args, std::initializer_list<Keyword> keywords, PyObject* kwargs);

template <fixed_string Class, fixed_string Method>
void bind_to_kit(const rt::Call& call, std::initializer_list<PyObject*> named, PyObject* args,
                 std::initializer_list<Keyword> keywords, PyObject* kwargs) {
    ref cls = call.global<Class>();
    bind_to_kit(call, cls.get(), id<Method>(), named, args, keywords, kwargs);
}

// True when `params` holds a true value under a name that the kit's
// `_PARAMS_BLACKLIST` refuses (`params.get(name)` for each name in order).
bool holds_refused_name(const rt::Call& call, PyObject* params);

// `raise <error> from cause` for the kit's error named `Error` (a bare class).
template <fixed_string Error>
[[noreturn]] void raise_kit_error(const rt::Call& call, PyObject* cause) {
    ref error = call.global<Error>();
    if (cause) rt::raise_from(error.get(), cause);
    rt::raise_value(error.get());
}

// The error of a mocked method called more often than the test gave items:
// "Testing method invokes <owner><entry>(...) more often than the amount of
// items passed as '<entry>' argument in <where> (<count> items).", raised
// from None while `stop` is handled; `count()` gives the number of items.
template <class Count>
[[noreturn]] void raise_exhausted(const ref& stop, const char* owner, PyObject* entry, const char* where,
                                  Count&& count) {
    rt::Handling handling(stop.get());
    const Py_ssize_t n = count();
    ref message = rt::check(PyUnicode_FromFormat(
        "Testing method invokes %s%S(...) more often than the amount of items passed as '%S' argument in %s "
        "(%zd items).",
        owner, entry, entry, where, n));
    rt::raise_message_from(PyExc_ValueError, message.get(), nullptr);
}

// `len(obj)`.
inline Py_ssize_t length(PyObject* obj) {
    const Py_ssize_t n = PyObject_Length(obj);
    if (n < 0) rt::raise();
    return n;
}

}  // namespace ostrel::testing
