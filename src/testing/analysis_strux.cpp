// The structural analysis mock. Unlike the other analysis mocks it keeps no
// Mock: each supplied value is stored as its iterator (or as itself: a stream,
// None, anything not iterable), and one resolver serves the three result
// methods from that table.

#include "analysis_mocks.hpp"

namespace ostrel::testing::analysis {

namespace {

// Per factory call, `strux` builds `type_` as Union[BytesIO, File], a `loc` dict of the three
// parameters plus `type_`, and the table of stored values. It then makes `handle_generic_entry`
// capturing table, loc and type_, the three mocked methods capturing that resolver, and the
// decorator capturing the three methods, in that order, since each closure needs the one before
// it. On each call a mocked method only forwards its entry name and `as_file` to the resolver. The
// resolver picks a default, the stored stream, the next iterator item or the stored value, then
// checks the result against `as_file`.
constexpr const char* kEntries[] = {"get_engineering_report", "get_updated_esa_model", "get_xml_output_file"};
// The annotation of each factory parameter; nothing in the shown code enforces it, so any value
// reaches the table.
constexpr const char* kFiles = "Union[Sequence[Union[BytesIO, File]], BytesIO, File]";

// Only a positive result of PyObject_IsInstance counts as true; its error result passes through
// rt::check first.
bool is_instance_of(PyObject* value, const ref& cls) { return rt::check(PyObject_IsInstance(value, cls.get())) != 0; }

// `handle_generic_entry(entry, as_file)`: the value of `entry` for one call.
ref handle_generic_entry(const rt::Call& call) {
    // `entry` is one of kEntries, passed by `resolve`; `as_file` is the object the test passed to
    // the mocked method, not coerced to bool.
    auto [entry, as_file] = call.args<2>();
    ref iterables = call.captured(0);
    ref loc = call.captured(1);
    ref type = call.captured(2);
    ref stored = rt::check(PyObject_GetItem(iterables.get(), entry));
    ref value;
    // For None the default is chosen by truth value: as_file=1 gives an empty File, as_file=0 an
    // empty BytesIO, and a new object is made on every call.
    if (stored.get() == Py_None) {
        value = rt::truth(as_file) ? empty_file(call) : empty_stream(call);
    } else if (is_instance_of(stored.get(), call.global<"BytesIO">())) {
        // The same BytesIO object is returned on every call, so a read position moved by one call
        // carries over to the next.
        value = stored;
    } else {
        ref iterator_alias = call.global<"Iterator">();
        ref target = rt::check(PyObject_GetItem(iterator_alias.get(), type.get()));
        ref cast = call.global<"cast">();
        // `typing.cast` returns `stored` unchanged at run time, so PyIter_Check below tests the
        // stored object itself; Iterator[type_] only serves the cast.
        ref iterator = rt::call(cast.get(), target.get(), stored.get());
        if (PyIter_Check(iterator.get())) {
            // A TypeError raised while the iterator produces its item is the
            // caller's to see: only a value that is no iterator stands for itself.
            ref stop;
            // An empty result means the iterator is used up, with `stop` holding what ended it.
            value = rt::next_item(iterator.get(), stop);
            if (!value) {
                // The exhaustion error names the entry and the number of supplied items:
                // get_engineering_report=[a, b] fails on the third call reporting 2; a falsy
                // supplied value is measured as a new empty list.
                raise_exhausted(stop, "StruxAnalysis().", entry, "mock_StruxAnalysis", [&] {
                    ref supplied = rt::check(PyObject_GetItem(loc.get(), entry));
                    if (!rt::truth(supplied.get())) supplied = rt::check(PyList_New(0));
                    return length(supplied.get());
                });
            }
        } else {
            // Whatever iter() rejected in the factory lands here and is returned on every call.
            value = stored;
        }
    }
    // `as_file` is compared by identity with the bool singletons, so as_file=1 or 0 skips the
    // check; True demands a File and False a BytesIO, which also applies to defaults and stored
    // streams, e.g. a stored BytesIO with as_file=True fails.
    if (as_file == Py_True) {
        if (!is_instance_of(value.get(), call.global<"File">())) raise_mismatch(entry, value.get(), "File", true);
    } else if (as_file == Py_False) {
        if (!is_instance_of(value.get(), call.global<"BytesIO">()))
            raise_mismatch(entry, value.get(), "BytesIO", false);
    }
    return value;
}

template <fixed_string Entry>
ref resolve(const rt::Call& call) {
    ref handler = call.captured(0);
    // The entry name is the table key; the method's own `as_file` slot is forwarded as given.
    return rt::call(handler.get(), id<Entry>(), call[0]);
}

rt::Def mocked_def(const char* name, const char* qualname, rt::Impl impl, Where where = Where::current()) {
    // Here `as_file` is positional-or-keyword with default False, and the return annotation names
    // the factory's `type_`.
    return rt::Def(name, {{"as_file", "bool", rt::boolean_value(false)}}, impl, where)
        .returns("Optional[type_]")
        .qualname(qualname)
        .captures({"handle_generic_entry"});
}

// The capture order iterables, loc, type_ fixes the slots that handle_generic_entry reads as
// captured(0), (1) and (2).
const rt::Def handler_def = rt::Def("handle_generic_entry", {{"entry", "str"}, {"as_file", "bool"}},
                                    &handle_generic_entry)
                                .returns("type_")
                                .qualname("mock_StruxAnalysis.<locals>.handle_generic_entry")
                                .captures({"iterables", "loc", "type_"});
const rt::Def mocked_report = mocked_def("mocked_get_engineering_report",
                                         "mock_StruxAnalysis.<locals>.mocked_get_engineering_report",
                                         &resolve<"get_engineering_report">);
const rt::Def mocked_model = mocked_def("mocked_get_updated_esa_model",
                                        "mock_StruxAnalysis.<locals>.mocked_get_updated_esa_model",
                                        &resolve<"get_updated_esa_model">);
const rt::Def mocked_output = mocked_def("mocked_get_xml_output_file",
                                         "mock_StruxAnalysis.<locals>.mocked_get_xml_output_file",
                                         &resolve<"get_xml_output_file">);
const rt::Def strux_wrapper =
    wrapper_def("mock_StruxAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_StruxAnalysis">,
                {"mocked_get_engineering_report", "mocked_get_updated_esa_model", "mocked_get_xml_output_file"});
// The wrapper is handed out bare: nothing of the test function is copied onto it.
const rt::Def strux_decorator =
    decorator_def("mock_StruxAnalysis.<locals>.decorator", &decorate<strux_wrapper>,
                  {"mocked_get_engineering_report", "mocked_get_updated_esa_model", "mocked_get_xml_output_file"});

// The table lives as long as the closures, so iterators advanced by one call of a mocked method
// stay advanced for every later call made through the returned decorator.
ref strux(const rt::Call& call) {
    ref union_alias = call.global<"Union">();
    ref members = rt::tuple(call.global<"BytesIO">(), call.global<"File">());
    ref type = rt::check(PyObject_GetItem(union_alias.get(), members.get()));

    // What the factory's locals hold at this point: its parameters, then `type_`.
    ref loc = rt::check(PyDict_New());
    // Slots 0 to 2 hold the parameters in kEntries order, which is the order of
    // mock_strux_analysis's signature.
    for (std::size_t i = 0; i < 3; ++i) rt::check(PyDict_SetItemString(loc.get(), kEntries[i], call[i]));
    rt::check(PyDict_SetItem(loc.get(), id<"type_">(), type.get()));

    ref iterables = rt::check(PyDict_New());
    for (const char* entry : kEntries) {
        ref value = ref::borrow(PyDict_GetItemString(loc.get(), entry));
        ref stored = value;
        // A BytesIO is kept whole because it is itself iterable over its lines; without this test
        // get_xml_output_file=BytesIO(b'a\nb') would hand out b'a\n', then b'b', then fail.
        if (!is_instance_of(value.get(), call.global<"BytesIO">())) {
            stored = ref::steal(PyObject_GetIter(value.get()));
            if (!stored) {
                // Only a TypeError means not iterable (None, for one); any other error from iter()
                // leaves the factory.
                if (!rt::error_is(PyExc_TypeError)) rt::raise();
                PyErr_Clear();
                stored = value;
            }
        }
        rt::check(PyDict_SetItemString(iterables.get(), entry, stored.get()));
    }

    ref handler = rt::make_nested(call, handler_def, {iterables.get(), loc.get(), type.get()});
    ref report = rt::make_nested(call, mocked_report, {handler.get()});
    ref model = rt::make_nested(call, mocked_model, {handler.get()});
    ref output = rt::make_nested(call, mocked_output, {handler.get()});
    return rt::make_nested(call, strux_decorator, {report.get(), model.get(), output.get()});
}

constexpr const char* kDoc = R"doc(
    Decorator that can be used to mock ostrel.external.strux.StruxAnalysis, to facilitate easier testing.

