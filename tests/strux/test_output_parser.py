"""Reading result tables from the program's XML output."""
import sys
import xml.etree.ElementTree as ET
from io import BytesIO
from pathlib import Path

import pytest

from ostrel.errors import StruxParsingError
from ostrel.external.strux.strux import OutputFileParser
from leakcheck import assert_no_leak, raising
from subprocess_run import run_python

NS = OutputFileParser._NS["strux"]


def doc(body, prolog=""):
    return f'{prolog}<project xmlns="{NS}">{body}</project>'.encode()


def table(name, blocks="", extra=""):
    return f'<table name="{name}" t="T"{extra}><obj>{blocks}</obj></table>'


def block(tag="result", h=None, header="<h0 t='A'/><h1 t='B'/>", rows=()):
    h_attr = "" if h is None else f' h="{h}"'
    return f"<{tag}{h_attr}><h>{header}</h>" + "".join(f"<row>{r}</row>" for r in rows) + f"</{tag}>"


SIMPLE = block(h="Forces", rows=["<p0 v='1'/><p1 v='2'/>", "<p0 v='3'/><p1 v='4'/>"])


class ElementPath(OutputFileParser):
    """The same reader with the conversion reached through an overriding method."""

    @classmethod
    def _result_element_to_dict(cls, element):
        return super()._result_element_to_dict(element)


def read(data, name, parser=OutputFileParser, **kwargs):
    """The result, or the error as (type, message)."""
    try:
        return parser.get_result(BytesIO(data), name, **kwargs)
    except (StruxParsingError, KeyError) as error:
        return type(error), str(error)


def cannot_find(name, parent=None):
    text = f"Cannot find table '{name}' in output XML"
    return StruxParsingError, text + (f" for parent '{parent}'" if parent else "")


def value_of(data):
    """A result that names which table it came from: the title of its one column."""
    return {"Forces": {data: ["1"]}}


def marked(name, mark):
    return table(name, block(h="Forces", header=f"<h0 t='{mark}'/>", rows=["<p0 v='1'/>"]))


SEARCH_CASES = {
    "first table": (doc(marked("R", "one") + marked("S", "two")), "R", {}, value_of("one")),
    "a later table": (doc(marked("R", "one") + marked("S", "two")), "S", {}, value_of("two")),
    "same name: the first to end": (doc(marked("R", "one") + marked("R", "two")), "R", {}, value_of("one")),
    "nested same name: the inner ends first": (
        doc(f'<table name="R"><obj><x h="x"><h/></x></obj>{marked("R", "inner")}</table>'), "R", {},
        value_of("inner")),
    "in a container, another namespace table": (
        doc(f'<container><o:table xmlns:o="urn:o" name="R"><obj>{SIMPLE}</obj></o:table></container>'), "R", {},
        {"Forces": {"A": ["1", "3"], "B": ["2", "4"]}}),
    "a table without namespace": (
        f'<project><table name="R"><s:obj xmlns:s="{NS}">{SIMPLE.replace("<", "<s:").replace("<s:/", "</s:")}'
        f'</s:obj></table></project>'.encode(), "R", {}, {"Forces": {"A": ["1", "3"], "B": ["2", "4"]}}),
    "after the parent": (doc(marked("R", "before") + marked("P", "parent") + marked("R", "after")), "R",
                         {"parent": "P"}, value_of("after")),
    "far after the parent": (doc(marked("P", "p") + marked("X", "x") + "<c>" + marked("R", "far") + "</c>"), "R",
                             {"parent": "P"}, value_of("far")),
    "parent named like the table": (doc(marked("R", "a") + marked("R", "b")), "R", {"parent": "R"},
                                    cannot_find("R", "R")),
    "no table after the parent": (doc(marked("R", "a") + marked("P", "p")), "R", {"parent": "P"},
                                  cannot_find("R", "P")),
    "empty parent is no parent": (doc(marked("R", "a")), "Q", {"parent": ""}, cannot_find("Q")),
    "letter case differs": (doc(marked("R", "a")), "r", {}, cannot_find("r")),
    "trailing blank": (doc(marked("R", "a")), "R ", {}, cannot_find("R ")),
    "name in a namespace is no name": (doc(f'<table xmlns:o="urn:o" o:name="R"><obj>{SIMPLE}</obj></table>'), "R",
                                       {}, cannot_find("R")),
    "damage after the table goes unnoticed": (doc(marked("R", "a")).replace(b"</project>", b"<x></y>"), "R", {},
                                              value_of("a")),
}


