// mock_API: the kit's entity API answered from the values the test gives for
// each method, one per call, or from defaults made of the entity doubles.

#include "testing.hpp"

namespace ostrel::testing {

namespace {

// The factory's parameters; each names the API method whose results it gives.
constexpr const char* kSingleResultEntries[] = {"get_entity",        "create_child_entity", "generate_upload_url",
                                                "get_current_user",  "get_entity_parent",   "get_entity_file",
                                                "rename_entity",     "set_entity_params"};
// These five entries go through list_source in the factory and the eight above through
// single_result_source; get_entity_revisions is among these five, yet its mocked method reads the
// resolver directly, so its items come back as given rather than wrapped in MockedEntityList.
constexpr const char* kListEntries[] = {"get_entities_by_type", "get_entity_children", "get_entity_siblings",
                                        "get_root_entities", "get_entity_revisions"};

// ---- resolution of the given values -------------------------------------------------------------

// handle_generic_entry(entry), over the captured `iterables` and `loc`.
ref handle_generic_entry_impl(const rt::Call& call) {
    PyObject* entry = call[0];
    ref iterables = call.captured(0);
    // The source is the table entry prepared by the factory, possibly an iterator that every call
    // of this entry advances.
    ref source = rt::check(PyObject_GetItem(iterables.get(), entry));
    ref stop;
    ref item;
    // A TypeError from taking the next item is read as a source that is no iterator (None, a dict,
    // a flat list, a single object), and that source is returned as it is on every call; any other
    // error propagates.
    try {
        item = rt::next_item(source.get(), stop);
    } catch (const rt::python_error&) {
        if (!rt::error_is(PyExc_TypeError)) throw;
        PyErr_Clear();
        return rt::check(PyObject_GetItem(iterables.get(), entry));
    }
    if (item) return item;
    // An empty result means the iterator is used up: the error names the entry and the length of
    // the value the test gave, e.g. get_entity=[a, b] fails on the third call reporting 2, and the
    // callers below catch it as a ValueError.
    raise_exhausted(stop, "API().", entry, "mock_API", [&] {
        ref value = rt::check(PyObject_GetItem(call.captured(1).get(), entry));
        return length(value.get());
    });
}

// _mocked_get_entities(entry, *, error=None), over `handle_generic_entry` and `iterables`.
ref mocked_get_entities_impl(const rt::Call& call) {
    // `error` is keyword-only and defaults to None; captured(0) is the resolver and captured(1)
    // the table.
    auto [entry, error] = call.args<2>();
    ref source = rt::check(PyObject_GetItem(call.captured(1).get(), entry));
    // None gives a new empty MockedEntityList on every call, tested here so the resolver is never
    // asked for a None source.
    if (source.get() == Py_None) {
        ref list = call.global<"MockedEntityList">();
        ref empty = rt::check(PyList_New(0));
        return rt::call(list.get(), empty.get());
    }
    ref entities;
    try {
        entities = rt::call(call.captured(0).get(), entry);
    } catch (const rt::python_error&) {
        // A ValueError from the resolver, exhaustion included, is not raised here: the call
        // returns an empty list whose `error` keyword gets the given class when truthy, else
        // EntityNotFoundError; any other error propagates.
        if (!rt::error_is(PyExc_ValueError)) throw;
        ref exhausted = rt::take_error();
        rt::Handling handling(exhausted.get());
        ref list = call.global<"MockedEntityList">();
        ref empty = rt::check(PyList_New(0));
        ref deferred = rt::truth(error) ? ref::borrow(error) : call.global<"EntityNotFoundError">();
        return call_with(list.get(), {empty.get()}, {{id<"error">(), deferred.get()}});
    }
    ref list = call.global<"MockedEntityList">();
    // Each call wraps one resolver result: with get_entity_children=[[a], [b]] the first call
    // wraps [a], the second [b], the third returns an empty list carrying the error; a flat list
    // is wrapped anew on every call.
    return rt::call(list.get(), entities.get());
}

// The capture order iterables, loc matches captured(0) and captured(1) in
// handle_generic_entry_impl; loc serves only the exhaustion message.
const rt::Def handle_generic_entry = rt::Def("handle_generic_entry", {{"entry", "str"}}, &handle_generic_entry_impl)
                                         .returns("Any")
                                         .qualname("mock_API.<locals>.handle_generic_entry")
                                         .captures({"iterables", "loc"});
// The capture order handle_generic_entry, iterables matches captured(0) and captured(1) in
// mocked_get_entities_impl.
const rt::Def mocked_get_entities =
    rt::Def("_mocked_get_entities", {{"entry", "str"}, {"*"}, {"error", "Type[Exception]", rt::none}},
            &mocked_get_entities_impl)
        .returns("MockedEntityList")
        .qualname("mock_API.<locals>._mocked_get_entities")
        .captures({"handle_generic_entry", "iterables"});

// ---- the mocked methods ---------------------------------------------------------------------------
// Single-result methods capture `handle_generic_entry` and `iterables`; the
// entity-list methods capture `_mocked_get_entities`.

// iterables[entry]: None when the test configured nothing.
template <fixed_string Entry>
ref source_of(const rt::Call& call) {
    // captured(1) is the table for every method built with kSingleCaptures; None here means the
    // test passed None, since both source builders keep None as it is.
    return rt::check(PyObject_GetItem(call.captured(1).get(), id<Entry>()));
}

// handle_generic_entry(entry); `on_exhausted(error)` answers the exhaustion ValueError.
template <fixed_string Entry, class OnExhausted>
ref next_value(const rt::Call& call, OnExhausted&& on_exhausted) {
    // Any ValueError from the resolver, not only exhaustion, goes to `on_exhausted`; other errors
    // propagate. The error is taken after the catch and held in a Handling scope while
    // `on_exhausted` builds a value or raises with it as cause.
    try {
        return rt::call(call.captured(0).get(), id<Entry>());
    } catch (const rt::python_error&) {
        if (!rt::error_is(PyExc_ValueError)) throw;
    }
    ref error = rt::take_error();
    rt::Handling handling(error.get());
    return on_exhausted(error.get());
}

// The exhaustion error passes unchanged.
template <fixed_string Entry>
ref next_value(const rt::Call& call) {
    // generate_upload_url and get_current_user use this form, so their exhaustion error reaches
    // the test unchanged.
    return rt::call(call.captured(0).get(), id<Entry>());
}

// The workspace of the nine methods that take one: 1 unless the call gave it.
void default_workspace(PyObject* kwargs) {
    // The call's own kwargs dict is changed before binding, so the binding sees workspace_id=1
    // unless the caller passed that keyword; a passed workspace_id, even None, is kept.
    const int present = rt::check(PyDict_Contains(kwargs, id<"workspace_id">()));
    if (!present) {
        ref one = rt::new_int(1);
        rt::check(PyDict_SetItem(kwargs, id<"workspace_id">(), one.get()));
    }
}

// Keywords only, no positional arguments; every call makes a new entity.
ref new_entity(const rt::Call& call, std::initializer_list<Keyword> keywords) {
    ref cls = call.global<"MockedEntity">();
    return call_with(cls.get(), {}, keywords);
}

// The error is ignored: exhaustion of get_entity or get_entity_parent yields
// MockedEntity(invalid=True) instead of raising.
ref invalid_entity(const rt::Call& call, PyObject*) { return new_entity(call, {{id<"invalid">(), Py_True}}); }

template <fixed_string Error>
auto raise_caused(const rt::Call& call) {
    // A handler for next_value that raises the kit error `Error` with the exhaustion error as
    // cause; `call` is captured by reference, which holds because next_value runs the handler
    // before it returns.
    return [&call](PyObject* cause) -> ref { raise_kit_error<Error>(call, cause); };
}

ref mocked_get_entity(const rt::Call& call) {
    auto [id_, args, kwargs] = call.args<3>();
    // Binding against the kit's method comes first on every call, whatever the source holds.
    bind_to_kit<"_API", "get_entity">(call, {id_}, args, {}, kwargs);
    // None gives a new entity carrying the requested id: get_entity(5) returns
    // MockedEntity(entity_id=5).
    if (source_of<"get_entity">(call).get() == Py_None) return new_entity(call, {{id<"entity_id">(), id_}});
    return next_value<"get_entity">(call, [&](PyObject* e) { return invalid_entity(call, e); });
}

ref mocked_create_child_entity(const rt::Call& call) {
    auto [parent_entity_id, entity_type_name, name, params, args, kwargs] = call.args<6>();
    bind_to_kit<"_API", "create_child_entity">(call, {parent_entity_id, entity_type_name, name}, args,
                                               {{id<"params">(), params}}, kwargs);
    // The refused-name check runs before the source is looked at, so it raises EntityCreateError
    // without cause even when values are configured; a falsy `params`, the None default among
    // them, skips it.
    if (rt::truth(params) && holds_refused_name(call, params)) raise_kit_error<"EntityCreateError">(call, nullptr);
    // None builds the entity from the call itself: its name, a MockedEntityType of
    // entity_type_name, and params, possibly None, as last_saved_params.
    if (source_of<"create_child_entity">(call).get() == Py_None) {
        ref type_class = call.global<"MockedEntityType">();
        ref type = rt::call(type_class.get(), entity_type_name);
        return new_entity(call, {{id<"name">(), name}, {id<"entity_type">(), type.get()},
                                 {id<"last_saved_params">(), params}});
    }
    // Exhaustion becomes EntityCreateError caused by the exhaustion error.
    return next_value<"create_child_entity">(call, raise_caused<"EntityCreateError">(call));
}

ref mocked_delete_entity(const rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    // delete_entity has no source and captures nothing, so the factory makes it without captured
    // values; only the binding runs.
    bind_to_kit<"_API", "delete_entity">(call, {}, args, {}, kwargs);
    return {};
}

ref mocked_generate_upload_url(const rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    bind_to_kit<"_API", "generate_upload_url">(call, {}, args, {}, kwargs);
    // None gives a new empty dict on every call; a dict the test supplies is kept whole and
    // returned on every call.
    if (source_of<"generate_upload_url">(call).get() == Py_None) return rt::check(PyDict_New());
    return next_value<"generate_upload_url">(call);
}

ref mocked_get_current_user(const rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    bind_to_kit<"_API", "get_current_user">(call, {}, args, {}, kwargs);
    // None gives a new MockedUser() on every call.
    if (source_of<"get_current_user">(call).get() == Py_None) {
        ref cls = call.global<"MockedUser">();
        return rt::check(PyObject_CallNoArgs(cls.get()));
    }
    return next_value<"get_current_user">(call);
}

// The four entity-list methods; `Deferred` names the error of a used-up
// list, or is empty for the default.
template <fixed_string Entry, fixed_string Deferred>
ref mocked_entity_list(const rt::Call& call) {
    // The None check and the wrapping into MockedEntityList happen inside _mocked_get_entities,
    // reached through captured(0).
    auto [args, kwargs] = call.args<2>();
    default_workspace(kwargs);
    bind_to_kit<"_API", Entry>(call, {}, args, {}, kwargs);
    // Only get_entities_by_type names an error, so its used-up list carries ValueError; the other
    // three pass no `error` keyword and get EntityNotFoundError from _mocked_get_entities.
    if constexpr (Deferred.chars[0] != '\0') {
        ref error = call.global<Deferred>();
        return call_with(call.captured(0).get(), {id<Entry>()}, {{id<"error">(), error.get()}});
    } else {
        return rt::call(call.captured(0).get(), id<Entry>());
    }
}

ref mocked_get_entity_parent(const rt::Call& call) {
    auto [entity_id, args, kwargs] = call.args<3>();
    default_workspace(kwargs);
    bind_to_kit<"_API", "get_entity_parent">(call, {entity_id}, args, {}, kwargs);
    // None gives a parent whose only child has the requested id: get_entity_parent(7) returns
    // MockedEntity(children=[MockedEntity(entity_id=7)]).
    if (source_of<"get_entity_parent">(call).get() == Py_None) {
        ref child = new_entity(call, {{id<"entity_id">(), entity_id}});
        ref children = rt::check(PyList_New(1));
        // PyList_SET_ITEM steals the reference, hence release(); the new list's one slot must be
        // filled before the list is used.
        PyList_SET_ITEM(children.get(), 0, child.release());
        return new_entity(call, {{id<"children">(), children.get()}});
    }
    return next_value<"get_entity_parent">(call, [&](PyObject* e) { return invalid_entity(call, e); });
}

ref mocked_get_entity_revisions(const rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    default_workspace(kwargs);
    bind_to_kit<"_API", "get_entity_revisions">(call, {}, args, {}, kwargs);
    // None gives a new list [MockedEntityRevision()] on every call; a configured value is returned
    // as the resolver yields it.
    if (source_of<"get_entity_revisions">(call).get() == Py_None) {
        ref cls = call.global<"MockedEntityRevision">();
        ref revision = rt::check(PyObject_CallNoArgs(cls.get()));
        ref revisions = rt::check(PyList_New(1));
        PyList_SET_ITEM(revisions.get(), 0, revision.release());
        return revisions;
    }
    // Exhaustion becomes EntityNotFoundError caused by the exhaustion error.
    return next_value<"get_entity_revisions">(call, raise_caused<"EntityNotFoundError">(call));
}

ref mocked_get_entity_file(const rt::Call& call) {
    auto [args, kwargs] = call.args<2>();
    default_workspace(kwargs);
    bind_to_kit<"_API", "get_entity_file">(call, {}, args, {}, kwargs);
    // None returns the module's _DEFAULT_FILE, the same object on every call.
    if (source_of<"get_entity_file">(call).get() == Py_None) return call.global<"_DEFAULT_FILE">();
    // Exhaustion raises a new ValueError with the exhaustion error as cause, not a kit error.
    return next_value<"get_entity_file">(call, [](PyObject* cause) -> ref { rt::raise_from(PyExc_ValueError, cause); });
}

ref mocked_rename_entity(const rt::Call& call) {
    auto [entity_id, name, args, kwargs] = call.args<4>();
    default_workspace(kwargs);
    bind_to_kit<"_API", "rename_entity">(call, {entity_id, name}, args, {}, kwargs);
    // None gives MockedEntity(entity_id, name) from the call's arguments; exhaustion becomes
    // EntityReviseError.
    if (source_of<"rename_entity">(call).get() == Py_None)
        return new_entity(call, {{id<"entity_id">(), entity_id}, {id<"name">(), name}});
    return next_value<"rename_entity">(call, raise_caused<"EntityReviseError">(call));
}

ref mocked_set_entity_params(const rt::Call& call) {
    auto [entity_id, params, args, kwargs] = call.args<4>();
    default_workspace(kwargs);
    bind_to_kit<"_API", "set_entity_params">(call, {entity_id, params}, args, {}, kwargs);
    // Here `params` is required, so the refused-name check runs on every call, before the source,
    // raising EntityReviseError without cause.
    if (holds_refused_name(call, params)) raise_kit_error<"EntityReviseError">(call, nullptr);
    // None gives an entity with the requested id and params as last_saved_params.
    if (source_of<"set_entity_params">(call).get() == Py_None)
        return new_entity(call, {{id<"entity_id">(), entity_id}, {id<"last_saved_params">(), params}});
    return next_value<"set_entity_params">(call, raise_caused<"EntityReviseError">(call));
}

// ---- declarations ---------------------------------------------------------------------------------

#define OSTREL_MOCKED(name) "mock_API.<locals>." name

// The factory chooses each method's captured values by the size of its capture list: two names get
// the resolver and the table, one gets _mocked_get_entities, none gets nothing; the order here
// fixes captured(0) and captured(1).
const std::vector<const char*> kSingleCaptures{"handle_generic_entry", "iterables"};
const std::vector<const char*> kListCaptures{"_mocked_get_entities"};

// The factory hands these closures to the decorator in this array's order, which is the order of
// kMockedMethods; the two lists change together.
const rt::Def mocked_methods[] = {
    rt::Def("mocked_get_entity", {{"id_", "int"}, {"*args", "Any"}, {"**kwargs", "Any"}}, &mocked_get_entity)
        .returns("MockedEntity")
        .qualname(OSTREL_MOCKED("mocked_get_entity"))
        .captures(kSingleCaptures),
    rt::Def("mocked_create_child_entity",
            {{"parent_entity_id", "int"},
             {"entity_type_name", "str"},
             {"name", "str"},
             {"*args", "Any"},
             {"params", "Union[dict, Munch]", rt::none},
             {"**kwargs", "Any"}},
            &mocked_create_child_entity)
        .returns("MockedEntity")
        .qualname(OSTREL_MOCKED("mocked_create_child_entity"))
        .captures(kSingleCaptures),
    rt::Def("mocked_delete_entity", {{"*args", "Any"}, {"**kwargs", "Any"}}, &mocked_delete_entity)
        .returns("None")
        .qualname(OSTREL_MOCKED("mocked_delete_entity")),
    rt::Def("mocked_generate_upload_url", {{"*args", "Any"}, {"**kwargs", "Any"}}, &mocked_generate_upload_url)
        .returns("dict")
        .qualname(OSTREL_MOCKED("mocked_generate_upload_url"))
        .captures(kSingleCaptures),
    rt::Def("mocked_get_current_user", {{"*args", "Any"}, {"**kwargs", "Any"}}, &mocked_get_current_user)
        .returns("MockedUser")
        .qualname(OSTREL_MOCKED("mocked_get_current_user"))
        .captures(kSingleCaptures),
    rt::Def("mocked_get_entities_by_type", {{"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_entity_list<"get_entities_by_type", "ValueError">)
        .returns("MockedEntityList")
        .qualname(OSTREL_MOCKED("mocked_get_entities_by_type"))
        .captures(kListCaptures),
    rt::Def("mocked_get_entity_children", {{"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_entity_list<"get_entity_children", "">)
        .returns("MockedEntityList")
        .qualname(OSTREL_MOCKED("mocked_get_entity_children"))
        .captures(kListCaptures),
    rt::Def("mocked_get_entity_siblings", {{"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_entity_list<"get_entity_siblings", "">)
        .returns("MockedEntityList")
        .qualname(OSTREL_MOCKED("mocked_get_entity_siblings"))
        .captures(kListCaptures),
    rt::Def("mocked_get_root_entities", {{"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_entity_list<"get_root_entities", "">)
        .returns("MockedEntityList")
        .qualname(OSTREL_MOCKED("mocked_get_root_entities"))
        .captures(kListCaptures),
    rt::Def("mocked_get_entity_parent", {{"entity_id", "int"}, {"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_get_entity_parent)
        .returns("MockedEntity")
        .qualname(OSTREL_MOCKED("mocked_get_entity_parent"))
        .captures(kSingleCaptures),
    rt::Def("mocked_get_entity_revisions", {{"*args", "Any"}, {"**kwargs", "Any"}}, &mocked_get_entity_revisions)
        .returns("List[MockedEntityRevision]")
        .qualname(OSTREL_MOCKED("mocked_get_entity_revisions"))
        .captures(kSingleCaptures),
    rt::Def("mocked_get_entity_file", {{"*args", "Any"}, {"**kwargs", "Any"}}, &mocked_get_entity_file)
        .returns("File")
        .qualname(OSTREL_MOCKED("mocked_get_entity_file"))
        .captures(kSingleCaptures),
    rt::Def("mocked_rename_entity", {{"entity_id", "int"}, {"name", "str"}, {"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_rename_entity)
        .returns("MockedEntity")
        .qualname(OSTREL_MOCKED("mocked_rename_entity"))
        .captures(kSingleCaptures),
    rt::Def("mocked_set_entity_params",
            {{"entity_id", "int"}, {"params", "Union[dict, Munch]"}, {"*args", "Any"}, {"**kwargs", "Any"}},
            &mocked_set_entity_params)
        .returns("MockedEntity")
        .qualname(OSTREL_MOCKED("mocked_set_entity_params"))
        .captures(kSingleCaptures),
};

#undef OSTREL_MOCKED

// The names under which wrapper and decorator capture the fourteen closures.
const std::vector<const char*> kMockedMethods{
    "mocked_get_entity",          "mocked_create_child_entity", "mocked_delete_entity",
    "mocked_generate_upload_url", "mocked_get_current_user",    "mocked_get_entities_by_type",
    "mocked_get_entity_children", "mocked_get_entity_siblings", "mocked_get_root_entities",
    "mocked_get_entity_parent",   "mocked_get_entity_revisions", "mocked_get_entity_file",
    "mocked_rename_entity",       "mocked_set_entity_params"};

const rt::Def wrapper =
    wrapper_def("mock_API.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_API">, kMockedMethods);
const rt::Def decorator = decorator_def("mock_API.<locals>.decorator", &decorate<wrapper>, kMockedMethods);

// ---- the factory ----------------------------------------------------------------------------------

// A single-result entry: a dictionary as it is; anything iterable as an
// iterator over it; anything else (None among them) as it is.
ref single_result_source(PyObject* value) {
    // A dict is kept whole since iter() would give its keys: generate_upload_url={'url': u} would
    // otherwise hand out 'url' instead of the dict.
    if (PyDict_Check(value)) return ref::borrow(value);
    // Anything iter() accepts becomes an iterator, so a list or tuple gives one item per call;
    // only a TypeError (None, a non-iterable object) keeps the value as it is, and other errors
    // leave the factory.
    if (ref items = ref::steal(PyObject_GetIter(value))) return items;
    if (!rt::error_is(PyExc_TypeError)) rt::raise();
    PyErr_Clear();
    return ref::borrow(value);
}

// A list entry: an iterator over the value when its item 0 is iterable (a
// sequence of sequences); otherwise the value as it is (a flat list, None).
ref list_source(PyObject* value) {
    // The probe takes value[0] and iterates it; a TypeError anywhere, from None[0] or from an item
    // 0 that cannot be iterated, keeps the value as it is for every call, while other errors
    // propagate. With [[a], [b]] item 0 is iterable, so the value becomes an iterator over its
    // inner lists.
    try {
        ref zero = rt::new_int(0);
        ref first = rt::check(PyObject_GetItem(value, zero.get()));
        rt::check(PyObject_GetIter(first.get()));
    } catch (const rt::python_error&) {
        if (!rt::error_is(PyExc_TypeError)) throw;
        PyErr_Clear();
        return ref::borrow(value);
    }
    return rt::check(PyObject_GetIter(value));
}

ref factory(const rt::Call& call) {
    // The parameters, in the order of the signature (and of the call's slots).
    constexpr const char* parameters[] = {"get_entity",          "create_child_entity", "generate_upload_url",
                                          "get_current_user",    "get_entities_by_type", "get_entity_children",
                                          "get_entity_siblings", "get_root_entities",   "get_entity_parent",
                                          "get_entity_revisions", "get_entity_file",    "rename_entity",
                                          "set_entity_params"};
    // loc maps each parameter name to its slot; the loops below look values up by name, so their
    // entry order need not follow the signature.
    ref loc = rt::check(PyDict_New());
    for (std::size_t i = 0; i < std::size(parameters); ++i)
        rt::check(PyDict_SetItem(loc.get(), rt::intern(parameters[i]), call[i]));
    ref iterables = rt::check(PyDict_New());
    for (const char* entry : kSingleResultEntries) {
        PyObject* name = rt::intern(entry);
        ref value = rt::check(PyObject_GetItem(loc.get(), name));
        rt::check(PyDict_SetItem(iterables.get(), name, single_result_source(value.get()).get()));
    }
    for (const char* entry : kListEntries) {
        PyObject* name = rt::intern(entry);
        ref value = rt::check(PyObject_GetItem(loc.get(), name));
        rt::check(PyDict_SetItem(iterables.get(), name, list_source(value.get()).get()));
    }

    // The resolver is built first because _mocked_get_entities captures it, and every mocked
    // method with captures takes one of the two.
    ref handle = rt::make_nested(call, handle_generic_entry, {iterables.get(), loc.get()});
    ref get_entities = rt::make_nested(call, mocked_get_entities, {handle.get(), iterables.get()});
    // `methods` owns the closures while `values` holds borrowed pointers to them, valid only while
    // `methods` lives, which spans the decorator call below.
    std::vector<ref> methods;
    std::vector<PyObject*> values;
    for (const rt::Def& def : mocked_methods) {
        const auto& names = def.captured_names();
        if (names.empty())
            methods.push_back(rt::make_nested(call, def, {}));
        else if (names.size() == 1)
            methods.push_back(rt::make_nested(call, def, {get_entities.get()}));
        else
            methods.push_back(rt::make_nested(call, def, {handle.get(), iterables.get()}));
        values.push_back(methods.back().get());
    }
    // The decorator receives the fourteen closures in mocked_methods order.
    return rt::make_nested(call, decorator, values);
}

constexpr const char* kDoc = R"doc(
    Decorator for a unit test of code that uses the entity API (``ostrel.api_v1.API``): each API
    method returns the value given for it, one per call, without the platform.

    Example::

        class TestController(unittest.TestCase):

            @mock_API(get_entity=[MockedEntity(entity_id=1, name='Beam'), MockedEntity(entity_id=2)],
                      get_current_user=MockedUser(first_name='Ada'))
            def test_summary(self):
                MyController().summary(...)

    Each parameter takes one of three kinds of value:

        - a sequence: each call returns the next item; a call after the last one raises an error;
        - a single object: returned on every call;
        - None (the default): a default object is returned on every call.

    The methods that return a list (``get_entities_by_type``, ``get_entity_children``,
    ``get_entity_siblings``, ``get_root_entities``, ``get_entity_revisions``) take a sequence of
    sequences for one list per call, or one sequence that is returned on every call.

    :param get_entity: return value of ``API.get_entity``.
    :param create_child_entity: return value of ``API.create_child_entity``.
    :param generate_upload_url: return value of ``API.generate_upload_url``.
    :param get_current_user: return value of ``API.get_current_user``.
    :param get_entities_by_type: return value of ``API.get_entities_by_type``.
    :param get_entity_children: return value of ``API.get_entity_children``.
    :param get_entity_siblings: return value of ``API.get_entity_siblings``.
    :param get_root_entities: return value of ``API.get_root_entities``.
    :param get_entity_parent: return value of ``API.get_entity_parent``.
    :param get_entity_revisions: return value of ``API.get_entity_revisions``.
    :param get_entity_file: return value of ``API.get_entity_file``.
    :param rename_entity: return value of ``API.rename_entity``.
    :param set_entity_params: return value of ``API.set_entity_params``.
    )doc";

constexpr const char* kEntity = "Union[Sequence[MockedEntity], MockedEntity]";
// Annotations only; the factory accepts any value for these parameters.
constexpr const char* kEntities = "Union[Sequence[Sequence[MockedEntity]], Sequence[MockedEntity]]";

}  // namespace

// The leading `*` makes every parameter keyword-only; each defaults to None.
const rt::Def mock_api = rt::Def("mock_API",
                                 {{"*"},
                                  {"get_entity", kEntity, rt::none},
                                  {"create_child_entity", kEntity, rt::none},
                                  {"generate_upload_url", "Union[Sequence[dict], dict]", rt::none},
                                  {"get_current_user", "Union[Sequence[MockedUser], MockedUser]", rt::none},
                                  {"get_entities_by_type", kEntities, rt::none},
                                  {"get_entity_children", kEntities, rt::none},
                                  {"get_entity_siblings", kEntities, rt::none},
                                  {"get_root_entities", kEntities, rt::none},
                                  {"get_entity_parent", kEntity, rt::none},
                                  {"get_entity_revisions",
                                   "Union[Sequence[Sequence[MockedEntityRevision]], Sequence[MockedEntityRevision]]",
                                   rt::none},
                                  {"get_entity_file", "Union[Sequence[File], File]", rt::none},
                                  {"rename_entity", kEntity, rt::none},
                                  {"set_entity_params", kEntity, rt::none}},
                                 &factory)
                             .returns("Callable")
                             .doc(kDoc);

}  // namespace ostrel::testing
