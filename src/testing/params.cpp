// mock_params: a plain parameter dictionary (or a JSON file of one) made into
// the parameter set a controller method receives, with entity and file
// fields answered by doubles.

#include "testing.hpp"

#include "runtime/klass.hpp"

namespace ostrel::testing {

namespace {

// ---- the field-type table ---------------------------------------------------------------------------

bool contains(PyObject* container, PyObject* key) { return rt::check(PySequence_Contains(container, key)) != 0; }

// `container[key]`. A missing key raises the container's own error, for example a `KeyError` from
// a dict.
ref item(PyObject* container, PyObject* key) { return rt::check(PyObject_GetItem(container, key)); }

// The test is Python `==`, not identity, so any object equal to the interned text matches.
bool text_equals(PyObject* value, PyObject* text) {
    return rt::check(PyObject_RichCompareBool(value, text, Py_EQ)) != 0;
}

// {item["name"]: {"type": item["type"]}} over `items`; with `skip_unnamed`,
// items without "name" are left out.
ref sub_types(PyObject* items, bool skip_unnamed) {
    // Example: items `[{"name": "a", "type": "Int"}, {"type": "Text"}]` with `skip_unnamed` give
    // `{"a": {"type": "Int"}}`. Without `skip_unnamed`, the second item raises `KeyError` at the
    // "name" lookup. When two items share a name, the later one wins.
    ref result = rt::check(PyDict_New());
    ref iterator = rt::check(PyObject_GetIter(items));
    while (ref entry = ref::steal(PyIter_Next(iterator.get()))) {
        if (skip_unnamed && !contains(entry.get(), id<"name">())) continue;
        ref name = item(entry.get(), id<"name">());
        ref type = item(entry.get(), id<"type">());
        ref described = rt::check(PyDict_New());
        rt::check(PyDict_SetItem(described.get(), id<"type">(), type.get()));
        rt::check(PyDict_SetItem(result.get(), name.get(), described.get()));
    }
    // `PyIter_Next` returns null both on exhaustion and on error. The error indicator is what
    // tells the two apart.
    if (PyErr_Occurred()) rt::raise();
    return result;
}

// Walks the groups depth first and enters each field into `table`.
void parse_groups(PyObject* table, PyObject* groups) {
    // Each nested "content" level recurses once, so the guard turns very deep nesting into a
    // Python `RecursionError` rather than a C stack overflow.
    rt::Recursion depth(" while walking the parametrization");
    ref iterator = rt::check(PyObject_GetIter(groups));
    while (ref group = ref::steal(PyIter_Next(iterator.get()))) {
        // A group with "content" is a container. Only its fields are entered, walked depth first;
        // the group itself gets no entry, even when it has a name.
        if (contains(group.get(), id<"content">())) {
            ref content = item(group.get(), id<"content">());
            parse_groups(table, content.get());
            continue;
        }
        // A group without "content" or "name" is skipped. A named one must also have "type", or
        // `item` raises.
        if (!contains(group.get(), id<"name">())) continue;
        ref entry = rt::check(PyDict_New());
        ref type = item(group.get(), id<"type">());
        rt::check(PyDict_SetItem(entry.get(), id<"type">(), type.get()));
        ref key = item(group.get(), id<"name">());
        type = item(group.get(), id<"type">());
        // Dynamic arrays take their `sub_types` from "arrayItems" and skip unnamed items. Tables
        // take theirs from "column_fields", when present, and every column must have a name.
        if (text_equals(type.get(), id<"DynamicArray">())) {
            ref items = item(group.get(), id<"arrayItems">());
            rt::check(PyDict_SetItem(entry.get(), id<"sub_types">(), sub_types(items.get(), true).get()));
        } else {
            type = item(group.get(), id<"type">());
            if (text_equals(type.get(), id<"table">()) && contains(group.get(), id<"column_fields">())) {
                ref columns = item(group.get(), id<"column_fields">());
                rt::check(PyDict_SetItem(entry.get(), id<"sub_types">(), sub_types(columns.get(), false).get()));
            }
        }
        // The table is flat, so a later field wins over an earlier one with the same name.
        // Example: `[{"content": [{"name": "x", "type": "Int"}]}, {"name": "x", "type": "Text"}]`
        // gives `{"x": {"type": "Text"}}`.
        rt::check(PyObject_SetItem(table, key.get(), entry.get()));
    }
    if (PyErr_Occurred()) rt::raise();
}

ref parse_impl(const rt::Call& call) {
    // `captured(0)` is the dict that `param_types_impl` created; `call[0]` is the `param_groups`
    // list. The function fills the dict in place and returns `None`.
    parse_groups(call.captured(0).get(), call[0]);
    return {};
}

// Declared as a local closure of `_parametrization_to_param_types`, capturing `param_types`.
const rt::Def parse = rt::Def("parse", {{"param_groups", "list"}}, &parse_impl)
                          .returns("None")
                          .qualname("_parametrization_to_param_types.<locals>.parse")
                          .captures({"param_types"});

// Builds the empty table, binds it into a `parse` closure, and walks the groups that
// `_generate_entity_type()` gives. It then returns the filled table.
ref param_types_impl(const rt::Call& call) {
    ref parametrization = ref::borrow(call[0]);
    ref table = rt::check(PyDict_New());
    ref walk = rt::make_nested(call, parse, {table.get()});
    ref base = call.global<"Parametrization">();
    // An instance of `Parametrization` is used as it is. Anything else, normally the class, is
    // called with no arguments to get one.
    if (!rt::check(PyObject_IsInstance(parametrization.get(), base.get())))
        parametrization = rt::check(PyObject_CallNoArgs(parametrization.get()));
    ref generate = rt::getattr(parametrization.get(), id<"_generate_entity_type">());
    ref groups = rt::check(PyObject_CallNoArgs(generate.get()));
    rt::call(walk.get(), groups.get());
    return table;
}

// ---- substitutes for the platform's lookups ---------------------------------------------------------

// (mapping or {})[key]; null when the key is missing.
ref lookup_or_null(PyObject* mapping, PyObject* key) {
    // Any false mapping, `None` or `{}` alike, is replaced by a new empty dict, so the lookup
    // simply misses.
    ref source = rt::truth(mapping) ? ref::borrow(mapping) : rt::check(PyDict_New());  // `mapping` is held by the caller
    ref found = ref::steal(PyObject_GetItem(source.get(), key));
    if (found) return found;
    // Only a `KeyError` means "missing". Any other lookup error propagates.
    if (!rt::error_is(PyExc_KeyError)) rt::raise();
    PyErr_Clear();
    return {};
}

ref mocked_get_entity_impl(const rt::Call& call) {
    PyObject* id_ = call[0];
    // Example: with `entities={3: e}`, id 3 gives `e` itself, while id 5 gives a new
    // `MockedEntity(entity_id=5)`. A miss creates a new object on every call.
    if (ref found = lookup_or_null(call.captured(0).get(), id_)) return found;
    ref cls = call.global<"MockedEntity">();
    return call_with(cls.get(), {}, {{id<"entity_id">(), id_}});
}

ref file_resource_init(const rt::Call& call) {
    // `call[0]` is `self` and `call[1]` is `_workspace_id`, so `call[2]` is `source_id`.
    PyObject* source_id = call[2];
    ref found = lookup_or_null(call.captured(0).get(), source_id);
    if (!found) {
        // An unknown source id leaves the resource as a bare `MockedFileResource()`.
        call.call_super(id<"__init__">(), {});
        return {};
    }
    ref file = rt::getattr(found.get(), id<"file">());
    ref filename = rt::getattr(found.get(), id<"filename">());
    // A known source id copies that resource's `file` and `filename` into the base initializer.
    call.call_super(id<"__init__">(), {file.get(), filename.get()});
    return {};
}

const rt::Def mocked_get_entity = rt::Def("mocked_get_entity", {{"id_", "int"}, {"*args", "Any"}, {"**kwargs", "Any"}},
                                          &mocked_get_entity_impl)
                                      .returns("MockedEntity")
                                      .qualname("mock_params.<locals>.mocked_get_entity")
                                      .captures({"entities"});

// A subclass of `MockedFileResource` whose `__init__` captures the test's `file_resources`.
const rt::Class file_resource_class{
    .name = "_MockedFileResource",
    .base = "MockedFileResource",
    .body = {
        rt::Def("__init__",
                {{"self"}, {"_workspace_id", "int"}, {"source_id", "int"}, {"*args", "Any"}, {"**kwargs", "Any"}},
                &file_resource_init)
            .captures({"file_resources"})
            .super_call(),
    },
};

// ---- mock_params ------------------------------------------------------------------------------------

ref mock_params_impl(const rt::Call& call) {
    // The four arguments come in their declared order; `file_resources` and `entities` default to
    // `None`.
    auto [params, parametrization, file_resources, entities] = call.args<4>();
    ref get_entity = rt::make_nested(call, mocked_get_entity, {entities});
    PyObject* resources[] = {file_resources};
    // The class is built anew on each call, so each `mock_params` call closes over its own
    // `file_resources`.
    ref resource_class = rt::make_class(file_resource_class, rt::scope_of(call),
                                        rt::id<"mock_params.<locals>._MockedFileResource">(), resources);
    ref to_param_types = call.global<"_parametrization_to_param_types">();
    ref param_types = rt::call(to_param_types.get(), parametrization);
    ref values = ref::borrow(params);
    ref file = call.global<"File">();
    // A `File` is opened with `open_binary` and parsed with `json.load` inside a `with` block, so
    // the stream closes even if parsing fails. The parsed value replaces `values`.
    if (rt::check(PyObject_IsInstance(params, file.get()))) {
        ref open_binary = rt::getattr(params, id<"open_binary">());
        ref stream = rt::check(PyObject_CallNoArgs(open_binary.get()));
        rt::with_block(stream.get(), [&](PyObject* opened) {
            ref json = call.global<"json">();
            ref load = rt::getattr(json.get(), id<"load">());
            values = rt::call(load.get(), opened);
        });
    }
    ref runner = call.global<"_mock_params">();
    ref deserialize = call.global<"_deserialize_params">();
    // `_mock_params` receives the entity getter, the resource class, the deserializer, the
    // field-type table and the raw values, in that positional order.
    return rt::call(runner.get(), get_entity.get(), resource_class.get(), deserialize.get(), param_types.get(),
                    values.get());
}

constexpr const char* kMockParamsDoc = R"doc(
    The parameter set that a controller method receives for the raw parameters ``params``, so that a
    unit test can call view and button methods directly.