@pytest.mark.parametrize("parser", [OutputFileParser, ElementPath], ids=["direct", "elements"])
@pytest.mark.parametrize("case", SEARCH_CASES)
def test_search(case, parser):
    data, name, kwargs, expected = SEARCH_CASES[case]
    assert read(data, name, parser, **kwargs) == expected


NO_RESULTS = (StruxParsingError, "No results were found in XML table 'R'.")
NO_HEADERS = (StruxParsingError, "No result headers were found in the provided XML table.")

CONVERSION_CASES = {
    "columns by title, one value per row": (SIMPLE, {"Forces": {"A": ["1", "3"], "B": ["2", "4"]}}),
    "missing cell and cell without v": (
        block(h="F", rows=["<p1 v='2'/>", "<p0/><p1 v='4'>text</p1>"]), {"F": {"A": [None, None], "B": ["2", "4"]}}),
    "header cell without title": (block(h="F", header="<h0/><h1 t='B'/>", rows=["<p0 v='1'/><p1 v='2'/>"]),
                                  {"F": {None: ["1"], "B": ["2"]}}),
    "values as written, cell text never read": (
        block(h="F", header="<h0 t='A'/>", rows=["<p0 v=' 1.50 '>9</p0>"]), {"F": {"A": [" 1.50 "]}}),
    "cells matched by tag, not by place": (block(h="F", rows=["<p1 v='2'/><p0 v='1'/>"]),
                                           {"F": {"A": ["1"], "B": ["2"]}}),
    "every h of a header tag becomes p": (
        block(h="F", header="<hah t='A'/><o:h1 xmlns:o='urn:o' t='B'/>", rows=["<pap v='1'/><p1 v='2'/>"]),
        {"F": {"A": ["1"], "B": ["2"]}}),
    "shared titles share a list": (block(h="F", header="<h0 t='A'/><h1 t='A'/>", rows=["<p0 v='1'/><p1 v='2'/>"]),
                                   {"F": {"A": ["1", "2"]}}),
    "a later header cell of a tag gives its title": (
        block(h="F", header="<h0 t='A'/><h0 t='B'/>", rows=["<p0 v='1'/>"]), {"F": {"A": [], "B": ["1"]}}),
    "a later cell of a tag wins": (block(h="F", header="<h0 t='A'/>", rows=["<p0 v='1'/><p0 v='2'/>"]),
                                   {"F": {"A": ["2"]}}),
    "key by tag without h": ("<o:forces xmlns:o='urn:o'><h><h0 t='A'/></h></o:forces>", {"forces": {"A": []}}),
    "empty h is a key": (block(h="", rows=[]), {"": {"A": [], "B": []}}),
    "h in a namespace is no key": ("<b xmlns:o='urn:o' o:h='x'><h><h0 t='A'/></h></b>", {"b": {"A": []}}),
    "later block of the same key replaces in place": (
        block(h="K", header="<h0 t='A'/>") + block(h="L", header="<h0 t='L'/>") + block(h="K", header="<h0 t='B'/>"),
        {"K": {"B": []}, "L": {"L": []}}),
    "rows in another namespace are not read": (
        block(h="F", header="<h0 t='A'/>", rows=[]).replace("</result>", "<row xmlns=''><p0 v='1'/></row></result>"),
        {"F": {"A": []}}),
    "the first header is used": (
        block(h="F", header="<h0 t='A'/>", rows=["<p0 v='1'/>"]).replace("</result>", "<h><h0 t='Z'/></h></result>"),
        {"F": {"A": ["1"]}}),
    "rows before the header": ("<result h='F'><row><p0 v='1'/></row><h><h0 t='A'/></h></result>",
                               {"F": {"A": ["1"]}}),
    "block without header": ("<result h='F'><row/></result>", NO_HEADERS),
    "header without namespace": (f"<result h='F'><h xmlns=''><h0 t='A'/></h></result>", NO_HEADERS),
    "one bad block fails the table": (SIMPLE + "<result h='G'/>", NO_HEADERS),
    "cell without header cell": (block(h="F", rows=["<p0 v='1'/><p7 v='9'/><p1 v='2'/>"]),
                                 (KeyError, "'p7'")),
    "obj without children": ("", NO_RESULTS),
}


