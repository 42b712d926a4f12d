// The small doubles of the entity API: entity types, revisions and users
// (subclasses of the kit's classes), file resources and entity lists (plain
// classes that report the kit's class through a read-only `__class__`).

#include "testing.hpp"

namespace ostrel::testing {

namespace {

// `_API('', '')`: the client handed to each derived double, new for each.
ref new_client(const rt::Call& call) {
    // Each call makes a new client, so no client is shared between doubles.
    ref api = call.global<"_API">();
    ref empty = rt::new_str("");
    return rt::call(api.get(), empty.get(), empty.get());
}

ref entity_type_init(const rt::Call& call) {
    auto [self, name, entity_type_id] = call.args<3>();
    ref client = new_client(call);
    // The values go to the base in the order client, id, name, not in the double's own name-first
    // order.
    call.call_super(id<"__init__">(), {client.get(), entity_type_id, name});
    return {};
}

ref revision_init(const rt::Call& call) {
    auto [self, params, created_date, entity_revision_id] = call.args<4>();
    ref client = new_client(call);
    ref munch = call.global<"Munch">();
    // None and an empty mapping both give an empty Munch, and any other value is passed to Munch
    // as it is.
    ref source = rt::truth(params) ? ref::borrow(params) : rt::check(PyDict_New());
    ref values = rt::call(munch.get(), source.get());
    ref date = ref::borrow(created_date);
    // Any falsy created_date is replaced, not only None, while a truthy one passes through
    // unchanged.
    if (!rt::truth(created_date)) {
        ref datetime = call.global<"datetime">();
        ref datetime_class = rt::getattr(datetime.get(), id<"datetime">());
        ref year = rt::new_int(2000), month = rt::new_int(1), day = rt::new_int(1);
        date = rt::call(datetime_class.get(), year.get(), month.get(), day.get());
    }
    // The base receives client, revision id, params Munch and date, in that order.
    call.call_super(id<"__init__">(), {client.get(), entity_revision_id, values.get(), date.get()});
    return {};
}

ref user_init(const rt::Call& call) {
    auto [self, first_name, last_name, email, job_title, user_id] = call.args<6>();
    ref client = new_client(call);
    // The five names pair with the last five values, so user_id reaches the base as id_ and the
    // client is the only unnamed value.
    call.call_super(id<"__init__">(), {client.get(), user_id, first_name, last_name, email, job_title},
                    rt::names<"id_", "first_name", "last_name", "email", "job_title">());
    return {};
}

// Reporting FileResource as __class__ makes isinstance(double, FileResource) true, because
// isinstance falls back to __class__, while type() still shows the double.
ref file_resource_class(const rt::Call& call) { return call.global<"FileResource">(); }

ref file_resource_init(const rt::Call& call) {
    auto [self, file, filename] = call.args<3>();
    // A falsy file, not only None, is replaced by the module's _DEFAULT_FILE object.
    ref held = rt::truth(file) ? ref::borrow(file) : call.global<"_DEFAULT_FILE">();
    rt::setattr(self, id<"file">(), held.get());
    rt::setattr(self, id<"filename">(), filename);
    return {};
}

ref entity_list_class(const rt::Call& call) { return call.global<"EntityList">(); }

// Both values are stored as given. A set error is not raised here, but by each later len, index or
// iteration.
ref entity_list_init(const rt::Call& call) {
    auto [self, entities, error] = call.args<3>();
    rt::setattr(self, id<"_entities">(), entities);
    rt::setattr(self, id<"_error">(), error);
    return {};
}

// The list's own answer: its deferred error when it has one, else the held
// sequence's method `Method` called with `args`.
template <fixed_string Method, class... A>
ref entity_list_answer(PyObject* self, A... args) {
    // error is a class or None. When it is set, every len, [] or iter raises it, so a list made
    // for an invalid entity can be built but not read. Otherwise the method of the same name on
    // the held sequence answers, so entities must support that method.
    ref error = rt::getattr(self, id<"_error">());
    if (rt::truth(error.get())) rt::raise_value(error.get());
    ref entities = rt::getattr(self, id<"_entities">());
    ref method = rt::getattr(entities.get(), id<Method>());
    return rt::call(method.get(), args...);
}

// For example, MockedEntityList([a, b])[1] calls [a, b].__getitem__(1) and returns b.
ref entity_list_len(const rt::Call& call) { return entity_list_answer<"__len__">(call[0]); }
ref entity_list_getitem(const rt::Call& call) { return entity_list_answer<"__getitem__">(call[0], call[1]); }
ref entity_list_iter(const rt::Call& call) { return entity_list_answer<"__iter__">(call[0]); }

constexpr const char* kEntityTypeDoc = R"doc(
        Double of :class:`ostrel.api_v1.EntityType`.

