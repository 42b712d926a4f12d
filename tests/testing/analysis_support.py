"""What the tests of the analysis mocks share: the mocked methods a factory prepares, and a way to run a table of
calls against one of them."""
from io import BytesIO

import pytest

import ostrel.testing as testing
from ostrel.core import File

RUNNERS = ("_mock_StruxAnalysis", "_mock_DSettlementAnalysis", "_mock_DSheetPilingAnalysis",
           "_mock_DStabilityAnalysis", "_mock_DGeoStabilityAnalysis", "_mock_DFoundationsAnalysis",
           "_mock_GRLWeapAnalysis", "_mock_RobotAnalysis", "_mock_KeldaXscAnalysis", "_mock_AxisVMAnalysis",
           "_mock_GenericAnalysis", "_mock_DynamoAnalysis", "_mock_CalvexAnalysis", "_mock_PythonAnalysis",
           "_mock_ETABSAnalysis", "_mock_PlaxisAnalysis", "_mock_RevitAnalysis", "_mock_SAP2000Analysis",
           "_mock_TeklaAnalysis", "_mock_Excel", "_mock_RFEMAnalysis")


@pytest.fixture
def prepared(monkeypatch):
    """`prepared(factory_name, *args, **kwargs)`: the mocked methods that the factory hands its runner."""
    def runner(func, args, kwargs, *mocked):
        return mocked

    for name in RUNNERS:
        monkeypatch.setattr(testing, name, runner)

    def make(factory_name, *args, **kwargs):
        decorator = getattr(testing, factory_name)(*args, **kwargs)
        return decorator(lambda: None)()

    return make


def exhausted(owner, entry, count, where=None):
    return (f"Testing method invokes {owner}().{entry}(...) more often than the amount of items passed as "
            f"'{entry}' argument in {where or owner} ({count} items).")


def mismatch(entry, cls, expected):
    flag = "True" if expected == "File" else "False"
    return f"Mocked '{entry}' returns object of type {cls}, whereas code expects type '{expected}' ({entry}(as_file={flag}))"


FILE_CLASS = str(File)
STREAM_CLASS = "<class '_io.BytesIO'>"


class Raises:
    """An expected exception: its type and, when given, its exact message."""

    def __init__(self, type_, message=None):
        self.type, self.message = type_, message

    def __repr__(self):
        return f"Raises({self.type.__name__}, {self.message!r})"


NEW_STREAM = "a new empty BytesIO"
NEW_FILE = "a new empty File"


def check_calls(method, calls):
    """Calls `method` once per (args, kwargs, expected) and checks each outcome: an exception (`Raises`), a new empty
    default (`NEW_STREAM`, `NEW_FILE`, never returned before), an equal text, bytes or number, or the very object
    expected."""
    seen = []
    for number, (args, kwargs, expected) in enumerate(calls, 1):
        where = f"call {number}: {method.__name__}(*{args}, **{kwargs})"
        if isinstance(expected, Raises):
            with pytest.raises(expected.type) as info:
                method(*args, **kwargs)
            if expected.message is not None:
                assert str(info.value) == expected.message, where
            check_chaining(info.value)
            continue
        result = method(*args, **kwargs)
        if expected is NEW_STREAM:
            assert type(result) is BytesIO and result.getvalue() == b"", where
        elif expected is NEW_FILE:
            assert type(result) is File and result.getvalue_binary() == b"", where
        elif isinstance(expected, (str, bytes, int, float)):
            assert type(result) is type(expected) and result == expected, where
        else:
            assert result is expected, where
        if expected in (NEW_STREAM, NEW_FILE):
            assert all(result is not earlier for earlier in seen), where
        seen.append(result)


def check_chaining(error):
    """The exhaustion error hides the StopIteration it replaces; a type mismatch error has no cause."""
    if isinstance(error, ValueError) and str(error).startswith("Testing method invokes"):
        assert error.__cause__ is None and error.__suppress_context__
        assert isinstance(error.__context__, StopIteration)
    elif isinstance(error, TypeError) and str(error).startswith("Mocked '"):
        assert error.__cause__ is None and not error.__suppress_context__
