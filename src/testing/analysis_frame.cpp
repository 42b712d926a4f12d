// The frame of the analysis mocks: Mocks of supplied values, default values,
// the mocked result methods and the decorators.

#include "analysis_mocks.hpp"

#include "runtime/unpack.hpp"

#include <string>
#include <string_view>

namespace ostrel::testing::analysis {

namespace {

// Builds mock.Mock(**{keyword: value}) from the module-level mock global; keyword is either
// return_value or side_effect.
ref mock_with(const rt::Call& call, PyObject* keyword, PyObject* value) {
    ref module = call.global<"mock">();
    ref mock_class = rt::getattr(module.get(), id<"Mock">());
    return call_with(mock_class.get(), {}, {{keyword, value}});
}

bool is_instance(PyObject* value, PyObject* cls) { return rt::check(PyObject_IsInstance(value, cls)) != 0; }

template <fixed_string Name>
bool is_instance_of_global(const rt::Call& call, PyObject* value) {
    ref cls = call.global<Name>();
    return is_instance(value, cls.get());
}

// `len(cast(Sequence, value))`, or `len(cast(Sequence, cast(dict, value)[key]))`.
Py_ssize_t count_items(const rt::Call& call, PyObject* value, PyObject* key) {
    // Used only to report how many values were supplied once a Mock runs out. With a key, the
    // count is of the entry under that key: for {'a.out': [f1, f2]} and key 'a.out' it is 2.
    ref cast = call.global<"cast">();
    ref counted = ref::borrow(value);
    if (key) {
        ref mapping = rt::call(cast.get(), reinterpret_cast<PyObject*>(&PyDict_Type), counted.get());
        counted = rt::check(PyObject_GetItem(mapping.get(), key));
    }
    ref sequence = call.global<"Sequence">();
    counted = rt::call(cast.get(), sequence.get(), counted.get());
    return length(counted.get());
}

}  // namespace

ref returning(const rt::Call& call, PyObject* value) { return mock_with(call, id<"return_value">(), value); }

ref stepping(const rt::Call& call, PyObject* value) { return mock_with(call, id<"side_effect">(), value); }

// Decides whether a value is one object returned on every call or a sequence to step through. For
// cells, a str, int, float or bool counts as one value, so 'abc' is returned whole instead of one
// character per call.
bool is_single(const rt::Call& call, PyObject* value, Single kind) {
    switch (kind) {
        case Single::file: return is_instance_of_global<"File">(call, value);
        case Single::file_or_bytes:
            return is_instance_of_global<"File">(call, value) || is_instance_of_global<"BytesIO">(call, value);
        case Single::file_or_text:
            return is_instance_of_global<"File">(call, value) || is_instance_of_global<"StringIO">(call, value);
        case Single::dict: return is_instance(value, reinterpret_cast<PyObject*>(&PyDict_Type));
        case Single::cell:
            for (PyTypeObject* type : {&PyUnicode_Type, &PyLong_Type, &PyFloat_Type, &PyBool_Type})
                if (is_instance(value, reinterpret_cast<PyObject*>(type))) return true;
            return false;
    }
    return false;
}

// One value becomes Mock(return_value=value), returned endlessly. Anything else becomes
// Mock(side_effect=value), which returns a list's items in turn and raises StopIteration once they
// run out.
ref held(const rt::Call& call, PyObject* value, Single kind) {
    return is_single(call, value, kind) ? returning(call, value) : stepping(call, value);
}

void fill(const rt::Call& call, PyObject* table, PyObject* values, Single kind) {
    // None or an empty mapping leaves the table empty, so every key then gets its default Mock.
    if (!rt::truth(values)) return;
    ref items_method = rt::getattr(values, id<"items">());
    ref items = rt::call(items_method.get());
    ref iterator = rt::check(PyObject_GetIter(items.get()));
    // Mocks are collected in a separate dict and merged with a single update call, so an error
    // while building them leaves the table unchanged.
    ref mocks = rt::check(PyDict_New());
    // PyIter_Next returns null both at the end and on error; the check after the loop tells the
    // two cases apart.
    while (ref item = ref::steal(PyIter_Next(iterator.get()))) {
        auto [key, value] = rt::unpack_pair(item.get());
        ref mock = held(call, value.get(), kind);
        rt::check(PyDict_SetItem(mocks.get(), key.get(), mock.get()));
    }
    if (PyErr_Occurred()) rt::raise();
    ref update = rt::getattr(table, id<"update">());
    rt::call(update.get(), mocks.get());
}

// The table is a collections.defaultdict whose factory is a fresh instance of default_factory. The
// first lookup of an unsupplied key creates and stores its default Mock, and later lookups of that
// key reuse the same Mock.
ref keyed_table(const rt::Call& call, const rt::Def& default_factory, PyObject* values, Single kind) {
    ref collections = call.global<"collections">();
    ref defaultdict = rt::getattr(collections.get(), id<"defaultdict">());
    ref factory = rt::make_nested(call, default_factory, {});
    ref table = rt::call(defaultdict.get(), factory.get());
    fill(call, table.get(), values, kind);
    return table;
}

ref empty_file(const rt::Call& call) {
    ref file = call.global<"File">();
    ref from_data = rt::getattr(file.get(), id<"from_data">());
    ref empty = rt::new_str("");
    return rt::call(from_data.get(), empty.get());
}

ref empty_stream(const rt::Call& call) {
    ref bytes_io = call.global<"BytesIO">();
    ref empty = rt::check(PyBytes_FromStringAndSize("", 0));
    return rt::call(bytes_io.get(), empty.get());
}

// call[0] is as_file: a truthy value gives File.from_data(''), while False or None gives
// BytesIO(b'').
ref default_file(const rt::Call& call) { return rt::truth(call[0]) ? empty_file(call) : empty_stream(call); }

ref default_file_only(const rt::Call& call) { return empty_file(call); }

// A Mock whose every call returns None.
ref default_none_mock(const rt::Call& call) { return returning(call, Py_None); }

// A supplied value goes through held. None becomes Mock(side_effect=fn) for a fresh instance of
// the default function, so each call of the Mock passes its arguments to fn and gets a new empty
// object.
ref file_mock(const rt::Call& call, PyObject* value, const rt::Def& default_function, Single kind) {
    if (value != Py_None) return held(call, value, kind);
    ref function = rt::make_nested(call, default_function, {});
    return stepping(call, function.get());
}

void raise_mismatch(PyObject* entry, PyObject* value, const char* expected, bool as_file) {
    ref empty = rt::new_str("");
    // Formatting the type with an empty spec gives its str form, such as <class '_io.BytesIO'>,
    // for the message.
    ref type = rt::check(PyObject_Format(reinterpret_cast<PyObject*>(Py_TYPE(value)), empty.get()));
    ref message = rt::check(PyUnicode_FromFormat(
        "Mocked '%S' returns object of type %S, whereas code expects type '%s' (%S(as_file=%s))", entry, type.get(),
        expected, entry, as_file ? "True" : "False"));
    PyErr_SetObject(PyExc_TypeError, message.get());
    rt::raise();
}

// captured(0) is the raw value the user supplied; captured(1) is the Mock, or for keyed methods
// the table of Mocks.
ref answer(const rt::Call& call, const Method& method) {
    ref value = call.captured(0);
    ref source = call.captured(1);
    ref key;
    if (method.key >= 0) {
        // A multi-argument key is a tuple of consecutive arguments: with key 0 and key_size 3, the
        // call ('Sheet1', 'A', 5) looks up ('Sheet1', 'A', 5).
        if (method.key_size == 1) {
            key = ref::borrow(call[static_cast<std::size_t>(method.key)]);
        } else {
            key = rt::check(PyTuple_New(method.key_size));
            for (int i = 0; i < method.key_size; ++i)
                PyTuple_SET_ITEM(key.get(), i, Py_NewRef(call[static_cast<std::size_t>(method.key + i)]));
        }
    }
    // as_file stays null when the method has no such parameter, and the Mock is then called with
    // no arguments.
    PyObject* as_file = method.as_file >= 0 ? call[static_cast<std::size_t>(method.as_file)] : nullptr;
    ref held_as_file = ref::borrow(as_file);
    ref entry = rt::new_str(method.entry);

    // Without a key, the captured object is the Mock itself. With a key and no guard_lookup, the
    // lookup runs before the try, so a StopIteration from it is not reported as exhaustion; with
    // guard_lookup it runs inside the try.
    ref mock = key ? ref() : source;
    if (key && !method.guard_lookup) mock = rt::check(PyObject_GetItem(source.get(), key.get()));
    ref result;
    try {
        if (!mock) mock = rt::check(PyObject_GetItem(source.get(), key.get()));
        result = as_file ? rt::call(mock.get(), as_file) : rt::call(mock.get());
    } catch (const rt::python_error&) {
        // Only StopIteration, which a Mock with a list side effect raises once the list is used
        // up, is turned into the exhaustion error; other errors pass through. The item count is
        // computed only if the callback is called.
        if (!rt::error_is(PyExc_StopIteration)) throw;
        ref stop = rt::take_error();
        const std::string owner = std::string(method.owner) + "().";
        raise_exhausted(stop, owner.c_str(), entry.get(), method.owner,
                        [&] { return count_items(call, value.get(), key.get()); });
    }
    // as_file=True requires a File. as_file=False rejects a File and names BytesIO, or StringIO
    // for file_or_text, as the expected type; any other type passes.
    if (method.check != Check::none) {
        ref file = call.global<"File">();
        if (rt::truth(as_file)) {
            if (!is_instance(result.get(), file.get())) raise_mismatch(entry.get(), result.get(), "File", true);
        }
        if (!rt::truth(as_file) && is_instance(result.get(), file.get()))
            raise_mismatch(entry.get(), result.get(), method.check == Check::file_or_text ? "StringIO" : "BytesIO",
                           false);
    }
    return result;
}

ref decorate_wrapped(const rt::Call& call, const rt::Def& wrapper) {
    ref functools = call.global<"functools">();
    ref wraps = rt::getattr(functools.get(), id<"wraps">());
    // functools.wraps(test) copies the decorated test's name and docstring onto the wrapper.
    ref apply = rt::call(wraps.get(), call[0]);
    ref made = make_wrapper(call, wrapper);
    return rt::call(apply.get(), made.get());
}

ref hand_off_held(const rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    ref func = call.captured(0);
    ref runner = call.captured(1);
    ref mocked = call.captured(2);
    // The runner receives the test function, its positional args, its keyword args and the mocked
    // method, in that order.
    PyObject* arguments[] = {func.get(), args, kwargs, mocked.get()};
    return rt::check(PyObject_Vectorcall(runner.get(), arguments, 4, nullptr));
}

std::string factory_doc(const char* mocked, const char* example, const char* defaults, const char* owner,
                        std::initializer_list<const char*> parameters) {
    std::string doc = "\n    Decorator that can be used to mock ";
    doc += mocked;
    doc += ", to facilitate easier testing.\n\n    Example::\n\n        class TestMyMethod(unittest.TestCase):\n\n";
    // Each example line is indented twelve spaces to sit inside the doc's test class. A last line
    // without a newline is handled by npos, which removes the rest.
    std::string_view lines = example;
    while (!lines.empty()) {
        const auto end = lines.find('\n');
        doc += "            ";
        doc += lines.substr(0, end);
        doc += '\n';
        lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    }
    doc += "            def test_my_method(self):\n                ...\n\n"
           "    For all parameters the following holds:\n"
           "        - If a Sequence type is provided, the next entry is returned for each call of the method, and an\n"
           "          exception is raised once the sequence is depleted.\n"
           "        - If a single object is provided, it is returned each time the method is called (endlessly).\n"
           "        - If None is provided (default), ";
    // defaults finishes the sentence started above, for example 'a default File object (with empty
    // content) is returned'.
    doc += defaults;
    doc += "\n          each time the method is called (endlessly).\n\n";
    // One :param line per parameter, for example ':param get_model: Return value of
    // RFEMAnalysis.get_model.'
    for (const char* parameter : parameters) {
        doc += "    :param ";
        doc += parameter;
        doc += ": Return value of ";
        doc += owner;
        doc += '.';
        doc += parameter;
        doc += ".\n";
    }
    // Trailing indentation, so the docstring's closing line lines up with its body.
    doc += "    ";
    return doc;
}

}  // namespace ostrel::testing::analysis
