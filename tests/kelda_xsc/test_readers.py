"""The two readers of a check's result file: one section at a time, and the whole document at once."""
import inspect
import io
import xml.etree.ElementTree as ET
from pathlib import Path

import pytest

from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.errors import ParsingError
from leakcheck import assert_no_leak, raising
from result_files import SHEAR, block, check, document, extreme, section, utf16
from subprocess_run import run_python

SHEAR_VALUES = {k: (v if k == "Result" else float(v)) for k, v in SHEAR.items()}


def shear_section(section_id, ved=1):
    return section(section_id, extreme(check("Shear", block(**{**SHEAR, "Ved": ved}))))


class Stream(io.BytesIO):
    """A binary stream that records what is asked of it."""

    def __init__(self, data, start=0):
        super().__init__(data)
        self.seek(start)
        self.calls = []

    def tell(self):
        self.calls.append("tell")
        return super().tell()

    def seek(self, *args):
        if hasattr(self, "calls"):
            self.calls.append(("seek", *args))
        return super().seek(*args)

    def read(self, *args):
        self.calls.append("read")
        return super().read(*args)


# ---- streaming reader --------------------------------------------------------------------------------

def test_reader_keeps_the_position_and_reads_nothing_when_made():
    stream = Stream(utf16(document(shear_section(1))).getvalue(), start=10)
    reader = kx.XscOutputFileParser(stream)
    assert stream.calls == ["tell"] and (reader._pos, reader._file) == (10, stream)
    traversal = reader.section_results()
    assert stream.calls == ["tell"] and inspect.isgeneratorfunction(kx.XscOutputFileParser.section_results)
    [record] = traversal
    assert stream.calls[1] == ("seek", 0) and stream.calls[-1] == ("seek", 10) and stream.tell() == 10
    assert record.id_ == 1


def test_reader_without_a_position_is_not_made():
    with pytest.raises(AttributeError):
        kx.XscOutputFileParser(b"<a/>")


@pytest.mark.parametrize("text", [document(), "<R><Other/></R>"])
def test_document_without_sections_yields_nothing_and_puts_the_stream_back(text):
    stream = utf16(text)
    stream.seek(7)
    assert list(kx.XscOutputFileParser(stream).section_results()) == []
    assert stream.tell() == 7


def test_traversal_empties_each_section_when_the_next_is_asked_for():
    stream = utf16(document(shear_section(1), shear_section(" 12\n", ved=2), shear_section(3, ved=3)))
    reader = kx.XscOutputFileParser(stream)
    records, seen = [], []
    for record in reader.section_results():
        seen.append(record.shear())  # content while current
        if records:
            assert records[-1].shear() == [] and records[-1]._element.text is None
        records.append(record)
    assert [r.id_ for r in records] == [1, 12, 3]
    assert [s[0]["Ved"] for s in seen] == [1.0, 2.0, 3.0]
    assert all(r.shear() == [] and r.extremes() == [] for r in records)
    # each traversal parses anew, records of an earlier one stay empty
    assert [r.capacity() for r in reader.section_results()] == [[None]] * 3


def test_leaving_a_traversal_early_keeps_the_record_and_the_stream_where_the_parser_stopped():
    stream = utf16(document(*(shear_section(i) for i in range(5))))
    reader = kx.XscOutputFileParser(stream)
    for record in reader.section_results():
        if record.id_ == 1:
            break
    assert record.shear() == [SHEAR_VALUES] and stream.tell() != 0
    records = reader.section_results()
    first = next(records)
    records.close()
    assert list(records) == [] and first.shear() == [SHEAR_VALUES]


def test_lookup_returns_the_first_match_with_its_content_and_puts_the_stream_back():
    stream = utf16(document(shear_section(2), shear_section(4, ved=40), shear_section(4, ved=41)))
    stream.seek(5)
    reader = kx.XscOutputFileParser(stream)
    record = reader.section_result(4)
    assert record.id_ == 4 and record.shear()[0]["Ved"] == 40.0 and stream.tell() == 5
    assert reader.section_result(id_=2).shear() == [SHEAR_VALUES]


@pytest.mark.parametrize("wanted, shown", [(7, "7"), ("4", "4"), (None, "None")])
def test_lookup_of_a_missing_section(wanted, shown):
    stream = utf16(document(shear_section(2), shear_section(4)))
    stream.seek(3)
    with pytest.raises(ParsingError) as raised:
        kx.XscOutputFileParser(stream).section_result(wanted)
    assert raised.value.args == (f"section with id '{shown}' is not available in the result file.",)
    assert stream.tell() == 3


