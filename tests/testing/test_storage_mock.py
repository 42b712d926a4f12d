"""mock_Storage: the files a test lists, handed out one per Storage().get or list call."""
import inspect
import re
from unittest import mock

import pytest

import ostrel.testing as testing
from ostrel.core import File
from ostrel.testing import mock_Storage
from leakcheck import assert_no_leak, raising

NAMES = ["mock_set", "mock_delete", "mock_get", "mock_list"]


def prepared(**values):
    """The four callables that `mock_Storage(**values)` hands its runner, each unwrapped from the scope check."""
    received = []
    with mock.patch.object(testing, "_validate_storage_scope", lambda f: f), \
            mock.patch.object(testing, "_mock_Storage", lambda func, args, kwargs, *mocks: received.append(mocks)):
        mock_Storage(**values)(print)()
    return received[0]


def exhausted(entry, count):
    return re.escape(f"Testing method invokes Storage().{entry}(...) more often than the amount of items passed as "
                     f"'{entry}' argument in mock_Storage ({count} items).")


def test_wrapper_hands_the_test_and_the_validated_callables_to_the_runner():
    validated, received = [], []

    def validate(closure):
        validated.append(closure)
        return ("validated", closure.__name__)

    with mock.patch.object(testing, "_validate_storage_scope", validate):
        decorator = mock_Storage()
    assert [c.__name__ for c in validated] == NAMES
    assert [c.__qualname__ for c in validated] == [f"mock_Storage.<locals>.{n}" for n in NAMES]
    returns = ["None", "None", "File", "Dict[str, File]"]
    assert [str(inspect.signature(c)) for c in validated] == [
        f"(*args: 'Any', **kwargs: 'Any') -> '{r}'" for r in returns]

    def test_it(case):
        pass
    with mock.patch.object(testing, "_mock_Storage", lambda *args: received.append(args) or "result"):
        wrapper = decorator(test_it)
        assert wrapper("case", key=1) == "result"
    [(func, args, kwargs, *mocks)] = received
    assert (func, args, kwargs, mocks) == (test_it, ("case",), {"key": 1}, [("validated", n) for n in NAMES])
    assert (wrapper.__name__, wrapper.__qualname__) == ("wrapper", "mock_Storage.<locals>.decorator.<locals>.wrapper")
    assert decorator.__qualname__ == "mock_Storage.<locals>.decorator"
    assert mock_Storage.__kwdefaults__ == {"get": None, "list": None}


def test_get_hands_out_the_files_in_order_then_fails_each_time():
    a, b = File.from_data("a"), File.from_data("b")
    mock_set, mock_delete, mock_get, _ = prepared(get=[a, b])
    assert mock_set("key", a, scope="entity") is None and mock_delete(1, 2) is None
    assert mock_get("anything") is a and mock_get() is b
    for _ in range(2):
        with pytest.raises(ValueError, match=f"^{exhausted('get', 2)}$") as raised:
            mock_get("key", scope="entity")
        error = raised.value
        assert error.__cause__ is None and error.__suppress_context__ and type(error.__context__) is StopIteration


@pytest.mark.parametrize("empty", [None, [], ()])
def test_without_items_the_first_call_fails(empty):
    _, _, mock_get, mock_list = prepared(get=empty, list=empty)
    with pytest.raises(ValueError, match=exhausted("get", 0)):
        mock_get()
    with pytest.raises(ValueError, match=exhausted("list", 0)):
        mock_list()


def test_items_are_taken_from_the_given_objects():
    files = [File.from_data("a")]
    _, _, mock_get, mock_list = prepared(get=files, list={"x": 1, "y": 2})
    files.append(File.from_data("b"))
    assert [mock_get(), mock_get()] == files
    for count in (2, 3):
        with pytest.raises(ValueError, match=exhausted("get", count)):
            mock_get()
        files.append(File.from_data("c"))
    assert [mock_list(), mock_list()] == ["x", "y"]


def test_an_iterator_without_length_fails_to_count_when_used_up():
    _, _, mock_get, _ = prepared(get=(f for f in ["a"]))
    assert mock_get() == "a"
    with pytest.raises(TypeError, match="has no len") as raised:
        mock_get()
    assert type(raised.value.__context__) is StopIteration


def test_factory_refusals():
    with pytest.raises(TypeError, match="takes 0 positional arguments but 1 was given"):
        @mock_Storage
        def test_it():
            pass
    with pytest.raises(TypeError, match="'int' object is not iterable"):
        mock_Storage(get=5)
    with pytest.raises(TypeError, match="unexpected keyword argument 'set'"):
        mock_Storage(set=[])
    with mock.patch.object(testing, "_validate_storage_scope", lambda f: 1 / 0), pytest.raises(ZeroDivisionError):
        mock_Storage()


def test_no_leaks():
    files = [File.from_data("a")] * 3000
    _, _, mock_get, mock_list = prepared(get=files)
    assert_no_leak(lambda: mock_get("key", scope="entity"), rounds=4)
    assert_no_leak(raising(lambda: mock_list("key"), ValueError))
    assert_no_leak(lambda: mock_Storage(get=[1], list=[2])(print), per_round=200)