        :param name: the type's name (``EntityType.name``).
        :param entity_type_id: the type's id (``EntityType.id``).
        )doc";

constexpr const char* kRevisionDoc = R"doc(
        Double of :class:`ostrel.api_v1.EntityRevision`.

        Example::

            revision = MockedEntityRevision(params={'length': 4.5})
            revision = MockedEntityRevision(params=mock_params({'length': 4.5}, MyParametrization))

        :param params: return value of ``EntityRevision.params`` (made a ``Munch``; none or empty: an empty one).
        :param created_date: return value of ``EntityRevision.created_date`` (none: 1 January 2000).
        :param entity_revision_id: return value of ``EntityRevision.id``.
        )doc";

constexpr const char* kUserDoc = R"doc(
        Double of :class:`ostrel.api_v1.User`, as ``API().get_current_user()`` returns it.

        :param first_name: the user's first name.
        :param last_name: the user's last name.
        :param email: the user's e-mail address.
        :param job_title: the user's job title.
        :param user_id: the user's id.
        )doc";

constexpr const char* kFileResourceDoc = R"doc(
        Double of :class:`ostrel.api_v1.FileResource`.

        :param file: return value of ``FileResource.file`` (none: a file with the text "mocked content").
        :param filename: return value of ``FileResource.filename``.
        )doc";

}  // namespace

// A subclass of the kit's EntityType whose defaults give the name 'MockedEntityType' and the id 1.
const rt::Class mocked_entity_type{
    .name = "MockedEntityType",
    .base = "EntityType",
    .body = {
        rt::Def("__init__",
                {{"self"}, {"name", "str", rt::text("MockedEntityType")}, {"entity_type_id", "int", rt::integer(1)}},
                &entity_type_init)
            .doc(kEntityTypeDoc)
            .super_call(),
    },
};

// params and created_date default to None, and revision_init turns them into an empty Munch and a
// fixed date.
const rt::Class mocked_entity_revision{
    .name = "MockedEntityRevision",
    .base = "EntityRevision",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"params", "Union[dict, Munch]", rt::none},
                 {"created_date", "datetime.datetime", rt::none},
                 {"entity_revision_id", "int", rt::integer(1)}},
                &revision_init)
            .doc(kRevisionDoc)
            .super_call(),
    },
};

// The bare * makes every parameter after self keyword-only, so MockedUser('Ann') fails.
const rt::Class mocked_user{
    .name = "MockedUser",
    .base = "User",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"*"},
                 {"first_name", "str", rt::text("Jane")},
                 {"last_name", "str", rt::text("Doe")},
                 {"email", "str", rt::text("jane.doe@example.com")},
                 {"job_title", "str", rt::text("Employee")},
                 {"user_id", "int", rt::integer(1)}},
                &user_init)
            .doc(kUserDoc)
            .super_call(),
    },
};

// With no base class, the double resembles FileResource only through its __class__ property.
const rt::Class mocked_file_resource{
    .name = "MockedFileResource",
    .body = {
        rt::Def("__class__", {{"self"}}, &file_resource_class).returns("Type").property(),
        rt::Def("__init__", {{"self"}, {"file", "File", rt::none}, {"filename", "str", rt::text("mocked_file.txt")}},
                &file_resource_init)
            .doc(kFileResourceDoc),
    },
};

// entities is required and positional, while error follows the bare * and can be given only by
// keyword.
const rt::Class mocked_entity_list{
    .name = "MockedEntityList",
    .body = {
        rt::Def("__class__", {{"self"}}, &entity_list_class).returns("Type").property(),
        rt::Def("__init__",
                {{"self"}, {"entities", "Sequence[MockedEntity]"}, {"*"}, {"error", "Type[Exception]", rt::none}},
                &entity_list_init),
        rt::Def("__len__", {{"self"}}, &entity_list_len).returns("int"),
        rt::Def("__getitem__", {{"self"}, {"index", "int"}}, &entity_list_getitem).returns("MockedEntity"),
        rt::Def("__iter__", {{"self"}}, &entity_list_iter).returns("Iterator[MockedEntity]"),
    },
};

}  // namespace ostrel::testing