@pytest.mark.parametrize("parser", [OutputFileParser, ElementPath], ids=["direct", "elements"])
@pytest.mark.parametrize("case", CONVERSION_CASES)
def test_conversion(case, parser):
    blocks, expected = CONVERSION_CASES[case]
    assert read(doc(table("R", blocks)), "R", parser) == expected


@pytest.mark.parametrize("parser", [OutputFileParser, ElementPath], ids=["direct", "elements"])
@pytest.mark.parametrize("body", [
    '<table name="R"/>',
    f'<table name="R"><obj xmlns="">{SIMPLE}</obj></table>',
    f'<table name="R"><o:obj xmlns:o="urn:o">{SIMPLE}</o:obj></table>',
    f'<table name="R"><x>{table("Q", SIMPLE)}</x></table>',
])
def test_table_without_results(body, parser):
    assert read(doc(body), "R", parser) == NO_RESULTS


@pytest.mark.parametrize("parser", [OutputFileParser, ElementPath], ids=["direct", "elements"])
def test_only_the_first_obj_is_read(parser):
    data = doc(f'<table name="R"><obj>{SIMPLE}</obj><obj><result h="X"><h/></result></obj></table>')
    assert read(data, "R", parser) == {"Forces": {"A": ["1", "3"], "B": ["2", "4"]}}


@pytest.mark.parametrize("parser", [OutputFileParser, ElementPath], ids=["direct", "elements"])
def test_tables_passed_over_inside_the_result_are_emptied(parser):
    # A table that ends inside the wanted one was examined and emptied first:
    # as a result block it has neither key attribute nor header.
    inner = f'<table h="inner" name="Q"><h><h0 t="A"/></h></table>'
    data = doc(f'<table name="R"><obj>{SIMPLE}{inner}</obj></table>')
    assert read(data, "R", parser) == NO_HEADERS
    element = parser._get_table_element(BytesIO(data), "R")
    emptied = element.find("strux:obj", parser._NS)[1]
    assert (emptied.tag, emptied.attrib, len(emptied), emptied.text) == (f"{{{NS}}}table", {}, 0, None)


def test_stream_is_put_back_after_a_successful_read_only():
    data = b"\n" * 7 + doc(marked("R", "one") + marked("S", "two"))
    stream = BytesIO(data)
    stream.seek(5)
    assert OutputFileParser.get_result(stream, "S") == value_of("two")
    assert stream.tell() == 5
    assert OutputFileParser.get_result(stream, "R") == value_of("one")
    assert stream.tell() == 5
    with pytest.raises(StruxParsingError):
        OutputFileParser.get_result(stream, "Nothing")
    assert stream.tell() == len(data)


def test_table_search_reads_from_the_current_position():
    data = doc(marked("R", "one") + marked("R", "two"))
    stream = BytesIO(data + data)
    stream.seek(len(data))
    element = OutputFileParser._get_table_element(stream, "R", None)
    assert element.find("strux:obj/*/strux:h/*", OutputFileParser._NS).get("t") == "one"


# ---- the table element -------------------------------------------------------------------------------

def test_table_element_is_complete():
    body = (f'\n <c a="1"><table name="R" id="7" o:x="y" xmlns:o="urn:o">\n  text &amp; more<obj>'
            f'<result h="F"><h><h0 t="A &lt;"/></h><row><p0 v="&#233;"/>tail</row></result></obj>\n'
            f'  <!-- note --><?pi x?><![CDATA[<raw>]]></table>after</c>')
    data = doc(body)
    element = OutputFileParser._get_table_element(BytesIO(data), "R")
    assert isinstance(element, ET.Element)
    expected = ET.fromstring(data).find(f"*/{{{NS}}}table")
    expected.tail = None
    assert ET.tostring(element) == ET.tostring(expected)
    assert element.find("strux:obj/strux:result/strux:row/strux:p0", OutputFileParser._NS).get("v") == "\u00e9"


def test_the_first_childless_element_is_examined_too():
    # It is kept complete as well: a header cell that comes first keeps its title.
    data = doc(marked("R", "one"))
    assert OutputFileParser.get_result(BytesIO(data), "R") == value_of("one")
    element = OutputFileParser._get_table_element(BytesIO(b'<table name="E"/>'), "E")
    assert (element.tag, element.attrib) == ("table", {"name": "E"})


