"""mock_params and the field-type table of a parametrization."""
import datetime
import gc
import inspect
import io
import json
import sys
from unittest import mock

import pytest
from munch import Munch

import ostrel.testing as testing
from ostrel.api_v1 import FileResource
from ostrel.core import File
from ostrel.parametrization import Parametrization
from ostrel.testing import MockedEntity, MockedFileResource, _parametrization_to_param_types, mock_params
from leakcheck import assert_no_leak
from sample_app import BeamParametrization


class Generated(Parametrization):
    """A parametrization whose generated entity type is given."""

    def __init__(self, groups):
        self.groups = groups

    def _generate_entity_type(self):
        return self.groups


def handed_to_runner(params, parametrization=Generated([]), **keywords):
    received = []
    with mock.patch.object(testing, "_mock_params", lambda *args: received.append(args) or "parameter set"):
        assert mock_params(params, parametrization, **keywords) == "parameter set"
    return received[0]


def test_the_runner_gets_the_lookups_the_deserialiser_the_table_and_the_parameters():
    params = {"geometry": {"length": 1}}
    get_entity, resource_class, deserialize, param_types, given = handed_to_runner(params, BeamParametrization)
    assert given is params and deserialize is testing._deserialize_params
    assert param_types == {"geometry.length": {"type": "number"}, "geometry.support": {"type": "entity"},
                           "loads": {"type": "DynamicArray", "sub_types": {"magnitude": {"type": "number"},
                                                                           "case": {"type": "text"}}},
                           "drawing": {"type": "file"}, "checked_on": {"type": "date"}}
    assert get_entity.__qualname__ == "mock_params.<locals>.mocked_get_entity"
    assert str(inspect.signature(get_entity)) == "(id_: 'int', *args: 'Any', **kwargs: 'Any') -> 'MockedEntity'"
    assert resource_class.__qualname__ == "mock_params.<locals>._MockedFileResource"
    assert resource_class.__bases__ == (MockedFileResource,) and resource_class.__module__ == "ostrel.testing"
    assert [n for n in vars(resource_class) if n not in ("__module__", "__qualname__", "__doc__")] == ["__init__"]
    assert str(inspect.signature(resource_class.__init__)) == \
        "(self, _workspace_id: 'int', source_id: 'int', *args: 'Any', **kwargs: 'Any')"
    assert handed_to_runner(params)[1] is not resource_class


def test_parameters_read_from_a_json_file():
    stored = {"a": [1, 2], "b": {"c": None}}
    assert handed_to_runner(File.from_data(json.dumps(stored)))[4] == stored
    with pytest.raises(json.JSONDecodeError):
        handed_to_runner(File.from_data("{not json"))


class RecordingFile(File):
    """A file whose binary stream reports how the with statement leaves it."""

    def __init__(self, data, swallow=False):
        super().__init__(data=data)
        self.exits = []
        self.swallow = swallow

    def open_binary(self):
        owner = self

        class Stream(io.BytesIO):
            def __exit__(self, *exc):
                owner.exits.append(exc[0])
                return owner.swallow
        return Stream(self.getvalue_binary())


def test_the_stream_is_left_as_a_with_statement_leaves_it():
    good = RecordingFile(b"[1]")
    assert handed_to_runner(good)[4] == [1] and good.exits == [None]
    bad = RecordingFile(b"{")
    with pytest.raises(json.JSONDecodeError):
        handed_to_runner(bad)
    assert bad.exits == [json.JSONDecodeError]
    swallowed = RecordingFile(b"{", swallow=True)
    assert handed_to_runner(swallowed)[4] is swallowed


@pytest.mark.parametrize("entities", [None, {}])
def test_entity_lookup(entities):
    get_entity = handed_to_runner({}, entities=entities)[0]
    first, again = get_entity(4), get_entity(4, "ignored", workspace=2)
    assert type(first) is MockedEntity and first.id == 4 and first is not again
    supplied = MockedEntity(entity_id=7)
    table = {7: supplied}
    get_entity = handed_to_runner({}, entities=table)[0]
    assert get_entity(7) is supplied and get_entity(7) is supplied and get_entity(8).id == 8
    table[8] = "added later"
    assert get_entity(8) == "added later"
    with pytest.raises(TypeError, match="unhashable"):
        get_entity([7])


def test_file_resources_by_source_id():
    given = MockedFileResource(File.from_data("drawing"), "drawing.dxf")
    resource_class = handed_to_runner({}, file_resources={3: given, 4: MockedFileResource(None, "empty.txt")})[1]
    made = resource_class(1, 3, "more", extra=True)
    assert made is not given and (made.file, made.filename) == (given.file, "drawing.dxf")
    assert isinstance(made, FileResource) and made.__class__ is FileResource
    assert resource_class(1, 4).file is testing._DEFAULT_FILE
    missing = resource_class(1, 5)
    assert (missing.file, missing.filename) == (testing._DEFAULT_FILE, "mocked_file.txt")
    default_class = handed_to_runner({})[1]
    assert default_class(None, 3).file is testing._DEFAULT_FILE
    with pytest.raises(TypeError):
        default_class(1)


def test_parametrization_given_as_a_class_is_made_once():
    made = []

    class Counted(Parametrization):
        def __init__(self):
            made.append(self)

        def _generate_entity_type(self):
            return [{"name": "x", "type": "number"}]
    assert _parametrization_to_param_types(Counted) == {"x": {"type": "number"}} and len(made) == 1
    instance = made[0]
    assert _parametrization_to_param_types(instance) == {"x": {"type": "number"}} and len(made) == 1
    with pytest.raises(TypeError):
        _parametrization_to_param_types(Generated)


