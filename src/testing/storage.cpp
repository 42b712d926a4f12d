// mock_Storage: the kit's storage answered from the files the test lists.

#include "testing.hpp"

namespace ostrel::testing {

namespace {

// `set` and `delete` share this body. It accepts any arguments and returns `None`.
ref do_nothing(const rt::Call&) { return {}; }

// The next item of the captured iterator over the test's value (captured
// second); the exhaustion error once it is used up.
template <fixed_string Entry>
ref next_stored(const rt::Call& call) {
    // `captured(0)` is the iterator. Each call advances it, so successive calls return the items
    // in list order.
    ref stop;
    ref item = rt::next_item(call.captured(0).get(), stop);
    if (item) return item;
    // Example: with `get=[a, b]`, calls return `a`, then `b`, and the third raises `ValueError`
    // ending "(2 items)". The count is `len` of the original value (`captured(1)`), or 0 when that
    // value is false.
    raise_exhausted(stop, "Storage().", id<Entry>(), "mock_Storage", [&] {
        ref value = call.captured(1);
        return rt::truth(value.get()) ? length(value.get()) : 0;
    });
}

const rt::Def mock_set = rt::Def("mock_set", {{"*args", "Any"}, {"**kwargs", "Any"}}, &do_nothing)
                             .returns("None")
                             .qualname("mock_Storage.<locals>.mock_set");
const rt::Def mock_delete = rt::Def("mock_delete", {{"*args", "Any"}, {"**kwargs", "Any"}}, &do_nothing)
                                .returns("None")
                                .qualname("mock_Storage.<locals>.mock_delete");
const rt::Def mock_get = rt::Def("mock_get", {{"*args", "Any"}, {"**kwargs", "Any"}}, &next_stored<"get">)
                             .returns("File")
                             .qualname("mock_Storage.<locals>.mock_get")
                             .captures({"_get", "get"});
const rt::Def mock_list = rt::Def("mock_list", {{"*args", "Any"}, {"**kwargs", "Any"}}, &next_stored<"list">)
                              .returns("Dict[str, File]")
                              .qualname("mock_Storage.<locals>.mock_list")
                              .captures({"_list", "list"});

// The names of the four closures, in the order that `factory` passes them to the decorator.
const std::vector<const char*> kPrepared{"mock_set", "mock_delete", "mock_get", "mock_list"};
const rt::Def wrapper =
    wrapper_def("mock_Storage.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_Storage">, kPrepared);
const rt::Def decorator = decorator_def("mock_Storage.<locals>.decorator", &decorate<wrapper>, kPrepared);

// iter(value) when the value is true, else an iterator over a new empty list.
ref items_of(PyObject* value) {
    // `None` or an empty sequence both give an empty iterator, so the first call already raises
    // the exhaustion error with a count of 0.
    if (rt::truth(value)) return rt::check(PyObject_GetIter(value));
    ref empty = rt::check(PyList_New(0));
    return rt::check(PyObject_GetIter(empty.get()));
}

// `_validate_storage_scope(<closure>)`, the name looked up before the closure is made.
ref validated(const rt::Call& call, const rt::Def& def, std::initializer_list<PyObject*> values) {
    // `_validate_storage_scope` is looked up before the closure is made, and then called with it;
    // its result is what gets captured.
    ref validate = call.global<"_validate_storage_scope">();
    ref closure = rt::make_nested(call, def, values);
    return rt::call(validate.get(), closure.get());
}

ref factory(const rt::Call& call) {
    auto [get, list] = call.args<2>();
    // The iterators are created once for each `mock_Storage(...)` call and held by the closures,
    // so every `get` or `list` call through them advances the same iterator.
    ref get_items = items_of(get);
    ref list_items = items_of(list);
    ref set = validated(call, mock_set, {});
    ref del = validated(call, mock_delete, {});
    // The captures come in the order `next_stored` reads them: the iterator first, then the
    // original value used for the count.
    ref getter = validated(call, mock_get, {get_items.get(), get});
    ref lister = validated(call, mock_list, {list_items.get(), list});
    return rt::make_nested(call, decorator, {set.get(), del.get(), getter.get(), lister.get()});
}

constexpr const char* kDoc = R"doc(
    Decorator for a unit test of code that uses ``ostrel.core.Storage``: ``Storage().get`` and
    ``Storage().list`` return the given objects one per call, in the order of the given lists, and
    ``Storage().set`` and ``Storage().delete`` do nothing.

    Example::

        class TestController(unittest.TestCase):

            @mock_Storage(get=[File.from_data('abc'), File.from_data('def')],
                          list=[{'data_key_1': File.from_data('x')}])
            def test_process(self):
                MyController().process(...)

    A call made after the items of a list are used up raises a ``ValueError``.

    :param get: the ``File`` objects that successive ``Storage().get(...)`` calls return.
    :param list: the dictionaries of ``File`` objects that successive ``Storage().list(...)`` calls return.
    )doc";

}  // namespace

// The bare `"*"` makes `get` and `list` keyword-only; both default to `None`.
const rt::Def mock_storage = rt::Def("mock_Storage",
                                     {{"*"},
                                      {"get", "Sequence[File]", rt::none},
                                      {"list", "Sequence[Dict[str, File]]", rt::none}},
                                     &factory)
                                 .returns("Callable")
                                 .doc(kDoc);

}  // namespace ostrel::testing
