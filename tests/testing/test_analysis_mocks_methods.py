"""Analysis mocks with one value per result method: GRLWeap, AxisVM, Kelda XSC, Robot and the structural analysis."""
from io import BytesIO
from unittest import mock

import pytest

from ostrel.core import File
from analysis_support import (FILE_CLASS, NEW_FILE, NEW_STREAM, STREAM_CLASS, Raises, check_calls, exhausted,
                              mismatch, prepared)  # noqa: F401

F1, F2 = File.from_data("first"), File.from_data("second")
STREAM = BytesIO(b"stream")
DICT_1, DICT_2 = {"a": 1}, {"b": 2}
SHARED = object()


def generator(*items):
    yield from items


def broken(*items):
    """A generator that fails with a TypeError of its own after its items."""
    yield from items
    raise TypeError("broken generator")


GRL = "GRLWeapAnalysis"
NO_LEN = Raises(TypeError, "object of type 'generator' has no len()")

# (factory, arguments, index of the mocked method, [(args, kwargs, expected), ...])
PER_METHOD = {
    "grlweap defaults": ("mock_GRLWeapAnalysis", {}, 0, [
        ((), {}, NEW_STREAM), ((), {}, NEW_STREAM), ((), {"as_file": True}, NEW_FILE),
        ((), {"as_file": True}, NEW_FILE), ((), {"as_file": 1}, NEW_FILE)]),
    "grlweap sequence of two": ("mock_GRLWeapAnalysis", {"get_output_file": [F1, F2]}, 0, [
        ((), {"as_file": True}, F1), ((), {"as_file": True}, F2),
        ((), {"as_file": True}, Raises(ValueError, exhausted(GRL, "get_output_file", 2))),
        ((), {}, Raises(ValueError, exhausted(GRL, "get_output_file", 2)))]),
    "grlweap empty list is no default": ("mock_GRLWeapAnalysis", {"get_output_file": []}, 0, [
        ((), {}, Raises(ValueError, exhausted(GRL, "get_output_file", 0)))]),
    "grlweap single stream": ("mock_GRLWeapAnalysis", {"get_output_file": STREAM}, 0, [
        ((), {}, STREAM), ((), {"as_file": None}, STREAM),
        ((), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", STREAM_CLASS, "File")))]),
    "grlweap single file": ("mock_GRLWeapAnalysis", {"get_output_file": F1}, 0, [
        ((), {"as_file": True}, F1), ((), {"as_file": True}, F1),
        ((), {}, Raises(TypeError, mismatch("get_output_file", FILE_CLASS, "BytesIO")))]),
    "grlweap item used up by a failed check": ("mock_GRLWeapAnalysis", {"get_output_file": [F1, STREAM]}, 0, [
        ((), {}, Raises(TypeError, mismatch("get_output_file", FILE_CLASS, "BytesIO"))), ((), {}, STREAM)]),
    "grlweap exception items": ("mock_GRLWeapAnalysis", {"get_output_file": [F1, KeyError("x"), F2, StopIteration]},
                                0, [
        ((), {"as_file": True}, F1), ((), {}, Raises(KeyError)), ((), {"as_file": True}, F2),
        ((), {}, Raises(ValueError, exhausted(GRL, "get_output_file", 4)))]),
    "grlweap generator has no length": ("mock_GRLWeapAnalysis", {"get_output_file": generator(F1)}, 0, [
        ((), {"as_file": True}, F1), ((), {"as_file": True}, NO_LEN)]),
    "grlweap no iterable": ("mock_GRLWeapAnalysis", {"get_output_file": 5}, 0, [
        ((), {}, Raises(TypeError, "'int' object is not an iterator"))]),
    "axisvm result file": ("mock_AxisVMAnalysis", {"get_result_file": [STREAM]}, 1, [
        ((), {}, STREAM), ((), {}, Raises(ValueError, exhausted("AxisVMAnalysis", "get_result_file", 1)))]),
    "axisvm results sequence": ("mock_AxisVMAnalysis", {"get_results": [DICT_1, "text", DICT_2]}, 2, [
        ((), {}, DICT_1), ((), {}, "text"), ((), {}, DICT_2),
        ((), {}, Raises(ValueError, exhausted("AxisVMAnalysis", "get_results", 3)))]),
    "axisvm single dict": ("mock_AxisVMAnalysis", {"get_results": DICT_1}, 2, [((), {}, DICT_1), ((), {}, DICT_1)]),
    "axisvm results take no arguments": ("mock_AxisVMAnalysis", {}, 2, [((), {"as_file": True}, Raises(TypeError))]),
    "kelda output file": ("mock_KeldaXscAnalysis", {"get_output_file": STREAM}, 0, [
        ((), {}, STREAM), ((), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", STREAM_CLASS, "File"))),
        ((True,), {}, Raises(TypeError))]),
    "kelda project file": ("mock_KeldaXscAnalysis", {"get_kelda_xsc_file": F1}, 1, [
        ((), {"as_file": True}, F1),
        ((), {}, Raises(TypeError, mismatch("get_kelda_xsc_file", FILE_CLASS, "BytesIO")))]),
    "kelda keys of a dict": ("mock_KeldaXscAnalysis", {"get_output_file": {"k1": F1, "k2": F2}}, 0, [
        ((), {"as_file": True}, Raises(TypeError, mismatch("get_output_file", "<class 'str'>", "File"))),
        ((), {}, "k2"), ((), {}, Raises(ValueError, exhausted("KeldaXscAnalysis", "get_output_file", 2)))]),
    "kelda defaults": ("mock_KeldaXscAnalysis", {}, 1, [
        ((), {"as_file": True}, NEW_FILE), ((), {"as_file": True}, NEW_FILE), ((), {}, NEW_STREAM)]),
    "robot model file is not checked": ("mock_RobotAnalysis", {"get_model_file": [STREAM, DICT_1]}, 0, [
        ((), {}, STREAM), ((), {}, DICT_1), ((), {}, Raises(ValueError, exhausted("RobotAnalysis", "get_model_file", 2))),
        ((), {"as_file": True}, Raises(TypeError))]),
    "robot results": ("mock_RobotAnalysis", {"get_results": [DICT_1, DICT_2]}, 1, [
        ((), {}, DICT_1), ((), {}, DICT_2), ((), {}, Raises(ValueError, exhausted("RobotAnalysis", "get_results", 2)))]),
}


@pytest.mark.parametrize("factory, arguments, index, calls", PER_METHOD.values(), ids=PER_METHOD.keys())
def test_per_method_mocks(prepared, factory, arguments, index, calls):
    check_calls(prepared(factory, **arguments)[index], calls)


def test_shared_defaults_and_single_values_are_the_same_objects(prepared):
    robot_model, robot_results = prepared("mock_RobotAnalysis")
    assert robot_model() is robot_model() and robot_model().getvalue_binary() == b""
    robot_results()["added"] = 1
    assert robot_results() == {"added": 1}
    *_, axis_results = prepared("mock_AxisVMAnalysis")
    axis_results()["added"] = 1
    assert axis_results() is axis_results() and axis_results() == {"added": 1}
    empty = {}
    _, robot_results = prepared("mock_RobotAnalysis", None, empty)
    assert robot_results() is empty and robot_results() is empty


def test_robot_steps_through_a_stream_and_dict_subclasses_are_single(prepared):
    class Results(dict):
        pass

    results = Results(a=1)
    model, get_results = prepared("mock_RobotAnalysis", BytesIO(b"one\ntwo\n"), results)
    assert [model(), model()] == [b"one\n", b"two\n"]
    with pytest.raises(TypeError, match="has no len"):
        model()
    assert get_results() is results and get_results() is results


def test_callables_receive_as_file_unchanged(prepared):
    received = []

    def answer(*args):
        received.append(args)
        return F1

    (output,) = prepared("mock_GRLWeapAnalysis", answer)
    assert output(as_file=1) is F1
    _, results = prepared("mock_RobotAnalysis", None, lambda *args: received.append(args) or DICT_1)
    assert results() is DICT_1
    assert received == [(1,), ()]


# ---- the structural analysis mock ------------------------------------------------------------------------------

STRUX = "StruxAnalysis"


def strux_exhausted(entry, count):
    return exhausted(STRUX, entry, count, where="mock_StruxAnalysis")


XML = "get_xml_output_file"

# (arguments, index of the mocked method, [(args, kwargs, expected), ...])
STRUX_CASES = {
    "defaults": ({}, 0, [
        ((), {}, NEW_STREAM), ((), {}, NEW_STREAM), ((), {"as_file": True}, NEW_FILE), ((True,), {}, NEW_FILE),
        ((1,), {}, NEW_FILE), ((0,), {}, NEW_STREAM), ((None,), {}, NEW_STREAM)]),
    "two files": ({XML: [F1, F2]}, 2, [
        ((), {"as_file": True}, F1), ((True,), {}, F2),
        ((), {"as_file": True}, Raises(ValueError, strux_exhausted(XML, 2))),
        ((), {"as_file": True}, Raises(ValueError, strux_exhausted(XML, 2)))]),
    "empty list": ({"get_updated_esa_model": []}, 1, [
        ((), {}, Raises(ValueError, strux_exhausted("get_updated_esa_model", 0)))]),
    "single file": ({XML: F1}, 2, [
        ((), {"as_file": True}, F1), ((), {"as_file": True}, F1),
        ((), {}, Raises(TypeError, mismatch(XML, FILE_CLASS, "BytesIO")))]),
    "single stream": ({XML: STREAM}, 2, [
        ((), {}, STREAM), ((), {}, STREAM), ((1,), {}, STREAM),
        ((), {"as_file": True}, Raises(TypeError, mismatch(XML, STREAM_CLASS, "File")))]),
    "a file then a stream": ({XML: [F1, STREAM]}, 2, [
        ((), {}, Raises(TypeError, mismatch(XML, FILE_CLASS, "BytesIO"))), ((), {}, STREAM)]),
    "text is iterated": ({"get_engineering_report": "ab"}, 0, [
        ((), {"as_file": True}, Raises(TypeError, mismatch("get_engineering_report", "<class 'str'>", "File"))),
        ((), {}, Raises(TypeError, mismatch("get_engineering_report", "<class 'str'>", "BytesIO"))),
        ((), {}, Raises(ValueError, strux_exhausted("get_engineering_report", 2)))]),
    "no iterable stands for itself": ({XML: 5}, 2, [
        ((1,), {}, 5), ((1,), {}, 5), ((), {"as_file": True}, Raises(TypeError, mismatch(XML, "<class 'int'>", "File")))]),
    "generator has no length": ({XML: generator(F1, F2)}, 2, [
        ((True,), {}, F1), ((True,), {}, F2), ((True,), {}, NO_LEN)]),
    # A TypeError that the supplied generator raises is the test's own error, not a stored value.
    "a generator's TypeError passes": ({XML: broken(F1)}, 2, [
        ((True,), {}, F1), ((True,), {}, Raises(TypeError, "broken generator"))]),
    "a generator's TypeError passes without as_file": ({XML: broken()}, 2, [
        ((), {}, Raises(TypeError, "broken generator")), ((), {}, NO_LEN)]),
}


@pytest.mark.parametrize("arguments, index, calls", STRUX_CASES.values(), ids=STRUX_CASES.keys())
def test_structural_analysis_mock(prepared, arguments, index, calls):
    check_calls(prepared("mock_StruxAnalysis", **arguments)[index], calls)


def test_structural_mock_keeps_exception_items_as_items(prepared):
    # Unlike a Mock's side effect, an exception in the list is an item like any other.
    error = KeyError("x")
    *_, xml = prepared("mock_StruxAnalysis", get_xml_output_file=[error])
    with pytest.raises(TypeError, match="KeyError"):
        xml(as_file=True)


def test_structural_generator_error_context(prepared):
    *_, xml = prepared("mock_StruxAnalysis", get_xml_output_file=generator())
    with pytest.raises(TypeError) as info:
        xml()
    assert isinstance(info.value.__context__, StopIteration)


def test_structural_snapshot_is_taken_once(prepared):
    files = [F1]
    *_, xml = prepared("mock_StruxAnalysis", get_xml_output_file=files)
    assert xml(True) is F1
    files.append(F2)  # a list iterator sees what is appended, and the count is taken when it is needed
    assert xml(True) is F2
    with pytest.raises(ValueError, match=r"\(2 items\)"):
        xml(True)


def test_mocks_are_shared_by_every_run_and_every_decorated_function(monkeypatch):
    import ostrel.testing as testing

    results = []
    monkeypatch.setattr(testing, "_mock_GRLWeapAnalysis", lambda func, args, kwargs, output: func(output))
    monkeypatch.setattr(testing, "_mock_StruxAnalysis", lambda func, args, kwargs, *mocked: func(mocked[0]))
    for factory, call in (("mock_GRLWeapAnalysis", lambda m: m(as_file=True)), ("mock_StruxAnalysis", lambda m: m(True))):
        decorator = getattr(testing, factory)([F1, F2])
        first, second = decorator(lambda m: results.append(call(m))), decorator(lambda m: results.append(call(m)))
        first()
        second()
        with pytest.raises(ValueError):
            first()
    assert results == [F1, F2, F1, F2]


def test_mock_is_made_with_one_keyword(prepared):
    with mock.patch("unittest.mock.Mock", wraps=mock.Mock) as made:
        prepared("mock_AxisVMAnalysis", F1, [F2])
    assert [c.kwargs for c in made.call_args_list] == [{"return_value": F1}, {"side_effect": [F2]},
                                                        {"return_value": {}}]
    assert all(c.args == () for c in made.call_args_list)
