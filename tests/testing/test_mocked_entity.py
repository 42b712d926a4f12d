"""MockedEntity: an in-memory entity whose calls are checked against the kit's Entity."""
from unittest import mock

import pytest
from munch import Munch

import ostrel.testing as testing
from ostrel.api_v1 import Entity, EntityList
from ostrel.core import File
from ostrel.errors import EntityCreateError, EntityDeleteError, EntityNotFoundError, EntityReviseError
from ostrel.testing import MockedEntity, MockedEntityList, MockedEntityRevision, MockedEntityType
from leakcheck import assert_no_leak, raising


def typed(name, type_name):
    return MockedEntity(name=name, entity_type=MockedEntityType(type_name))


def test_defaults():
    entity = MockedEntity()
    assert (entity.id, entity.name, entity.entity_type.name, entity.entity_type.id) == (1, "Mocked Entity",
                                                                                           "MockedEntityType", 1)
    assert not hasattr(entity, "last_saved_params") and not hasattr(entity, "last_saved_summary")
    with pytest.raises(ValueError) as raised:
        entity.get_file()
    assert raised.value.args == ()
    parent = entity.parent()
    assert type(parent) is MockedEntity and parent._invalid is True
    children, siblings = entity.children(), entity.siblings()
    assert type(children) is MockedEntityList and len(children) == 0 and len(siblings) == 0
    [revision] = entity.revisions()
    assert type(revision) is MockedEntityRevision and revision.id == 1
    assert type(entity) is MockedEntity and entity.__class__ is Entity and isinstance(entity, Entity)
    assert entity.delete() is None and entity.id == 1


def test_values_are_held_as_given():
    children, file, parent, params = [MockedEntity(entity_id=2)], File.from_data("x"), MockedEntity(), {"a": [1]}
    entity = MockedEntity(entity_id=5, name="Beam", last_saved_params=params, get_file=file, parent=parent,
                          children=children, last_saved_summary={"s": {"value": 1}})
    assert (entity.id, entity.name, entity.get_file(), entity.parent()) == (5, "Beam", file, parent)
    saved = entity.last_saved_params
    assert type(saved) is Munch and saved == params and saved is not params and saved["a"] is params["a"]
    assert entity.last_saved_params is saved
    saved.b = 2
    assert entity.last_saved_params.b == 2
    assert entity.children()._entities is children
    children.append(MockedEntity(entity_id=3))
    assert [c.id for c in entity.children()] == [2, 3]
    assert entity.last_saved_summary == {"s": {"value": 1}}
    assert MockedEntity(last_saved_params={}).last_saved_params == Munch()
    empty = []
    assert MockedEntity(children=empty)._children is not empty


def test_positional_arguments_and_read_only_properties_are_refused():
    with pytest.raises(TypeError, match=r"takes 1 positional argument but 2 were given"):
        MockedEntity(3)
    entity = MockedEntity()
    for attribute in ("id", "__class__", "name"):
        with pytest.raises(AttributeError):
            setattr(entity, attribute, 2)


INVALID_ANSWERS = [
    (lambda e: e.id, EntityNotFoundError),
    (lambda e: e.name, EntityNotFoundError),
    (lambda e: e.entity_type, EntityNotFoundError),
    (lambda e: e.last_saved_params, EntityNotFoundError),
    (lambda e: e.last_saved_summary, EntityNotFoundError),
    (lambda e: e.get_file(), EntityNotFoundError),
    (lambda e: len(e.children()), EntityNotFoundError),
    (lambda e: list(e.siblings(entity_type_names=["Beam"])), EntityNotFoundError),
    (lambda e: e.create_child("Beam", "b"), EntityCreateError),
    (lambda e: e.delete(), EntityDeleteError),
    (lambda e: e.rename("b"), EntityReviseError),
    (lambda e: e.revisions(), EntityNotFoundError),
    (lambda e: e.set_params({}), EntityReviseError),
]


@pytest.mark.parametrize("use, error", INVALID_ANSWERS)
def test_invalid_entity_raises_bare_kit_errors(use, error):
    entity = MockedEntity(invalid=True, last_saved_params={"a": 1}, get_file=File.from_data("x"),
                          last_saved_summary={}, children=[MockedEntity()])
    with pytest.raises(error) as raised:
        use(entity)
    assert raised.value.args == () and raised.value.__cause__ is None


def test_invalid_entity_parent_is_another_invalid_entity():
    entity = MockedEntity(invalid=True, parent=MockedEntity(entity_id=4))
    parent = entity.parent()
    assert parent is not entity._parent and parent._invalid
    with pytest.raises(EntityNotFoundError):
        parent.id


@pytest.mark.parametrize("use", [
    lambda e: e.get_file(1),
    lambda e: e.parent(workspace=1),
    lambda e: e.children(1),
    lambda e: e.siblings(kind="Beam"),
    lambda e: e.create_child("Beam", "b", 1),
    lambda e: e.delete(True),
    lambda e: e.rename("b", "c"),
    lambda e: e.revisions(latest=True),
    lambda e: e.set_params({}, 1),
])
def test_calls_the_kit_entity_refuses_fail_first(use):
    for entity in (MockedEntity(), MockedEntity(invalid=True)):
        with pytest.raises(TypeError, match="too many positional arguments|got an unexpected keyword argument"):
            use(entity)