# ---- malformed XML -------------------------------------------------------------------------------------

def element_tree_error(data):
    with pytest.raises(ET.ParseError) as caught:
        for _ in ET.iterparse(BytesIO(data)):
            pass
    return caught.value


@pytest.mark.parametrize("data", [
    doc(marked("R", "a")).replace(b"<obj>", b"<obj><x></y>"),
    doc("<a b=1/>" + marked("R", "a")),
    doc("<x:a/>" + marked("R", "a")),
    doc("&undefined;" + marked("R", "a")),
    b'<!DOCTYPE p SYSTEM "p.dtd">' + doc("<c>&undefined;</c>" + marked("R", "a")),
    doc("<c a='&undefined;'/>" + marked("R", "a")),
    doc(marked("Q", "a")).replace(b"</project>", b""),
    doc(marked("Q", "a")) + b"<after/>",
    b"",
    b"\xff\xfe<bad",
    '<?xml version="1.0" encoding="latin-1"?><p><table name="\xe9"/></p><'.encode("latin-1"),
])
@pytest.mark.parametrize("parser", [OutputFileParser, ElementPath], ids=["direct", "elements"])
def test_damage_before_the_table_raises_the_parser_error(data, parser):
    expected = element_tree_error(data)
    with pytest.raises(ET.ParseError) as caught:
        parser.get_result(BytesIO(data), "R")
    assert type(caught.value) is type(expected)
    assert (str(caught.value), caught.value.code, caught.value.position) == (
        str(expected), expected.code, expected.position)


def test_declared_encoding_is_honoured():
    data = ('<?xml version="1.0" encoding="latin-1"?>'
            f'<p xmlns="{NS}">{marked("caf\xe9", "\xe9t\xe9")}</p>').encode("latin-1")
    assert OutputFileParser.get_result(BytesIO(data), "caf\u00e9") == value_of("\u00e9t\u00e9")


def test_damage_after_the_table_far_into_the_file():
    filler = "<filler>" + "<x v='1'/>" * 50_000 + "</filler>"
    data = doc(marked("R", "a") + filler + "<broken></wrong>")
    assert OutputFileParser.get_result(BytesIO(data), "R") == value_of("a")
    with pytest.raises(ET.ParseError):
        OutputFileParser.get_result(BytesIO(data), "Missing")


def test_reading_before_a_damaged_tail_leaves_nothing_behind_at_exit():
    out = run_python(f"""
        from io import BytesIO
        from ostrel.external.strux.strux import OutputFileParser
        ns = OutputFileParser._NS["strux"]
        table = '<table name="R"><obj><b h="F"><h><h0 t="A"/></h><row><p0 v="1"/></row></b></obj></table>'
        near = f'<p xmlns="{{ns}}">{{table}}<x></y></p>'.encode()
        far = f'<p xmlns="{{ns}}">{{table}}{{"<f/>" * 100000}}<x></y></p>'.encode()
        results = []
        for data in (near, far):
            results.append(OutputFileParser.get_result(BytesIO(data), "R"))
            results.append(OutputFileParser._get_table_element(BytesIO(data), "R").get("name"))
        print(results)
    """)
    assert out.strip() == str([{"F": {"A": ["1"]}}, "R"] * 2)


# ---- methods reached through the class -----------------------------------------------------------------

OTHER_NS = "urn:other"


def test_a_subclass_namespace_is_used():
    class Other(OutputFileParser):
        _NS = {"strux": OTHER_NS}

    data = doc(SEARCH_CASES["first table"][0].decode()).replace(NS.encode(), OTHER_NS.encode())
    assert Other.get_result(BytesIO(data), "R") == value_of("one")
    assert read(data, "R") == NO_RESULTS


@pytest.mark.parametrize("ns, expected", [
    ({"strux": "*"}, {"Forces": {"A": ["1"]}}),
    ({"strux": ""}, {"Forces": {"A": ["1"]}}),
    ({"strux": NS, "x": "urn:x"}, NO_RESULTS),
])
def test_namespace_maps_with_path_rules(ns, expected):
    class Wild(OutputFileParser):
        _NS = ns

    data = b'<p><table name="R"><obj><r h="Forces"><h><h0 t="A"/></h><row><p0 v="1"/></row></r></obj></table></p>'
    assert read(data, "R", Wild) == expected