def test_sections_are_found_at_any_depth_but_not_in_a_namespace():
    text = (f"<R><Group>{shear_section(1)}</Group>"
            f"<SectionConcreteCheckResult xmlns='urn:x'><SectionId>2</SectionId></SectionConcreteCheckResult></R>")
    assert [r.id_ for r in kx.XscOutputFileParser(utf16(text)).section_results()] == [1]


@pytest.mark.parametrize("text, error", [
    (document(shear_section(1)) + "<tail>", ET.ParseError),
    (document("<SectionConcreteCheckResult><Id>1</Id></SectionConcreteCheckResult>"), AttributeError),
    (document(section("")), TypeError),
    (document(section("1.5")), ValueError),
])
def test_failures_pass_unchanged_and_leave_the_stream(text, error):
    stream = utf16(text)
    stream.seek(4)
    records = kx.XscOutputFileParser(stream).section_results()
    with pytest.raises(error) as raised:
        list(records)
    assert not isinstance(raised.value, ParsingError) and stream.tell() != 4
    assert list(records) == []  # a traversal that failed is over
    with pytest.raises(error):
        kx.XscOutputFileParser(stream).section_result(99)


def test_reader_uses_its_own_record_class_and_reset():
    class Reader(kx.XscOutputFileParser):
        class SectionResult(kx.XscOutputFileParser.SectionResult):
            pass

        resets = 0

        def _reset_file(self):
            Reader.resets += 1
            super()._reset_file()

    reader = Reader(utf16(document(shear_section(1), shear_section(2))))
    assert all(type(r) is Reader.SectionResult for r in reader.section_results())
    assert type(reader.section_result(2)) is Reader.SectionResult and Reader.resets == 2


def test_globals_are_looked_up_when_the_reader_runs(monkeypatch):
    calls = []

    class Tree:
        ParseError = ET.ParseError

        @staticmethod
        def iterparse(source, **kwargs):
            calls.append(kwargs)
            return ET.iterparse(source, **kwargs)

    class Missing(Exception):
        pass

    monkeypatch.setattr(kx, "ET", Tree)
    monkeypatch.setattr(kx, "ParsingError", Missing)
    reader = kx.XscOutputFileParser(utf16(document(shear_section(1))))
    assert [r.id_ for r in reader.section_results()] == [1] and calls == [{"events": ("end",)}]
    with pytest.raises(Missing):
        reader.section_result(2)


def test_a_plain_iterator_from_the_parser_is_read_too(monkeypatch):
    class Tree:
        @staticmethod
        def iterparse(source, events):
            return iter(list(ET.iterparse(source, events=events)))

    monkeypatch.setattr(kx, "ET", Tree)
    assert kx.XscOutputFileParser(utf16(document(shear_section(5)))).section_result(5).shear() == [SHEAR_VALUES]


DAMAGED = (b"<CheckResults>" + b"".join(document(shear_section(i))[14:-15].encode() for i in range(10))
           + b"<SectionConcreteCheckResult><SectionId>1</b>")


@pytest.mark.parametrize("leave", [
    "for record in reader.section_results():\n                if record.id_ == 3: break",
    "return reader.section_result(3).shear()",
    "reader.held = reader.section_results(); next(reader.held); next(reader.held)",
])
def test_leaving_before_a_damaged_tail_leaves_nothing_for_the_exit(leave):
    out = run_python(f"""
        import io
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        def read():
            reader = kx.XscOutputFileParser(io.BytesIO({DAMAGED!r}))
            {leave}

        read()
        print("done")
    """)
    assert out == "done\n"


def test_streaming_reader_does_not_leak():
    data = utf16(document(shear_section(1), shear_section(2), shear_section(3))).getvalue()

    def traverse():
        reader = kx.XscOutputFileParser(io.BytesIO(data))
        for record in reader.section_results():
            record.extremes()

    def leave_early():
        records = kx.XscOutputFileParser(io.BytesIO(data)).section_results()
        next(records)

    assert_no_leak(traverse, per_round=50)
    assert_no_leak(leave_early, per_round=50)
    assert_no_leak(lambda: kx.XscOutputFileParser(io.BytesIO(data)).section_result(2), per_round=50)
    missing = lambda: kx.XscOutputFileParser(io.BytesIO(data)).section_result(9)  # noqa: E731
    assert_no_leak(raising(missing, ParsingError), per_round=50)
    broken = io.BytesIO(data[:-40])
    assert_no_leak(raising(lambda: list(kx.XscOutputFileParser(broken).section_results()), ET.ParseError),
                   per_round=50)