def test_calls_are_bound_to_the_kit_signature_of_the_moment():
    def rename(self, name, *, reason=None):
        pass
    with mock.patch.object(Entity, "rename", rename):
        assert MockedEntity().rename("b", reason="typo").name == "b"
    assert len(MockedEntity().children(include_params=False)) == 0
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'name'"):
        MockedEntity().create_child("Beam")


@pytest.mark.parametrize("refused", ["id", "workspace"])
def test_refused_parameter_names(refused):
    entity = MockedEntity()
    with pytest.raises(EntityCreateError):
        entity.create_child("Beam", "b", params={refused: 3})
    with pytest.raises(EntityReviseError):
        entity.set_params({refused: "x"})
    invalid = MockedEntity(invalid=True)
    with pytest.raises(EntityCreateError):
        invalid.create_child("Beam", "b", params={refused: 3})
    for falsy in (None, 0, ""):
        assert entity.create_child("Beam", "b", params={refused: falsy}).name == "b"
        assert entity.set_params({refused: falsy}).last_saved_params == {refused: falsy}
    with pytest.raises(AttributeError):
        entity.set_params(None)


def test_create_child_makes_a_new_entity_without_recording_it():
    parent = MockedEntity(entity_id=9)
    child = parent.create_child("Beam", "Beam 1", params={"length": 2})
    assert (child.id, child.name, child.entity_type.name, child.entity_type.id) == (1, "Beam 1", "Beam", 1)
    assert child.last_saved_params == Munch(length=2) and child.parent() is parent
    assert len(parent.children()) == 0
    bare = parent.create_child("Beam", "Beam 2")
    assert not hasattr(bare, "last_saved_params")


def test_rename_and_set_params_return_changed_deep_copies():
    parent = MockedEntity(name="Parent")
    entity = MockedEntity(entity_id=3, name="Beam", parent=parent, last_saved_params={"a": 1}, invalid=0)
    renamed = entity.rename("Column")
    assert (renamed.name, entity.name, renamed.id) == ("Column", "Beam", 3)
    assert type(renamed) is MockedEntity and renamed.parent() is not parent
    assert renamed.parent().name == "Parent"
    updated = entity.set_params({"b": 2})
    assert updated.last_saved_params == Munch(b=2) and type(updated.last_saved_params) is Munch
    assert entity.last_saved_params == Munch(a=1) and updated.name == "Beam"


def test_children_filtered_by_type_name_keep_their_order():
    beams = [typed("b1", "Beam"), typed("c1", "Column"), typed("b2", "Beam")]
    entity = MockedEntity(children=beams, siblings=beams)
    assert [c.name for c in entity.children(entity_type_names=["Beam"])] == ["b1", "b2"]
    assert [c.name for c in entity.siblings(entity_type_names=("Column", "Slab"))] == ["c1"]
    assert len(entity.children(entity_type_names=[])) == 0
    mixed = MockedEntity(children=[typed("b1", "Beam"), MockedEntity(invalid=True)])
    assert len(mixed.children()) == 2
    with pytest.raises(EntityNotFoundError):
        mixed.children(entity_type_names=["Beam"])
    result = entity.children()
    assert isinstance(result, EntityList) and result._entities is beams


def test_revisions_are_a_new_list_on_every_call():
    entity = MockedEntity()
    first, second = entity.revisions(), entity.revisions()
    assert first == second and first is not second
    first.append(1)
    assert len(entity.revisions()) == 1


def test_summary_is_deserialised_on_every_read():
    entity = MockedEntity(last_saved_summary={"length": {"value": 4}})
    assert entity.last_saved_summary.length.value == 4
    calls = []
    with mock.patch.object(testing, "_deserialize_summary", lambda s: calls.append(s) or "read"):
        assert (entity.last_saved_summary, entity.last_saved_summary) == ("read", "read")
    assert len(calls) == 2


def test_a_summary_the_deserialiser_rejects_raises_a_value_error_caused_by_its_error():
    entity = MockedEntity(last_saved_summary=["not", "a", "dict"])
    with pytest.raises(ValueError, match="^Invalid last_saved_summary provided$") as raised:
        entity.last_saved_summary
    cause = raised.value.__cause__
    assert type(cause) is TypeError and raised.value.__context__ is cause and raised.value.__suppress_context__

    def interrupt(summary):
        raise KeyboardInterrupt
    with mock.patch.object(testing, "_deserialize_summary", interrupt), pytest.raises(KeyboardInterrupt):
        entity.last_saved_summary


def test_no_leaks():
    entity = MockedEntity(children=[typed("b", "Beam")], last_saved_params={"a": 1}, last_saved_summary={})
    assert_no_leak(lambda: (entity.children(entity_type_names=["Beam"]), entity.revisions(), entity.parent(),
                            entity.create_child("Beam", "b", params={"x": 1}), entity.last_saved_summary), per_round=200)
    assert_no_leak(lambda: (entity.rename("x"), entity.set_params({"b": 1})), per_round=100)
    assert_no_leak(raising(lambda: entity.rename("a", "b"), TypeError), per_round=200)
    assert_no_leak(raising(lambda: MockedEntity(last_saved_summary=1).last_saved_summary, ValueError))
