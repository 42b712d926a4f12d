"""The modules' generators behave as the same generators written in Python: the cross-section reader's
generator methods and the point and line supports' generator expressions, side by side with plain
Python versions of them. A StopIteration raised inside a generator leaves it as RuntimeError; a
`throw` whose arguments are refused leaves the generator suspended."""
import io
import sys
import warnings
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.strux import object as so


class Halt(StopIteration):
    """What app code raises where it should not end anything."""


# The generator methods written in Python: the benchmark's twin of the reader.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "bench"))
from bench_xsc_results import XscOutputFileParser as PlainReader  # noqa: E402

PlainRecord = PlainReader.SectionResult

IMPLEMENTATIONS = {"ours": kx.XscOutputFileParser, "plain": PlainReader}

# Sections long enough that the parser reads the file in several blocks: where it stops shows.
SECTION = ("<SectionConcreteCheckResult><SectionId>{}</SectionId><Notes>" + "n" * 20_000 + "</Notes>"
           "<ExtremeResults><E/><E/></ExtremeResults></SectionConcreteCheckResult>")
DOCUMENT = f"<Results>{''.join(SECTION.format(i) for i in (1, 2, 3))}</Results>".encode()


class Stream(io.BytesIO):
    """The result file, with a hook in its `seek` and `read` that a case sets once the reader is made."""
    hook = None

    def seek(self, *args):
        if self.hook:
            self.hook("seek", *args)
        return super().seek(*args)

    def read(self, *args):
        if self.hook:
            self.hook("read", *args)
        return super().read(*args)


def raise_on(method, argument=None):
    def hook(called, *args):
        if called == method and (argument is None or args[:1] == (argument,)):
            raise Halt(called)
    return hook


def outcome(call):
    """What a call raised, as the type, the text and the type of the cause; "returned" when nothing."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)  # throw's older forms
            call()
    except BaseException as error:
        return type(error).__name__, str(error), type(error.__cause__).__name__ if error.__cause__ else None
    return "returned"


def consume(items, name_of, throws=()):
    """The names of the items that a generator yields, what each `throw` made after the first item
    did, and how the generator ended."""
    names, thrown = [], []

    def take_all():
        for item in items:
            names.append(name_of(item))
            for arguments in throws if len(names) == 1 else ():
                thrown.append(outcome(lambda: items.throw(*arguments)))

    return names, thrown, outcome(take_all)


def traverse(reader_class, adapt=lambda reader_class: reader_class, hook=None, throws=()):
    """What `consume` tells of a traversal's records by id, and where the stream stands at its end."""
    stream = Stream(DOCUMENT)
    stream.seek(4)
    reader = adapt(reader_class)(stream)
    stream.hook = hook
    consumed = consume(reader.section_results(), lambda record: record.id_, throws)
    stream.hook = None
    return (*consumed, stream.tell())


def records_raising_at(id_):
    def adapt(reader_class):
        class Record(reader_class.SectionResult):
            def __init__(self, section_id, element):
                if section_id == id_:
                    raise Halt("record")
                super().__init__(section_id, element)

        return type("Reader", (reader_class,), {"SectionResult": Record})
    return adapt


def resets_raising(reader_class):
    class Reader(reader_class):
        def _reset_file(self):
            raise Halt("reset")
    return Reader


REFUSED = [(1,), (int,), (ValueError("x"), 1), (ValueError, 1, "tb")]

TRAVERSALS = {
    "StopIteration from a record's constructor": dict(adapt=records_raising_at(2)),
    "StopIteration from the reader's _reset_file": dict(adapt=resets_raising),
    "StopIteration from the stream's seek": dict(hook=raise_on("seek", 0)),
    "StopIteration from the stream's read": dict(hook=raise_on("read")),
    "StopIteration thrown as a class": dict(throws=[(StopIteration,)]),
    "StopIteration thrown as an instance": dict(throws=[(Halt("thrown"),)]),
    "another exception thrown": dict(throws=[(KeyError("thrown"),)]),
    "refused throws": dict(throws=REFUSED),
}


@pytest.mark.parametrize("case", TRAVERSALS.values(), ids=TRAVERSALS)
def test_a_traversal_ends_as_the_generator_function_written_in_python(case):
    ours, plain = (traverse(reader_class, **case) for reader_class in IMPLEMENTATIONS.values())
    assert ours == plain


def test_what_the_generator_functions_written_in_python_do():
    """The plain versions, which the table above holds ours to, do what the rule says."""
    ids, _, ended, position = traverse(PlainReader, **TRAVERSALS["StopIteration from a record's constructor"])
    assert (ids, ended) == ([1], ("RuntimeError", "generator raised StopIteration", "Halt"))
    ids, thrown, ended, position = traverse(PlainReader, **TRAVERSALS["refused throws"])
    assert [error for error, *_ in thrown] == ["TypeError"] * 4
    assert (ids, ended, position) == ([1, 2, 3], "returned", 4)
    _, thrown, ended, _ = traverse(PlainReader, **TRAVERSALS["StopIteration thrown as a class"])
    assert thrown == [("RuntimeError", "generator raised StopIteration", "StopIteration")] and ended == "returned"