# ---- whole-document reader ---------------------------------------------------------------------------

SIX = ["capacity", "shear", "crack_width", "detailing", "stress_limitation", "fatigue"]


def test_whole_document_reader_answers_per_section():
    text = document(shear_section(" 3\n", ved=30), section(5, extreme()), shear_section(3, ved=31))
    reader = kx.OutputFileParser(io.StringIO(text))
    assert reader.section_ids == [3, 5, 3]
    assert reader.shear_results(3) == [{**SHEAR_VALUES, "Ved": 30.0}]
    assert reader.shear_results(section_id=3.0)[0]["Ved"] == 30.0
    assert reader.capacity_results(3) == [None]
    assert [getattr(reader, f"{kind}_results")(5) for kind in SIX] == [[None]] * 6
    assert not hasattr(reader, "torsion_results") and not hasattr(reader, "interaction_results")
    first, second = reader.shear_results(3), reader.shear_results(3)
    assert first == second and first is not second and first[0] is not second[0]


def test_whole_document_reader_reads_bytes_and_its_own_children_only():
    text = f"<R><Group>{shear_section(1)}</Group>{section(2)}</R>"
    reader = kx.OutputFileParser(io.BytesIO(text.encode()))
    assert reader.section_ids == [2] and not hasattr(reader, "xml_file")
    with pytest.raises(ParsingError):
        reader.shear_results(1)


def test_section_without_extremes_gives_empty_lists():
    reader = kx.OutputFileParser(io.StringIO("<R><SectionConcreteCheckResult><SectionId>1</SectionId>"
                                             "</SectionConcreteCheckResult></R>"))
    assert [getattr(reader, f"{kind}_results")(1) for kind in SIX] == [[]] * 6


@pytest.mark.parametrize("wanted, shown", [("3", "3"), (4, "4")])
def test_missing_section_of_the_whole_document(wanted, shown):
    reader = kx.OutputFileParser(io.StringIO(document(section(3))))
    with pytest.raises(ParsingError) as raised:
        reader.detailing_results(wanted)
    assert raised.value.args == (f"section with id 'section_id = {shown}' is not available in the result file.",)
    assert raised.value.__cause__ is None
    assert reader.section_ids == [3]


@pytest.mark.parametrize("text", ["", "<a>", "<a></b>", "not xml"])
def test_text_that_is_not_xml(text):
    with pytest.raises(ParsingError) as raised:
        kx.OutputFileParser(io.StringIO(text))
    assert raised.value.args == ("Provided 'xml_file' is not a valid XML file.",)
    assert isinstance(raised.value.__cause__, ET.ParseError)


def test_reader_uses_nothing_but_getvalue():
    with pytest.raises(AttributeError):
        kx.OutputFileParser("<a/>")

    class Value:
        def getvalue(self):
            return "<R>" + section(8) + "</R>"

    assert kx.OutputFileParser(xml_file=Value()).section_ids == [8]


@pytest.mark.parametrize("ids, error", [
    ("<SectionConcreteCheckResult/>", AttributeError),
    ("<SectionConcreteCheckResult><SectionId/></SectionConcreteCheckResult>", TypeError),
    ("<SectionConcreteCheckResult><SectionId>x</SectionId></SectionConcreteCheckResult>", ValueError),
])
def test_broken_section_ids_raise_the_interpreters_error(ids, error):
    reader = kx.OutputFileParser(io.StringIO(f"<R>{ids}{section(1)}</R>"))
    with pytest.raises(error):
        reader.section_ids
    with pytest.raises(error):
        reader.capacity_results(1)


def test_raw_results():
    reader = kx.OutputFileParser(io.StringIO('<a x="1">text<b>1</b>tail<c/><b>2</b></a>'))
    raw = reader.raw_results()
    assert raw == {"a": [{"b": "1"}, {"c": None}, {"b": "2"}]}
    assert raw is not reader.raw_results() and raw == reader.raw_results()
    assert kx.OutputFileParser._element_to_dict(ET.fromstring("<x>y</x>")) == {"x": "y"}


def test_a_subclass_conversion_serves_the_whole_recursion():
    class Reader(kx.OutputFileParser):
        @classmethod
        def _element_to_dict(cls, e):
            return {"seen": super()._element_to_dict(e)}

    raw = Reader(io.StringIO("<a><b><c>1</c></b></a>")).raw_results()
    assert raw == {"seen": {"a": [{"seen": {"b": [{"seen": {"c": "1"}}]}}]}}


