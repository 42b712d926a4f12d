// MockedEntity: an entity of the kit's entity API held in memory. Each method
// first checks its call against the kit's `Entity` method of the same name,
// then answers from the values the entity was made with; nothing changes the
// entity.

#include "testing.hpp"

namespace ostrel::testing {

namespace {

// Reporting Entity as __class__ lets isinstance(double, Entity) pass even though the double does
// not subclass Entity.
ref entity_class(const rt::Call& call) { return call.global<"Entity">(); }

// The twelve values, in the order in which the constructor sets them.
ref entity_init(const rt::Call& call) {
    auto [self, entity_id, name, entity_type, last_saved_params, last_saved_summary, get_file, parent, children,
          siblings, revisions, invalid, workspace_id] = call.args<13>();
    rt::setattr(self, id<"_id">(), entity_id);
    rt::setattr(self, id<"_name">(), name);
    // A falsy entity_type gets a fresh MockedEntityType() for this entity, so defaults are never
    // shared between entities.
    ref type = ref::borrow(entity_type);
    if (!rt::truth(entity_type)) {
        ref cls = call.global<"MockedEntityType">();
        type = rt::check(PyObject_CallNoArgs(cls.get()));
    }
    rt::setattr(self, id<"_entity_type">(), type.get());
    ref params = ref::borrow(Py_None);
    // Only None stays None, which makes the last_saved_params property raise AttributeError. Any
    // other value, an empty dict included, is stored as a Munch and returned.
    if (last_saved_params != Py_None) {
        ref munch = call.global<"Munch">();
        params = rt::call(munch.get(), last_saved_params);
    }
    rt::setattr(self, id<"_last_saved_params">(), params.get());
    rt::setattr(self, id<"_last_saved_summary">(), last_saved_summary);
    rt::setattr(self, id<"_get_file">(), get_file);
    rt::setattr(self, id<"_parent">(), parent);
    // Falsy children or siblings, such as None or an empty tuple, become a new empty list for each
    // entity, so no default list is shared.
    ref held = rt::truth(children) ? ref::borrow(children) : rt::check(PyList_New(0));
    rt::setattr(self, id<"_children">(), held.get());
    held = rt::truth(siblings) ? ref::borrow(siblings) : rt::check(PyList_New(0));
    rt::setattr(self, id<"_siblings">(), held.get());
    // Falsy revisions give a one-item list holding a default MockedEntityRevision.
    if (rt::truth(revisions)) {
        held = ref::borrow(revisions);
    } else {
        ref cls = call.global<"MockedEntityRevision">();
        ref revision = rt::check(PyObject_CallNoArgs(cls.get()));
        held = rt::check(PyList_New(1));
        // PyList_SET_ITEM steals a reference, so release() hands the revision's reference to the
        // list instead of dropping it.
        PyList_SET_ITEM(held.get(), 0, revision.release());
    }
    rt::setattr(self, id<"_revisions">(), held.get());
    // Stored as given. is_invalid later tests its truthiness, so any truthy value marks the entity
    // invalid.
    rt::setattr(self, id<"_invalid">(), invalid);
    rt::setattr(self, id<"_workspace_id">(), workspace_id);
    return {};
}

bool is_invalid(PyObject* self) {
    ref invalid = rt::getattr(self, id<"_invalid">());
    return rt::truth(invalid.get());
}

// Raises the kit's error `Error` when the entity is invalid.
template <fixed_string Error>
void require_valid(const rt::Call& call, PyObject* self) {
    if (is_invalid(self)) raise_kit_error<Error>(call, nullptr);
}

// Getter of the id, name and entity_type properties. It returns the stored attribute, or raises
// EntityNotFoundError when the entity is invalid.
template <fixed_string Attribute>
ref valid_attribute(const rt::Call& call) {
    require_valid<"EntityNotFoundError">(call, call[0]);
    return rt::getattr(call[0], id<Attribute>());
}

// An invalid entity raises EntityNotFoundError before the None test, and a stored None gives a
// bare AttributeError, as if the property were absent.
ref last_saved_params(const rt::Call& call) {
    ref params = valid_attribute<"_last_saved_params">(call);
    if (params.get() == Py_None) rt::raise_value(PyExc_AttributeError);
    return params;
}

// Makes the same two checks as last_saved_params, then passes the stored value through
// _deserialize_summary.
ref last_saved_summary(const rt::Call& call) {
    ref summary = valid_attribute<"_last_saved_summary">(call);
    if (summary.get() == Py_None) rt::raise_value(PyExc_AttributeError);
    try {
        ref deserialize = call.global<"_deserialize_summary">();
        return rt::call(deserialize.get(), summary.get());
    } catch (const rt::python_error&) {
        // Only Exception subclasses become ValueError. Others, such as KeyboardInterrupt,
        // propagate unchanged.
        if (!rt::error_is(PyExc_Exception)) throw;
    }
    ref error = rt::take_error();
    rt::Handling handling(error.get());
    ref message = rt::new_str("Invalid last_saved_summary provided");
    // The ValueError is raised with the deserialisation error as its cause.
    rt::raise_message_from(PyExc_ValueError, message.get(), error.get());
}

// ---- methods --------------------------------------------------------------------------------------
// Parameters after `self` come in code order: named ones, keyword-only ones, *args, **kwargs.

ref get_file(const rt::Call& call) {
    auto [self, args, kwargs] = call.args<3>();
    // The call is checked against Entity.get_file first, so a call that does not fit fails there
    // even on an invalid entity. The methods below keep the same order.
    bind_to_kit<"Entity", "get_file">(call, {}, args, {}, kwargs);
    require_valid<"EntityNotFoundError">(call, self);
    ref file = rt::getattr(self, id<"_get_file">());
    // A get_file left at None, or at any other falsy value, raises ValueError instead of
    // returning.
    if (rt::truth(file.get())) return file;
    rt::raise_value(PyExc_ValueError);
}

ref parent(const rt::Call& call) {
    auto [self, args, kwargs] = call.args<3>();
    bind_to_kit<"Entity", "parent">(call, {}, args, {}, kwargs);
    ref stored = rt::getattr(self, id<"_parent">());
    // This method raises no validity error. An invalid entity, or one made without a parent,
    // answers with a new MockedEntity(invalid=True), whose properties then raise
    // EntityNotFoundError.
    if (rt::truth(stored.get()) && !is_invalid(self)) return stored;
    ref cls = call.global<"MockedEntity">();
    return call_with(cls.get(), {}, {{id<"invalid">(), Py_True}});
}

// `children` and `siblings`: the stored sequence (filtered by type name when
// names are given) in a new entity list that fails when used if the entity
// is invalid.
template <fixed_string Method, fixed_string Stored>
ref related(const rt::Call& call) {
    auto [self, entity_type_names, args, kwargs] = call.args<4>();
    // entity_type_names is passed to bind as a keyword, so Entity's method must accept it by that
    // name.
    bind_to_kit<"Entity", Method>(call, {}, args, {{id<"entity_type_names">(), entity_type_names}}, kwargs);
    ref error = ref::borrow(Py_None);
    // The error is the class itself, not an instance, and building the list never raises it, so
    // children() on an invalid entity returns normally.
    if (is_invalid(self)) error = call.global<"EntityNotFoundError">();
    ref entities = rt::getattr(self, id<Stored>());
    // An empty names list is not None, so it filters out every entity and gives an empty list.
    if (entity_type_names != Py_None) {
        ref filtered = rt::check(PyList_New(0));
        ref items = rt::check(PyObject_GetIter(entities.get()));
        while (ref child = ref::steal(PyIter_Next(items.get()))) {
            ref type = rt::getattr(child.get(), id<"entity_type">());
            ref name = rt::getattr(type.get(), id<"name">());
            // Membership is tested with `in` on entity_type.name. For example, children a (type
            // 'Beam') and b (type 'Column') with names ['Beam'] give [a].
            if (rt::check(PySequence_Contains(entity_type_names, name.get())))
                rt::check(PyList_Append(filtered.get(), child.get()));
        }
        if (PyErr_Occurred()) rt::raise();
        // Without names, the stored sequence itself goes into the list, while with names the new
        // filtered list does.
        entities = filtered;
    }
    ref list = call.global<"MockedEntityList">();
    // error is passed by keyword because MockedEntityList takes it after a bare *.
    return call_with(list.get(), {entities.get()}, {{id<"error">(), error.get()}});
}

ref create_child(const rt::Call& call) {
    auto [self, entity_type_name, name, params, args, kwargs] = call.args<6>();
    bind_to_kit<"Entity", "create_child">(call, {entity_type_name, name}, args, {{id<"params">(), params}}, kwargs);
    // Refused names are checked before validity, and only when params is truthy. Both failures
    // raise EntityCreateError.
    if (rt::truth(params) && holds_refused_name(call, params)) raise_kit_error<"EntityCreateError">(call, nullptr);
    require_valid<"EntityCreateError">(call, self);
    ref type_class = call.global<"MockedEntityType">();
    // The new type takes entity_type_name as its name and keeps the default id of 1.
    ref type = rt::call(type_class.get(), entity_type_name);
    ref cls = call.global<"MockedEntity">();
    // The child gets the name, type, params and self as parent. Every other field takes its
    // default, so its id is 1 and its params may be None.
    return call_with(cls.get(), {},
                     {{id<"name">(), name},
                      {id<"entity_type">(), type.get()},
                      {id<"last_saved_params">(), params},
                      {id<"parent">(), self}});
}

ref delete_entity(const rt::Call& call) {
    auto [self, args, kwargs] = call.args<3>();
    bind_to_kit<"Entity", "delete">(call, {}, args, {}, kwargs);
    // Only the call and validity are checked. The entity is not marked invalid afterwards.
    require_valid<"EntityDeleteError">(call, self);
    return {};
}

// Uses copy.deepcopy of the whole entity, so the copy keeps the same id and the original is left
// as it was.
ref deep_copy(const rt::Call& call, PyObject* self) {
    ref copy = call.global<"copy">();
    ref deepcopy = rt::getattr(copy.get(), id<"deepcopy">());
    return rt::call(deepcopy.get(), self);
}

ref rename(const rt::Call& call) {
    auto [self, name, args, kwargs] = call.args<4>();
    bind_to_kit<"Entity", "rename">(call, {name}, args, {}, kwargs);
    require_valid<"EntityReviseError">(call, self);
    ref renamed = deep_copy(call, self);
    rt::setattr(renamed.get(), id<"_name">(), name);
    return renamed;
}

ref revisions(const rt::Call& call) {
    auto [self, args, kwargs] = call.args<3>();
    bind_to_kit<"Entity", "revisions">(call, {}, args, {}, kwargs);
    require_valid<"EntityNotFoundError">(call, self);
    ref stored = rt::getattr(self, id<"_revisions">());
    // Returns a new list on each call, so changing it does not change the stored revisions.
    return rt::check(PySequence_List(stored.get()));
}

ref set_params(const rt::Call& call) {
    auto [self, params, args, kwargs] = call.args<4>();
    bind_to_kit<"Entity", "set_params">(call, {params}, args, {}, kwargs);
    // Unlike in create_child, params is required and is always checked for refused names, before
    // validity. Both failures raise EntityReviseError.
    if (holds_refused_name(call, params)) raise_kit_error<"EntityReviseError">(call, nullptr);
    require_valid<"EntityReviseError">(call, self);
    ref updated = deep_copy(call, self);
    ref munch = call.global<"Munch">();
    // The copy's params become a Munch of the given params, and the original entity keeps its old
    // ones.
    ref values = rt::call(munch.get(), params);
    rt::setattr(updated.get(), id<"_last_saved_params">(), values.get());
    return updated;
}

constexpr const char* kEntityDoc = R"doc(
        Double of :class:`ostrel.api_v1.Entity`, answering from the values it is made with.