class Tag(str):
    """A tag whose comparison raises."""

    def __eq__(self, other):
        raise Halt("tag")

    __hash__ = str.__hash__


class FirstOnly:
    """An iterator that ends after the first item through a StopIteration of another kind."""

    def __init__(self, items):
        self.items = list(items)[:1]

    def __iter__(self):
        return self

    def __next__(self):
        if not self.items:
            raise Halt("end")
        return self.items.pop()


class Extremes(ET.Element):
    """Extremes whose iteration raises."""

    def __iter__(self):
        raise Halt("iteration")


class Stopping(ET.Element):
    """Extremes whose iterator ends after the first."""

    def __iter__(self):
        return FirstOnly(self[:])


def section_element(before_extremes=None, extremes_class=ET.Element):
    section = ET.Element("SectionConcreteCheckResult")
    if before_extremes is not None:
        ET.SubElement(section, before_extremes)
    extremes = extremes_class("ExtremeResults")
    extremes.extend([ET.Element("First"), ET.Element("Second")])
    section.append(extremes)
    return section


def extremes_of(record_class, element, throws=()):
    return consume(record_class(1, element)._iter_extreme_results(), lambda extreme: extreme.tag, throws)


EXTREMES = {
    "StopIteration from a child's tag": dict(element=section_element(before_extremes=Tag("Other"))),
    "StopIteration from the extremes' iteration": dict(element=section_element(extremes_class=Extremes)),
    "the extremes' own end": dict(element=section_element(extremes_class=Stopping)),
    "StopIteration thrown as a class": dict(element=section_element(), throws=[(StopIteration,)]),
    "StopIteration thrown as an instance": dict(element=section_element(), throws=[(Halt("thrown"),)]),
    "refused throws": dict(element=section_element(), throws=REFUSED),
}


@pytest.mark.parametrize("case", EXTREMES.values(), ids=EXTREMES)
def test_the_extremes_end_as_the_generator_function_written_in_python(case):
    assert extremes_of(kx.XscOutputFileParser.SectionResult, **case) == extremes_of(PlainRecord, **case)


# ---- the generator expressions ------------------------------------------------------------------

class Member:
    """A freedom whose value raises."""

    @property
    def value(self):
        raise Halt("value")


class Freedoms:
    """Freedoms whose iteration raises, or ends after `stop_at` through a StopIteration of another kind."""

    def __init__(self, stop_at):
        self.stop_at = stop_at

    def __iter__(self):
        if self.stop_at is None:
            raise Halt("iter")
        return self

    def __next__(self):
        if self.stop_at == 0:
            raise Halt("next")
        self.stop_at -= 1
        return so.PointSupport.Freedom.RIGID


class Node:
    object_id = 5


def point_support(freedom):
    return so.PointSupport(1, "PS1", Node(), so.PointSupport.Type.STANDARD, freedom, (0,) * 6,
                           so.PointSupport.CSys.GLOBAL)


def plain_freedom(freedom):
    return tuple(f.value for f in freedom)


def freedom_of(support):
    return support._serialize_properties()["freedom"]


FREEDOMS = {
    "StopIteration from a value": lambda: [so.PointSupport.Freedom.FREE, Member()],
    "StopIteration from the iteration's start": lambda: Freedoms(None),
    "StopIteration from the iteration's step": lambda: Freedoms(2),
}


@pytest.mark.parametrize("freedom", FREEDOMS.values(), ids=FREEDOMS)
def test_a_point_support_reads_its_freedoms_as_the_generator_expression(freedom):
    results = []
    assert outcome(lambda: results.append(freedom_of(point_support(freedom())))) \
        == outcome(lambda: results.append(plain_freedom(freedom())))
    assert results[:1] == results[1:]


def test_a_map_over_the_supports_stops_at_the_fault_instead_of_dropping_the_rest():
    supports = [point_support([so.PointSupport.Freedom.FREE] * 6), point_support([Member()]),
                point_support([so.PointSupport.Freedom.RIGID] * 6)]
    with pytest.raises(RuntimeError, match="generator raised StopIteration") as error:
        list(map(freedom_of, supports))
    assert isinstance(error.value.__cause__, Halt)


def test_the_supports_test_their_stiffnesses_as_the_generator_expression():
    class Line(so.LineSupportLine):
        stiffness = property(lambda self: Freedoms(0))  # ends at once, through a StopIteration of another kind

    support = Line(1, "LS1", Node())
    assert any(s is not None for s in Freedoms(0)) is False
    assert "stiffness" not in support._serialize_properties()