    Example::

        class TestMyMethod(unittest.TestCase):

            @mock_StruxAnalysis(get_engineering_report=File.from_path(Path(__file__).parent / 'report.pdf'),
                                get_updated_esa_model=File.from_path(Path(__file__).parent / 'model.esa'),
                                get_xml_output_file=File.from_path(Path(__file__).parent / 'output.xml'))
            def test_my_method(self):
                ...

    For all parameters the following holds:
        - If a Sequence type is provided, the next entry is returned for each call of the method, and an
          exception is raised once the sequence is depleted.
        - If a single object is provided, it is returned each time the method is called (endlessly).
        - If None is provided (default), a default File/BytesIO object (with empty content) is returned each
          time the method is called (endlessly).

    :param get_engineering_report: Return value of StruxAnalysis.get_engineering_report.
    :param get_updated_esa_model: Return value of StruxAnalysis.get_updated_esa_model.
    :param get_xml_output_file: Return value of StruxAnalysis.get_xml_output_file.
    )doc";

}  // namespace

// The three parameters are positional-or-keyword, default to None and follow kEntries order.
const rt::Def mock_strux_analysis = rt::Def("mock_StruxAnalysis",
                                            {{"get_engineering_report", kFiles, rt::none},
                                             {"get_updated_esa_model", kFiles, rt::none},
                                             {"get_xml_output_file", kFiles, rt::none}},
                                            &strux)
                                        .returns("Callable")
                                        .doc(kDoc);

}  // namespace ostrel::testing::analysis