    Example::

        class TestController(unittest.TestCase):

            def test_data_view(self):
                params = mock_params({'geometry': {'length': 4.5, 'support': 3}}, MyParametrization,
                                     entities={3: MockedEntity(entity_id=3, name='Support')})
                result = MyController().data_view(params=params)

            def test_from_json(self):
                params = mock_params(File.from_path('tests/params.json'), MyParametrization)

    Raw values are deserialised as the platform deserialises them: for instance a date field's text
    becomes a ``datetime.date``, an entity field's id the entity with that id, a file field's source id
    a file resource, and the rows of dynamic arrays and tables ``Munch`` objects.

    :param params: the raw parameters, a dictionary or a ``File`` holding them as JSON.
    :param parametrization: the app's parametrization, as a class or an instance.
    :param file_resources: the file resources that file fields' source ids give, by source id; a
        missing id gives a ``MockedFileResource()``.
    :param entities: the entities that entity fields' ids give, by id; a missing id gives a
        ``MockedEntity`` with that id.
    )doc";

constexpr const char* kParamTypesDoc = R"doc(
    The field types of a parametrization (a class or an instance), as one flat dictionary from each
    field's name to ``{'type': <field type>}``; dynamic arrays and tables with columns also carry
    ``'sub_types'``: a dictionary from each item's or column's name to ``{'type': <its type>}``.
    )doc";

}  // namespace

const rt::Def mock_params =
    rt::Def("mock_params",
            {{"params", "Union[dict, File]"},
             {"parametrization", "Union[Parametrization, Type[Parametrization]]"},
             {"file_resources", "Dict[int, MockedFileResource]", rt::none},
             {"entities", "Dict[int, MockedEntity]", rt::none}},
            &mock_params_impl)
        .returns("Munch")
        .doc(kMockParamsDoc);

const rt::Def parametrization_to_param_types =
    rt::Def("_parametrization_to_param_types", {{"parametrization", "Union[Parametrization, Type[Parametrization]]"}},
            &param_types_impl)
        .returns("dict")
        .doc(kParamTypesDoc);

}  // namespace ostrel::testing
