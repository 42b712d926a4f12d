"""mock_API: the values a test gives for the entity API, resolved once and handed out per call."""
import functools
import inspect
import re
import types
from unittest import mock

import pytest
from munch import Munch

import ostrel.testing as testing
from ostrel.api_v1 import _API
from ostrel.core import File
from ostrel.errors import EntityCreateError, EntityNotFoundError, EntityReviseError
from ostrel.testing import MockedEntity, MockedEntityList, MockedEntityRevision, MockedUser, mock_API
from recording import Recorder
from leakcheck import assert_no_leak, raising

METHODS = ["get_entity", "create_child_entity", "delete_entity", "generate_upload_url", "get_current_user",
           "get_entities_by_type", "get_entity_children", "get_entity_siblings", "get_root_entities",
           "get_entity_parent", "get_entity_revisions", "get_entity_file", "rename_entity", "set_entity_params"]


@pytest.fixture
def runner():
    recorder = Recorder()
    with mock.patch.object(testing, "_mock_API", recorder):
        yield recorder


def mocked_methods(**values):
    """The mocked methods that `mock_API(**values)` prepares, by the name of the API method."""
    recorder = Recorder()
    with mock.patch.object(testing, "_mock_API", recorder):
        mock_API(**values)(lambda: None)()
    return types.SimpleNamespace(**{m.__name__[len("mocked_"):]: m for m in recorder.calls[0][3:]})


def exhaustion(entry, count):
    return (f"Testing method invokes API().{entry}(...) more often than the amount of items passed as '{entry}' "
            f"argument in mock_API ({count} items).")


def test_wrapper_hands_the_test_its_arguments_and_the_mocked_methods_to_the_runner(runner):
    decorator = mock_API()

    def test_something(case, flag=False):
        """Original docstring."""

    wrapper = decorator(func=test_something)
    kwargs = {"flag": True}
    assert wrapper("case", **kwargs) == "runner result"
    [(func, args, received_kwargs, *methods)] = runner.calls
    assert (func, args, received_kwargs) == (test_something, ("case",), {"flag": True})
    assert received_kwargs is not kwargs
    assert [m.__name__ for m in methods] == [f"mocked_{n}" for n in METHODS]
    assert [m.__qualname__ for m in methods] == [f"mock_API.<locals>.mocked_{n}" for n in METHODS]
    assert {m.__module__ for m in methods} == {"ostrel.testing"} and {m.__doc__ for m in methods} == {None}
    assert (wrapper.__name__, wrapper.__doc__, wrapper.__qualname__) == (
        "wrapper", None, "mock_API.<locals>.decorator.<locals>.wrapper")
    assert decorator.__qualname__ == "mock_API.<locals>.decorator"
    assert str(inspect.signature(decorator)) == "(func: 'Callable') -> 'Callable'"
    assert str(inspect.signature(wrapper)) == "(*args: 'Any', **kwargs: 'Any') -> 'Any'"
    assert decorator(test_something) is not wrapper
    with pytest.raises(TypeError):
        mock_API(None)
    with pytest.raises(TypeError):
        mock_API(get_entities=[])
    with pytest.raises(TypeError):
        decorator()


def test_the_resolution_functions_are_closures_of_the_factory_call():
    methods = mocked_methods()
    cells = dict(zip(methods.get_entity.__code__.co_freevars, (c.cell_contents for c in methods.get_entity.__closure__)))
    handle = cells["handle_generic_entry"]
    assert handle.__qualname__ == "mock_API.<locals>.handle_generic_entry"
    assert str(inspect.signature(handle)) == "(entry: 'str') -> 'Any'"
    get_entities = methods.get_entity_children.__closure__[0].cell_contents
    assert get_entities.__qualname__ == "mock_API.<locals>._mocked_get_entities"
    assert str(inspect.signature(get_entities)) == \
        "(entry: 'str', *, error: 'Type[Exception]' = None) -> 'MockedEntityList'"
    assert get_entities.__kwdefaults__ == {"error": None}


