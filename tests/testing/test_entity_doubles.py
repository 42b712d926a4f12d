"""The small doubles of the entity API: entity types, revisions, users, file resources and entity lists."""
import datetime
from unittest import mock

import pytest
from munch import Munch

import ostrel.testing as testing
from ostrel.api_v1 import EntityList, EntityRevision, EntityType, FileResource, User, _API
from ostrel.core import File
from ostrel.testing import (MockedEntityList, MockedEntityRevision, MockedEntityType, MockedFileResource,
                            MockedUser)
from leakcheck import assert_no_leak, raising


@pytest.fixture
def base_calls():
    """Records what each derived double hands its base initialiser."""
    calls = []

    def recorder(cls):
        def init(self, *args, **kwargs):
            calls.append((cls.__name__, args, kwargs))
        return init

    with mock.patch.object(EntityType, "__init__", recorder(EntityType)), \
            mock.patch.object(EntityRevision, "__init__", recorder(EntityRevision)), \
            mock.patch.object(User, "__init__", recorder(User)):
        yield calls


def test_entity_type_hands_its_base_a_new_client_then_the_id_before_the_name(base_calls):
    MockedEntityType()
    MockedEntityType("Beam")
    MockedEntityType(name="Column", entity_type_id=7)
    [(_, first, _), (_, second, _), (_, third, kwargs)] = base_calls
    assert [c[1:] for c in (first, second, third)] == [(1, "MockedEntityType"), (1, "Beam"), (7, "Column")]
    assert all(type(c[0]) is _API and (c[0]._token, c[0]._host) == ("", "") for c in (first, second, third))
    assert first[0] is not second[0] and kwargs == {}


def test_revision_gets_a_new_munch_and_a_default_date(base_calls):
    given = Munch(a=1)
    MockedEntityRevision()
    MockedEntityRevision(params={})
    MockedEntityRevision(given, datetime.datetime(2020, 5, 6), 3)
    (_, (c1, i1, p1, d1), _), (_, (_, _, p2, d2), _), (_, (_, i3, p3, d3), _) = base_calls
    assert (i1, p1, d1) == (1, Munch(), datetime.datetime(2000, 1, 1))
    assert type(p1) is Munch and p2 == Munch() and p1 is not p2 and d1 is not d2 and d1.tzinfo is None
    assert (i3, p3, d3) == (3, Munch(a=1), datetime.datetime(2020, 5, 6)) and p3 is not given
    assert type(c1) is _API


def test_user_hands_its_base_keywords_in_order(base_calls):
    MockedUser()
    MockedUser(first_name="Ada", user_id=9)
    (_, (client,), kwargs), (_, _, kwargs2) = base_calls
    assert list(kwargs) == ["id_", "first_name", "last_name", "email", "job_title"]
    assert kwargs["id_"] == 1 and kwargs["job_title"] == "Employee" and type(client) is _API
    assert (kwargs2["id_"], kwargs2["first_name"]) == (9, "Ada")
    with pytest.raises(TypeError, match=r"takes 1 positional argument but 2 were given"):
        MockedUser(5)


def test_derived_doubles_read_as_the_kit_classes():
    user = MockedUser(first_name="Ada", last_name="Lovelace")
    assert isinstance(user, User) and user.full_name == "Ada Lovelace" and user.id == 1
    revision = MockedEntityRevision(params={"x": 1})
    assert revision.params.x == 1 and revision.created_date.year == 2000
    assert MockedEntityType("Beam").name == "Beam" and MockedEntityType(5).name == 5


def test_file_resource_shares_the_default_file_and_poses_as_the_kit_class():
    first, second = MockedFileResource(), MockedFileResource(None, None)
    assert first.file is testing._DEFAULT_FILE and second.file is first.file
    assert (first.filename, second.filename) == ("mocked_file.txt", None)
    given = File.from_data("abc")
    resource = MockedFileResource(given, "a.txt")
    assert (resource.file, resource.filename) == (given, "a.txt")
    assert isinstance(resource, FileResource) and type(resource) is MockedFileResource
    assert resource.__class__ is FileResource
    resource.filename = "b.txt"
    assert resource.filename == "b.txt"
    with pytest.raises(AttributeError):
        resource.__class__ = MockedFileResource


def test_entity_list_answers_from_the_held_sequence():
    a, b = object(), object()
    held = [a, b]
    entities = MockedEntityList(held)
    assert (len(entities), list(entities), entities[-1], entities[0:1]) == (2, [a, b], b, [a])
    assert type(entities[0:1]) is list and bool(entities) and a in entities
    held.append(a)
    assert len(entities) == 3
    assert isinstance(entities, EntityList) and type(entities) is MockedEntityList
    with pytest.raises(IndexError):
        entities[5]
    with pytest.raises(AttributeError):
        entities.__class__ = list


@pytest.mark.parametrize("error", [ValueError, ValueError("given")])
def test_entity_list_raises_its_deferred_error_whenever_it_is_used(error):
    entities = MockedEntityList([1, 2], error=error)
    uses = [len, lambda e: e[0], iter, list, bool, lambda e: 1 in e, lambda e: [*e]]
    for use in uses + uses:
        with pytest.raises(ValueError) as raised:
            use(entities)
        if isinstance(error, type):
            assert raised.value.args == () and raised.value is not error
        else:
            assert raised.value is error


def test_entity_list_refuses_what_cannot_be_raised():
    with pytest.raises(TypeError, match="exceptions must derive from BaseException"):
        len(MockedEntityList([], error="text"))
    assert len(MockedEntityList([], error=0)) == 0
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'entities'"):
        MockedEntityList()
    with pytest.raises(TypeError):
        MockedEntityList([], ValueError)


def test_no_leaks():
    assert_no_leak(lambda: (MockedEntityType(), MockedEntityRevision(), MockedUser(), MockedFileResource()))
    assert_no_leak(lambda: (len(MockedEntityList([1])), list(MockedEntityList([1, 2]))))
    assert_no_leak(raising(lambda: len(MockedEntityList([], error=KeyError)), KeyError))