def test_field_type_table():
    groups = [
        {"name": "page", "content": [
            {"content": [{"content": [{"name": "deep.length", "type": "number"}]}]},
            {"name": "items", "type": "DynamicArray",
             "arrayItems": [{"name": "a", "type": "text"}, {"label": "no name"}, {"name": "b", "type": "date"}]},
            {"name": "empty", "type": "DynamicArray", "arrayItems": []},
        ]},
        {"label": "ignored"},
        {"name": "grid", "type": "table", "column_fields": [{"name": "x", "type": "number", "extra": 1}]},
        {"name": "plain table", "type": "table"},
        {"name": "deep.length", "type": "text"},
        {"name": "other", "type": "dynamicarray"},
    ]
    table = _parametrization_to_param_types(Generated(groups))
    assert list(table) == ["deep.length", "items", "empty", "grid", "plain table", "other"]
    assert table == {
        "deep.length": {"type": "text"},
        "items": {"type": "DynamicArray", "sub_types": {"a": {"type": "text"}, "b": {"type": "date"}}},
        "empty": {"type": "DynamicArray", "sub_types": {}},
        "grid": {"type": "table", "sub_types": {"x": {"type": "number"}}},
        "plain table": {"type": "table"},
        "other": {"type": "dynamicarray"},
    }


@pytest.mark.parametrize("groups", [
    [{"name": "no type"}],
    [{"name": "array", "type": "DynamicArray"}],
    [{"name": "array", "type": "DynamicArray", "arrayItems": [{"name": "a"}]}],
    [{"name": "grid", "type": "table", "column_fields": [{"type": "number"}]}],
])
def test_incomplete_fields_raise_key_error(groups):
    with pytest.raises(KeyError):
        _parametrization_to_param_types(Generated(groups))
    with pytest.raises(KeyError):
        mock_params({}, Generated(groups))


def test_deeply_nested_groups_end_in_a_recursion_error():
    groups = [{"name": "x", "type": "number"}]
    for _ in range(100_000):
        groups = [{"content": groups}]
    with pytest.raises(RecursionError):
        _parametrization_to_param_types(Generated(groups))


def test_no_leaks():
    params = {"geometry": {"length": 1, "support": 3}, "loads": [{"magnitude": 1, "case": "g"}], "drawing": 2,
              "checked_on": "2024-01-02"}
    assert_no_leak(lambda: mock_params(params, BeamParametrization), per_round=100)
    assert_no_leak(lambda: mock_params(File.from_data(json.dumps(params)), BeamParametrization()), per_round=100)
    result = mock_params(params, BeamParametrization)
    assert result.checked_on == datetime.date(2024, 1, 2) and type(result) is Munch


# ---- super() in the class that each call makes, beside the same class written in Python ----------

def plain_resource_class(file_resources=None):
    """The class that mock_params makes, written in Python."""
    class _MockedFileResource(MockedFileResource):
        def __init__(self, _workspace_id, source_id, *args, **kwargs):
            try:
                found = (file_resources or {})[source_id]
            except KeyError:
                super().__init__()
                return
            super().__init__(found.file, found.filename)

    return _MockedFileResource


def made_resource_class(file_resources=None):
    return handed_to_runner({}, file_resources=file_resources)[1]


RESOURCE_CLASSES = {"made by mock_params": made_resource_class, "written in Python": plain_resource_class}


def what_happens(call):
    try:
        return call()
    except Exception as error:
        return repr(error)


def finalized_in_a_cycle(make_class):
    """What the constructor does in the finalizer of an instance that the collector frees in a cycle,
    together with its class."""
    seen = []

    def make():
        resource_class = make_class({3: MockedFileResource(None, "given.txt")})

        class Probe(resource_class):
            def __del__(self):
                seen.append(what_happens(lambda: resource_class.__init__(self, 1, 3) or self.filename))

        probe = Probe(1, 4)
        probe.itself = probe

    gc.collect()
    make()
    gc.collect()
    return seen


def made_while_subclassed(make_class, monkeypatch):
    """An instance that the base's __init_subclass__ makes while the class statement runs."""
    made = []
    monkeypatch.setattr(MockedFileResource, "__init_subclass__",
                        classmethod(lambda cls: made.append(what_happens(lambda: cls(1, 3).filename))), raising=False)
    make_class({3: MockedFileResource(None, "given.txt")})
    monkeypatch.undo()
    return made


def kept_past_its_class(make_class):
    """The constructor, kept after its class was dropped, called with a foreign object."""
    init = make_class().__init__
    gc.collect()
    return what_happens(lambda: init(MockedFileResource(), 1, 2))


@pytest.mark.parametrize("scenario", [finalized_in_a_cycle, made_while_subclassed, kept_past_its_class])
def test_super_finds_the_class_wherever_it_does_in_python(scenario, monkeypatch):
    arguments = (monkeypatch,) if scenario is made_while_subclassed else ()
    ours, plain = (scenario(make_class, *arguments) for make_class in RESOURCE_CLASSES.values())
    assert ours == plain
    assert plain in (["given.txt"], "TypeError('super(type, obj): obj must be an instance or subtype of type')")


def test_the_classes_that_the_calls_make_do_not_stay():
    """Each call's class, with its methods and their hold on it, goes when the call's result goes."""
    def calls(count):
        for _ in range(count):
            made_resource_class()(1, 2)

    calls(1000)
    gc.collect()
    before = sys.getallocatedblocks()
    calls(100_000)
    gc.collect()
    assert sys.getallocatedblocks() - before < 1000