MOCKED_SIGNATURES = [
    ("get_entity", "(id_: 'int', *args: 'Any', **kwargs: 'Any') -> 'MockedEntity'"),
    ("create_child_entity", "(parent_entity_id: 'int', entity_type_name: 'str', name: 'str', *args: 'Any', "
                            "params: 'Union[dict, Munch]' = None, **kwargs: 'Any') -> 'MockedEntity'"),
    ("delete_entity", "(*args: 'Any', **kwargs: 'Any') -> 'None'"),
    ("generate_upload_url", "(*args: 'Any', **kwargs: 'Any') -> 'dict'"),
    ("get_current_user", "(*args: 'Any', **kwargs: 'Any') -> 'MockedUser'"),
    ("get_root_entities", "(*args: 'Any', **kwargs: 'Any') -> 'MockedEntityList'"),
    ("get_entity_parent", "(entity_id: 'int', *args: 'Any', **kwargs: 'Any') -> 'MockedEntity'"),
    ("get_entity_revisions", "(*args: 'Any', **kwargs: 'Any') -> 'List[MockedEntityRevision]'"),
    ("get_entity_file", "(*args: 'Any', **kwargs: 'Any') -> 'File'"),
    ("rename_entity", "(entity_id: 'int', name: 'str', *args: 'Any', **kwargs: 'Any') -> 'MockedEntity'"),
    ("set_entity_params", "(entity_id: 'int', params: 'Union[dict, Munch]', *args: 'Any', **kwargs: 'Any') "
                          "-> 'MockedEntity'"),
]


@pytest.mark.parametrize("name, signature", MOCKED_SIGNATURES)
def test_mocked_method_signature(name, signature):
    assert str(inspect.signature(getattr(mocked_methods(), name))) == signature


def test_defaults_when_nothing_is_configured():
    api = mocked_methods()
    assert api.get_entity(5).id == 5
    [child] = api.get_entity_parent(5).children()
    assert child.id == 5
    renamed = api.rename_entity(5, "New")
    assert (renamed.id, renamed.name) == (5, "New")
    assert api.get_entity_file(1) is testing._DEFAULT_FILE and api.get_entity_file(2) is testing._DEFAULT_FILE
    first, second = api.get_current_user(), api.get_current_user()
    assert type(first) is MockedUser and first is not second
    [revision] = api.get_entity_revisions(1)
    assert type(revision) is MockedEntityRevision
    assert api.generate_upload_url("type") == {} and api.delete_entity(1) is None
    for lister in (api.get_entities_by_type, api.get_entity_children, api.get_entity_siblings):
        result = lister(1)
        assert type(result) is MockedEntityList and len(result) == 0
    assert len(api.get_root_entities()) == 0
    child = api.create_child_entity(1, "Beam", "b", params={"l": 1})
    assert (child.name, child.entity_type.name, child.last_saved_params) == ("b", "Beam", Munch(l=1))
    assert not hasattr(api.create_child_entity(1, "Beam", "b"), "last_saved_params")
    updated = api.set_entity_params(4, {"l": 2})
    assert (updated.id, updated.last_saved_params) == (4, Munch(l=2))


def test_single_result_entries():
    a, b, url, user = MockedEntity(entity_id=10), MockedEntity(entity_id=11), Munch(url="u"), MockedUser()
    api = mocked_methods(get_entity=[a, b], generate_upload_url=url, get_current_user=user, get_entity_parent=a,
                         rename_entity=[])
    assert api.get_entity(1) is a and api.get_entity(99) is b
    for _ in range(2):
        late = api.get_entity(1)
        assert late._invalid is True and late is not a
        with pytest.raises(EntityNotFoundError):
            late.id
    assert api.generate_upload_url(1) is url and api.generate_upload_url(2) is url
    assert api.get_current_user() is user and api.get_current_user() is user
    assert api.get_entity_parent(3) is a and api.get_entity_parent(4) is a
    with pytest.raises(EntityReviseError) as raised:
        api.rename_entity(1, "x")
    assert str(raised.value.__cause__) == exhaustion("rename_entity", 0)


def test_list_entries():
    a, b, c = (MockedEntity(entity_id=i) for i in (1, 2, 3))
    flat = [a, b]
    api = mocked_methods(get_entity_children=flat, get_entity_siblings=[[a], [b, c]], get_root_entities=[[]],
                         get_entities_by_type=[[a]], get_entity_revisions=flat)
    first, second = api.get_entity_children(1), api.get_entity_children(1)
    assert first is not second and first._entities is flat and second._entities is flat
    assert [e.id for e in api.get_entity_siblings(1)] == [1]
    assert [e.id for e in api.get_entity_siblings(1)] == [2, 3]
    late = api.get_entity_siblings(1)
    with pytest.raises(EntityNotFoundError) as raised:
        len(late)
    assert raised.value.args == ()
    assert len(api.get_root_entities()) == 0
    with pytest.raises(EntityNotFoundError):
        list(api.get_root_entities())
    assert len(api.get_entities_by_type(1)) == 1
    with pytest.raises(ValueError) as raised:
        api.get_entities_by_type(1)[0]
    assert raised.value.args == ()
    assert api.get_entity_revisions(1) is flat and api.get_entity_revisions(1) is flat