        Each method first checks its arguments against the same method of ``Entity``. ``rename`` and
        ``set_params`` return a changed copy, ``create_child`` a new entity and ``delete`` nothing: the
        entity itself never changes.

        Example::

            params = mock_params({'length': 4.5}, MyParametrization)
            entity = MockedEntity(entity_id=3, name='Beam 1', last_saved_params=params)

        :param entity_id: return value of ``Entity.id``.
        :param name: return value of ``Entity.name``.
        :param entity_type: return value of ``Entity.entity_type`` (none: a ``MockedEntityType()``).
        :param last_saved_params: return value of ``Entity.last_saved_params`` (made a ``Munch``).
        :param last_saved_summary: the summary that ``Entity.last_saved_summary`` deserialises.
        :param get_file: return value of ``Entity.get_file()``.
        :param parent: return value of ``Entity.parent()`` (none: an invalid entity).
        :param children: the entities of ``Entity.children()``.
        :param siblings: the entities of ``Entity.siblings()``.
        :param revisions: return value of ``Entity.revisions()`` (none: one ``MockedEntityRevision()``).
        :param invalid: true for an entity whose API calls fail, as those of a deleted entity do.
        )doc";

}  // namespace

// Only the __class__ property links the double to Entity. Every constructor parameter is
// keyword-only, and each method takes *args and **kwargs so that any call reaches bind_to_kit to
// be checked.
const rt::Class mocked_entity{
    .name = "MockedEntity",
    .body = {
        rt::Def("__class__", {{"self"}}, &entity_class).returns("Type").property(),
        rt::Def("__init__",
                {{"self"},
                 {"*"},
                 {"entity_id", "int", rt::integer(1)},
                 {"name", "str", rt::text("Mocked Entity")},
                 {"entity_type", "MockedEntityType", rt::none},
                 {"last_saved_params", "Union[dict, Munch]", rt::none},
                 {"last_saved_summary", "dict", rt::none},
                 {"get_file", "File", rt::none},
                 {"parent", "'MockedEntity'", rt::none},
                 {"children", "Sequence['MockedEntity']", rt::none},
                 {"siblings", "Sequence['MockedEntity']", rt::none},
                 {"revisions", "Sequence[MockedEntityRevision]", rt::none},
                 {"invalid", "bool", rt::boolean_value(false)},
                 {"workspace_id", "int", rt::integer(1)}},
                &entity_init)
            .doc(kEntityDoc),
        rt::Def("id", {{"self"}}, &valid_attribute<"_id">).returns("int").property(),
        rt::Def("name", {{"self"}}, &valid_attribute<"_name">).returns("str").property(),
        rt::Def("entity_type", {{"self"}}, &valid_attribute<"_entity_type">).returns("MockedEntityType").property(),
        rt::Def("last_saved_params", {{"self"}}, &last_saved_params).returns("Munch").property(),
        rt::Def("last_saved_summary", {{"self"}}, &last_saved_summary).returns("Munch").property(),
        rt::Def("get_file", {{"self"}, {"*args", "Any"}, {"**kwargs", "Any"}}, &get_file).returns("File"),
        rt::Def("parent", {{"self"}, {"*args", "Any"}, {"**kwargs", "Any"}}, &parent).returns("'MockedEntity'"),
        rt::Def("children",
                {{"self"}, {"*args", "Any"}, {"entity_type_names", "List[str]", rt::none}, {"**kwargs", "Any"}},
                &related<"children", "_children">)
            .returns("'MockedEntityList'"),
        rt::Def("siblings",
                {{"self"}, {"*args", "Any"}, {"entity_type_names", "List[str]", rt::none}, {"**kwargs", "Any"}},
                &related<"siblings", "_siblings">)
            .returns("'MockedEntityList'"),
        rt::Def("create_child",
                {{"self"},
                 {"entity_type_name", "str"},
                 {"name", "str"},
                 {"*args", "Any"},
                 {"params", "Union[dict, Munch]", rt::none},
                 {"**kwargs", "Any"}},
                &create_child)
            .returns("'MockedEntity'"),
        rt::Def("delete", {{"self"}, {"*args", "Any"}, {"**kwargs", "Any"}}, &delete_entity).returns("None"),
        rt::Def("rename", {{"self"}, {"name", "str"}, {"*args", "Any"}, {"**kwargs", "Any"}}, &rename)
            .returns("'MockedEntity'"),
        rt::Def("revisions", {{"self"}, {"*args", "Any"}, {"**kwargs", "Any"}}, &revisions)
            .returns("List[MockedEntityRevision]"),
        rt::Def("set_params", {{"self"}, {"params", "Union[dict, Munch]"}, {"*args", "Any"}, {"**kwargs", "Any"}},
                &set_params)
            .returns("'MockedEntity'"),
    },
};

}  // namespace ostrel::testing