def test_a_subclass_local_name_finds_the_tables():
    class Upper(OutputFileParser):
        @staticmethod
        def _tag_without_ns(elem):
            return elem.tag.rsplit("}", 1)[-1].lower()

    data = doc(marked("R", "one").replace("<table", "<TABLE").replace("</table", "</TABLE") + marked("R", "two"))
    assert Upper.get_result(BytesIO(data), "R") == value_of("one")
    assert OutputFileParser.get_result(BytesIO(data), "R") == value_of("two")
    assert Upper._get_table_element(BytesIO(data), "R").tag == f"{{{NS}}}TABLE"
    assert read(doc(marked("P", "p") + marked("R", "r")), "R", Upper, parent="P") == value_of("r")
    assert read(doc(marked("R", "r")), "R", Upper, parent="P") == cannot_find("R", "P")


def test_a_subclass_table_search_is_used():
    found = ET.fromstring(f'<t xmlns="{NS}"><obj><b><h><h0 t="A"/></h><row><p0 v="x"/></row></b></obj></t>')

    class Given(OutputFileParser):
        calls = []

        @classmethod
        def _get_table_element(cls, file, table_name, parent=None):
            cls.calls.append((file.tell(), table_name, parent))
            return found

    stream = BytesIO(b"whatever")
    stream.seek(4)
    assert Given.get_result(stream, "T", parent="P") == {"b": {"A": ["x"]}}
    assert Given.calls == [(0, "T", "P")] and stream.tell() == 4


def test_called_on_an_instance_the_class_is_passed():
    class Sub(OutputFileParser):
        _NS = {"strux": OTHER_NS}

    data = doc(marked("R", "one")).replace(NS.encode(), OTHER_NS.encode())
    assert Sub().get_result(BytesIO(data), "R") == value_of("one")
    element = Sub()._get_table_element(BytesIO(data), "R")
    assert Sub()._result_element_to_dict(element.find("strux:obj", Sub._NS)[0]) == {"one": ["1"]}
    assert OutputFileParser._tag_without_ns(element) == "table"
    assert OutputFileParser._tag_without_ns(ET.Element("plain")) == "plain"


def test_text_streams_are_read_as_the_element_tree_reads_them():
    class TextStream:
        def __init__(self, text):
            self.text, self.at = text, 0

        def tell(self):
            return self.at

        def seek(self, at):
            self.at = at

        def read(self, size):
            piece = self.text[self.at:self.at + size]
            self.at += len(piece)
            return piece

    text = doc(marked("R", "\u00e9t\u00e9")).decode()
    assert OutputFileParser.get_result(TextStream(text), "R") == value_of("\u00e9t\u00e9")


def test_stream_errors_pass_unchanged():
    class Broken(BytesIO):
        def read(self, size=-1):
            raise OSError("disk gone")

    with pytest.raises(OSError, match="disk gone"):
        OutputFileParser.get_result(Broken(b""), "R")
    with pytest.raises(TypeError):
        OutputFileParser.get_result(type("S", (BytesIO,), {"read": lambda self, n: 5})(), "R")


def test_table_name_compared_as_python_compares():
    class Anything(str):
        def __eq__(self, other):
            return True

        __hash__ = str.__hash__

    data = doc(marked("first", "one") + marked("second", "two"))
    assert OutputFileParser.get_result(BytesIO(data), Anything("x")) == value_of("one")

    class Raising:
        def __eq__(self, other):
            raise RuntimeError("no comparing")

    with pytest.raises(RuntimeError, match="no comparing"):
        OutputFileParser.get_result(BytesIO(data), Raising())