def test_list_entry_values_are_checked_when_the_factory_runs():
    with pytest.raises(IndexError):
        mock_API(get_entity_children=[])
    with pytest.raises(IndexError):
        mock_API(get_entity_revisions=())
    with pytest.raises(KeyError):
        mock_API(get_root_entities={"a": [1]})
    api = mocked_methods(get_entity_children=(group for group in ([1], [2])))
    assert list(api.get_entity_children(1)) == [1] and list(api.get_entity_children(1)) == [2]
    with pytest.raises(TypeError, match="has no len"):
        api.get_entity_children(1)


def test_revisions_used_up_raise_entity_not_found_caused_by_the_exhaustion():
    api = mocked_methods(get_entity_revisions=[[1], [2]])
    assert api.get_entity_revisions(1) == [1] and api.get_entity_revisions(1) == [2]
    with pytest.raises(EntityNotFoundError) as raised:
        api.get_entity_revisions(1)
    error = raised.value
    assert error.args == () and error.__suppress_context__
    assert type(error.__cause__) is ValueError and str(error.__cause__) == exhaustion("get_entity_revisions", 2)
    assert error.__context__ is error.__cause__
    assert error.__cause__.__cause__ is None and type(error.__cause__.__context__) is StopIteration


@pytest.mark.parametrize("entry, call, error", [
    ("create_child_entity", lambda api: api.create_child_entity(1, "Beam", "b"), EntityCreateError),
    ("rename_entity", lambda api: api.rename_entity(1, "b"), EntityReviseError),
    ("set_entity_params", lambda api: api.set_entity_params(1, {}), EntityReviseError),
    ("get_entity_file", lambda api: api.get_entity_file(1), ValueError),
])
def test_used_up_entries_raise_bare_errors_caused_by_the_exhaustion(entry, call, error):
    api = mocked_methods(**{entry: [MockedEntity()]})
    call(api)
    for _ in range(2):
        with pytest.raises(error) as raised:
            call(api)
        assert type(raised.value) is error and raised.value.args == ()
        assert str(raised.value.__cause__) == exhaustion(entry, 1)
        assert raised.value.__context__ is raised.value.__cause__ and raised.value.__suppress_context__


@pytest.mark.parametrize("entry, call", [
    ("generate_upload_url", lambda api: api.generate_upload_url(1)),
    ("get_current_user", lambda api: api.get_current_user()),
])
def test_used_up_entries_raise_the_exhaustion_itself(entry, call):
    given = [{"url": 1}, {"url": 2}]
    api = mocked_methods(**{entry: given})
    assert [call(api), call(api)] == given
    for count in (2, 3):
        with pytest.raises(ValueError, match=f"^{re.escape(exhaustion(entry, count))}$") as raised:
            call(api)
        assert raised.value.__cause__ is None and raised.value.__suppress_context__
        assert type(raised.value.__context__) is StopIteration
        given.append({"url": 3})


def test_a_value_without_length_cannot_be_counted_when_used_up():
    api = mocked_methods(get_entity_file=iter([File.from_data("x")]))
    api.get_entity_file(1)
    with pytest.raises(TypeError, match="has no len") as raised:
        api.get_entity_file(1)
    assert type(raised.value.__context__) is StopIteration


def test_refused_parameter_names_fail_before_a_value_is_used():
    entities = [MockedEntity(entity_id=1), MockedEntity(entity_id=2)]
    api = mocked_methods(create_child_entity=entities, set_entity_params=entities)
    with pytest.raises(EntityCreateError) as raised:
        api.create_child_entity(1, "Beam", "b", params={"id": 4})
    assert raised.value.__cause__ is None and raised.value.__context__ is None
    with pytest.raises(EntityReviseError):
        api.set_entity_params(1, {"entity_type": "x"})
    with pytest.raises(AttributeError):
        api.set_entity_params(1, None)
    assert api.create_child_entity(1, "Beam", "b", params={"id": 0}) is entities[0]
    assert api.set_entity_params(1, {"id": ""}) is entities[0]
    assert api.create_child_entity(1, "Beam", "b", params={}) is entities[1]