def test_deep_documents_raise_recursion_error_without_crashing():
    out = run_python("""
        import io, sys, threading
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        depth = 50 * sys.getrecursionlimit()
        reader = kx.OutputFileParser(io.StringIO("<a>" * depth + "</a>" * depth))
        for _ in range(2):
            try:
                reader.raw_results()
            except RecursionError as error:
                print(type(error).__name__)

        def in_thread():
            try:
                reader.raw_results()
            except RecursionError:
                print("thread")

        threading.stack_size(1 << 20)
        worker = threading.Thread(target=in_thread)
        worker.start()
        worker.join()
        print(kx.OutputFileParser(io.StringIO("<a>" * 200 + "</a>" * 200)).raw_results() is not None)
    """)
    assert out == "RecursionError\nRecursionError\nthread\nTrue\n"


def test_external_entities_are_not_fetched(tmp_path):
    secret = tmp_path / "secret.txt"
    secret.write_text("secret")
    text = (f'<!DOCTYPE r [<!ENTITY x SYSTEM "{secret.as_uri()}">]>'
            f"<r>{section(1, extreme(check('Shear', block(**{**SHEAR, 'Result': '&x;'}))))}</r>")
    with pytest.raises(ParsingError):
        kx.OutputFileParser(io.StringIO(text))
    with pytest.raises(ET.ParseError):
        list(kx.XscOutputFileParser(io.BytesIO(text.encode())).section_results())
    with_dtd = f'<!DOCTYPE r SYSTEM "{secret.as_uri()}"><r><q>x</q></r>'
    assert kx.OutputFileParser(io.StringIO(with_dtd)).raw_results() == {"r": [{"q": "x"}]}


def test_whole_document_reader_looks_its_globals_up_when_it_runs(monkeypatch):
    made = []

    class Reader:
        class SectionResult:
            def __init__(self, id_, element):
                made.append((id_, element.tag))

            def fatigue(self):
                return "fatigue"

    class Missing(Exception):
        pass

    reader = kx.OutputFileParser(io.StringIO(document(section(3))))
    monkeypatch.setattr(kx, "XscOutputFileParser", Reader)
    monkeypatch.setattr(kx, "ParsingError", Missing)
    assert reader.fatigue_results(3.0) == "fatigue" and made == [(3.0, "SectionConcreteCheckResult")]
    with pytest.raises(Missing):
        reader.fatigue_results(4)


def test_whole_document_reader_does_not_leak():
    text = document(shear_section(1), shear_section(2))
    reader = kx.OutputFileParser(io.StringIO(text))
    assert_no_leak(lambda: kx.OutputFileParser(io.StringIO(text)).shear_results(2), per_round=100)
    assert_no_leak(reader.raw_results, per_round=100)
    assert_no_leak(raising(lambda: reader.capacity_results(9), ParsingError), per_round=100)
    assert_no_leak(raising(lambda: kx.OutputFileParser(io.StringIO("<a>")), ParsingError), per_round=100)


# ---- declarations ------------------------------------------------------------------------------------

SectionResult = kx.XscOutputFileParser.SectionResult
PER_EXTREME = "List[Optional[dict]]"