def test_no_leaks():
    data = doc(marked("R", "one") + SIMPLE.join(["<x>", "</x>"]) + table("S", SIMPLE))
    assert_no_leak(lambda: OutputFileParser.get_result(BytesIO(data), "S"), per_round=100)
    assert_no_leak(lambda: ElementPath.get_result(BytesIO(data), "S"), per_round=100)
    assert_no_leak(lambda: OutputFileParser._get_table_element(BytesIO(data), "S"), per_round=100)
    assert_no_leak(raising(lambda: OutputFileParser.get_result(BytesIO(data), "Q", parent="R"), StruxParsingError),
                   per_round=100)
    assert_no_leak(raising(lambda: OutputFileParser.get_result(BytesIO(data[:-20] + b"<"), "Q"), ET.ParseError),
                   per_round=100)
    class Upper(OutputFileParser):
        @staticmethod
        def _tag_without_ns(elem):
            return elem.tag.rsplit("}", 1)[-1]

    assert_no_leak(lambda: Upper.get_result(BytesIO(data), "S"), per_round=100)
    bad = doc(table("R", block(h="F", rows=["<p9 v='1'/>"])))
    assert_no_leak(raising(lambda: OutputFileParser.get_result(BytesIO(bad), "R"), KeyError), per_round=100)


# ---- random documents against the rules written out in Python ------------------------------------------

def rules():
    """The reading rules written out in Python on the standard library's incremental parser: the
    benchmark's pure-Python reader."""
    bench = str(Path(__file__).resolve().parents[2] / "bench")
    if bench not in sys.path:
        sys.path.insert(0, bench)
    from bench_output_parser import PythonReader
    return PythonReader


def random_document(rng):
    """Tables of mostly the program's shape, with misplaced namespaces, attributes and elements."""
    def ns():
        return rng.choice(["s:"] * 14 + ["", "o:"])

    def attribute(name, values, chance=0.8):
        return f' {name}="{rng.choice(values)}"' if rng.random() < chance else ""

    def element(tag, attrs, children):
        name = ns() + tag
        return f"<{name}{attrs}>{''.join(children)}</{name}>"

    def some(make, most):
        return [make() for _ in range(rng.randrange(most + 1))]

    def cell(tags, attr, values):
        return element(rng.choice(tags), attribute(attr, values), [])

    def block():
        parts = some(lambda: element("h", "", some(lambda: cell(["h0", "h1", "hh"], "t", ["A", "B", "C"]), 3)), 2)
        parts += some(lambda: element("row", "", some(lambda: cell(["p0", "p1", "pp", "p0", "p1", "p9"], "v", ["1", "2"]),
                                                            3)), 3)
        rng.shuffle(parts)
        if rng.random() < 0.1:
            parts.append(table(2))
        return element(rng.choice(["b", "result", "row"]), attribute("h", ["K", "L", ""], 0.6), parts)

    def table(depth):
        children = [element("obj", "", some(block, 3)) for _ in range(rng.choice([0, 1, 1, 1, 2]))]
        if depth < 2 and rng.random() < 0.15:
            children.append(table(depth + 1))
        return element("table", attribute("name", ["R", "P", "Q"], 0.9), children)

    body = "".join(element("c", "", [table(0)]) if rng.random() < 0.3 else table(0)
                   for _ in range(rng.randrange(1, 5)))
    return f'<root xmlns:s="{NS}" xmlns:o="urn:o">{body}</root>'.encode()


def outcome(read):
    try:
        return read()
    except (StruxParsingError, KeyError) as error:
        return type(error), str(error)


def shape(element):
    return element.tag, dict(element.attrib), [shape(child) for child in element]


class OwnLocalName(OutputFileParser):
    """The same reader with every element built and named through an overriding method."""

    @staticmethod
    def _tag_without_ns(elem):
        return elem.tag.rsplit("}", 1)[-1]


def test_random_documents_follow_the_rules():
    import random

    reader = rules()
    rng = random.Random(20261214)
    checked = 0
    for _ in range(1500):
        data = random_document(rng)
        table_name, parent = rng.choice(["R", "R", "P", "Q"]), rng.choice([None, None, "", "P", "R"])
        expected = outcome(lambda: reader.get_result(BytesIO(data), table_name, parent=parent))
        assert outcome(lambda: OutputFileParser.get_result(BytesIO(data), table_name, parent=parent)) == expected
        assert outcome(lambda: ElementPath.get_result(BytesIO(data), table_name, parent=parent)) == expected
        assert outcome(lambda: OwnLocalName.get_result(BytesIO(data), table_name, parent=parent)) == expected
        if not (isinstance(expected, tuple) and str(expected[1]).startswith("Cannot find")):
            found = OutputFileParser._get_table_element(BytesIO(data), table_name, parent)
            assert shape(found) == shape(reader._get_table_element(BytesIO(data), table_name, parent))
            checked += 1
    assert checked > 100