class FakeInspect:
    """Stands for the module `inspect` in the testing module: records each binding."""

    def __init__(self):
        self.bound = []

    def signature(self, function):
        fake = self

        class Signature:
            def bind(self, *args, **kwargs):
                fake.bound.append((function.__name__, args, kwargs))
        return Signature()


def test_calls_are_bound_to_the_client_signature_with_a_default_workspace():
    api = mocked_methods()
    fake = FakeInspect()
    with mock.patch.object(testing, "inspect", fake):
        api.get_entity(5, 6, x=1)
        api.create_child_entity(1, "Beam", "b", extra=2)
        api.get_entity_children(1, entity_type_names=["Beam"])
        api.rename_entity(2, "n", workspace_id=7)
        api.delete_entity(3)
    assert fake.bound == [
        ("get_entity", (None, 5, 6), {"x": 1}),
        ("create_child_entity", (None, 1, "Beam", "b"), {"params": None, "extra": 2}),
        ("get_entity_children", (None, 1), {"entity_type_names": ["Beam"], "workspace_id": 1}),
        ("rename_entity", (None, 2, "n"), {"workspace_id": 7}),
        ("delete_entity", (None, 3), {}),
    ]
    assert list(fake.bound[2][2]) == ["entity_type_names", "workspace_id"]


def test_calls_the_client_refuses_fail_before_a_value_is_used():
    entities = [MockedEntity(entity_id=1)]
    api = mocked_methods(get_entity=entities, get_entity_parent=entities)
    with pytest.raises(TypeError, match="too many positional arguments"):
        api.get_entity(1, 2)
    with pytest.raises(TypeError, match="missing a required argument: 'entity_id'"):
        api.delete_entity()
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'id_'"):
        api.get_entity()

    def parent_without_workspace(self, entity_id):
        pass
    with mock.patch.object(_API, "get_entity_parent", parent_without_workspace):
        with pytest.raises(TypeError, match="unexpected keyword argument 'workspace_id'"):
            api.get_entity_parent(1)
    assert api.get_entity(1) is entities[0] and api.get_entity_parent(1) is entities[0]


def test_one_decorator_shares_its_values_between_tests():
    decorator = mock_API(get_entity=[MockedEntity(entity_id=1), MockedEntity(entity_id=2)])

    class Case:
        @decorator
        def test_one(self):
            pass

        @decorator
        def test_two(self):
            pass

    received = []
    with mock.patch.object(testing, "_mock_API", lambda func, args, kwargs, get, *rest: received.append(
            (func.__name__, args, get(0).id))):
        case = Case()
        case.test_one()
        case.test_two()
    assert [(name, args[0] is case, entity_id) for name, args, entity_id in received] == [
        ("test_one", True, 1), ("test_two", True, 2)]
    assert Case.test_one.__name__ == "wrapper"


def test_no_leaks():
    entities = [[MockedEntity()]] * 2000
    api = mocked_methods(get_entity_children=entities, get_entity=[MockedEntity()] * 2000)
    assert_no_leak(lambda: (api.get_entity(1), api.get_entity_children(1), api.get_entity_parent(1),
                            api.get_entity_file(1), api.rename_entity(1, "n")), rounds=3, per_round=300)
    assert_no_leak(lambda: mock_API(get_entity=[1], get_root_entities=[[1]]), per_round=200)
    used_up = mocked_methods(generate_upload_url=[], get_entity_revisions=[[1]])
    assert_no_leak(raising(lambda: used_up.generate_upload_url(1), ValueError), per_round=200)
    assert_no_leak(raising(lambda: used_up.get_entity_revisions(1), (EntityNotFoundError, ValueError)),
                   per_round=200)


def test_an_emptied_closure_cell_is_a_name_error():
    api = mocked_methods(get_entity=[MockedEntity()])
    del api.get_entity.__closure__[0].cell_contents
    with pytest.raises(NameError, match="cannot access free variable 'handle_generic_entry' where it is not "
                                        "associated with a value in enclosing scope"):
        api.get_entity(1)


def test_a_wrapper_takes_over_a_test_s_metadata_through_functools_wraps(runner):
    def test_named(case):
        """What the test checks."""
    test_named.marker = "kept"
    wrapper = functools.wraps(test_named)(mock_API()(test_named))
    assert (wrapper.__name__, wrapper.__qualname__, wrapper.__doc__, wrapper.marker, wrapper.__wrapped__) == (
        "test_named", test_named.__qualname__, "What the test checks.", "kept", test_named)
    assert wrapper("case") == "runner result" and runner.calls[0][:3] == (test_named, ("case",), {})