@pytest.mark.parametrize("owner, name, signature, annotations, documented", [
    (kx.XscOutputFileParser, "__init__", "(self, xml_file: 'BinaryIO')", {"xml_file": "BinaryIO"}, True),
    (kx.XscOutputFileParser, "_reset_file", "(self) -> 'None'", {"return": "None"}, True),
    (kx.XscOutputFileParser, "section_result", "(self, id_: 'int') -> \"'XscOutputFileParser.SectionResult'\"",
     {"id_": "int", "return": "'XscOutputFileParser.SectionResult'"}, True),
    (kx.XscOutputFileParser, "section_results", "(self) -> \"Iterator['XscOutputFileParser.SectionResult']\"",
     {"return": "Iterator['XscOutputFileParser.SectionResult']"}, True),
    (SectionResult, "__init__", "(self, id_: 'int', element: 'ET.Element')",
     {"id_": "int", "element": "ET.Element"}, True),
    (SectionResult, "extremes", "(self) -> 'List[dict]'", {"return": "List[dict]"}, True),
    (SectionResult, "_iter_extreme_results", "(self) -> 'Iterator[ET.Element]'",
     {"return": "Iterator[ET.Element]"}, False),
    *[(SectionResult, kind, f"(self) -> '{PER_EXTREME}'", {"return": PER_EXTREME}, True) for kind in
      ["capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation",
       "fatigue"]],
    (kx.OutputFileParser, "__init__", "(self, xml_file: 'StringIO')", {"xml_file": "StringIO"}, True),
    (kx.OutputFileParser, "raw_results", "(self) -> 'dict'", {"return": "dict"}, True),
    (kx.OutputFileParser, "_section_element", "(self, section_id: 'int') -> 'ET.Element'",
     {"section_id": "int", "return": "ET.Element"}, False),
    *[(kx.OutputFileParser, f"{kind}_results", f"(self, section_id: 'int') -> '{result}'",
       {"section_id": "int", "return": result}, True) for kind, result in [
        ("capacity", "List[Optional[Dict[str, Any]]]"), ("shear", "List[Optional[Dict[str, Any]]]"),
        ("crack_width", "List[Optional[Dict[str, Optional[Dict[str, Any]]]]]"),
        ("detailing", "List[Optional[Dict[str, Optional[float]]]]"),
        ("stress_limitation", "List[Optional[Dict[str, Optional[float]]]]"), ("fatigue", "List[Optional[dict]]")]],
])
def test_method_declarations(owner, name, signature, annotations, documented):
    function = vars(owner)[name]
    assert inspect.isfunction(function) or callable(function)
    assert str(inspect.signature(function)) == signature
    assert function.__annotations__ == annotations and list(function.__annotations__) == list(annotations)
    assert (function.__defaults__, function.__kwdefaults__) == (None, None)
    assert function.__qualname__ == f"{owner.__qualname__}.{name}"
    assert function.__module__ == "ostrel.external.kelda_xsc.kelda_xsc"
    assert (function.__doc__ is not None) == documented


def test_member_kinds_and_order():
    assert list(vars(kx.XscOutputFileParser))[2:7] == ["__init__", "_reset_file", "section_result",
                                                       "section_results", "SectionResult"]
    assert list(vars(SectionResult))[2:14] == [
        "__init__", "id_", "extremes", "_iter_extreme_results", "capacity", "shear", "torsion", "interaction",
        "crack_width", "detailing", "stress_limitation", "fatigue"]
    assert list(vars(kx.OutputFileParser))[1:12] == [
        "__init__", "section_ids", "_element_to_dict", "raw_results", "_section_element", "capacity_results",
        "shear_results", "crack_width_results", "detailing_results", "stress_limitation_results",
        "fatigue_results"]
    for prop, annotation in [(vars(SectionResult)["id_"], "int"),
                             (vars(kx.OutputFileParser)["section_ids"], "List[int]")]:
        assert isinstance(prop, property) and prop.fset is None and prop.__doc__
        assert prop.fget.__annotations__ == {"return": annotation}
    to_dict = vars(kx.OutputFileParser)["_element_to_dict"]
    assert isinstance(to_dict, classmethod) and to_dict.__func__.__doc__ is None
    assert str(inspect.signature(to_dict.__func__)) == "(cls, e: 'ET.Element') -> 'dict'"
    assert inspect.isgeneratorfunction(SectionResult._iter_extreme_results)
    assert inspect.isgeneratorfunction(kx.XscOutputFileParser.section_results)


def test_class_statements_of_the_readers():
    assert SectionResult.__qualname__ == "XscOutputFileParser.SectionResult" and not hasattr(kx, "SectionResult")
    for cls in (kx.XscOutputFileParser, SectionResult, kx.OutputFileParser):
        assert cls.__bases__ == (object,) and type(cls) is type
        assert cls.__module__ == "ostrel.external.kelda_xsc.kelda_xsc"
    assert kx.OutputFileParser.__doc__ is None
    assert "torsion" in kx.XscOutputFileParser.__doc__ and "BytesIO" in kx.XscOutputFileParser.__doc__
    assert SectionResult.__doc__
    assert list(vars(kx))[-2:] == ["XscOutputFileParser", "OutputFileParser"]


def test_results_demonstration_runs_alone():
    demo = Path(__file__).resolve().parents[2] / "examples" / "kelda_xsc_results_demo.py"
    out = run_python(f"import runpy, sys; sys.path.insert(0, {str(demo.parent)!r}); "
                     f"runpy.run_path({str(demo)!r}, run_name='__main__')")
    assert "by the stub, which calculates nothing" in out
    assert "extremes of section 2: ['Support ULS', 'Support ULS, crane']" in out
    assert "section 9: section with id '9' is not available" in out
