"""Hostile XML documents for the four readers of the programs' XML files: the
output table reader and the definition name of the structural module, the
section-by-section and the whole-document reader of the cross-section module.
A document type declaration with an internal subset is refused, a declared
encoding that the parser refuses raises what the element tree raises, a
stream may hand over a piece larger than the parser takes at once, and the
stream that the section reader's parser reads through its check refuses a read
from inside one of its own reads and, with a check under way, can be freed at
exit."""
import io
import mmap
import textwrap
import xml.etree.ElementTree as ET
from io import BytesIO, StringIO

import pytest

from ostrel.errors import ParsingError
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.strux.strux import OutputFileParser, StruxAnalysis
from leakcheck import assert_no_leak, raising
from subprocess_run import run_python

NS = OutputFileParser._NS["strux"]
TABLE = (f'<project xmlns="{NS}"><def uri="model.def"/><table name="R"><obj><b h="F"><h><h0 t="A"/></h>'
         '<row><p0 v="1"/></row></b></obj></table>'
         '<SectionConcreteCheckResult xmlns=""><SectionId>4</SectionId></SectionConcreteCheckResult></project>')


class ElementPath(OutputFileParser):
    """The table reader that builds every element, through an overriding method."""

    @staticmethod
    def _tag_without_ns(elem):
        return elem.tag.rsplit("}", 1)[-1]


def whole_document(stream):
    try:
        return kx.OutputFileParser(stream).section_ids
    except ParsingError as error:
        assert error.args == ("Provided 'xml_file' is not a valid XML file.",)
        raise error.__cause__


def text(data):
    return StringIO(data.decode())


# Each reader on a document: what it reads from it. The whole-document reader
# turns the parser's error into its own, whose cause it raises here.
READERS = {
    "table": lambda data: OutputFileParser.get_result(BytesIO(data), "R"),
    "table through elements": lambda data: ElementPath.get_result(BytesIO(data), "R"),
    "table from a text stream": lambda data: OutputFileParser.get_result(text(data), "R"),
    "definition name": lambda data: StruxAnalysis.get_xml_def_name(BytesIO(data)),
    "job": lambda data: StruxAnalysis(BytesIO(data), BytesIO(), BytesIO())._write_job_content(StringIO()),
    "sections": lambda data: [r.id_ for r in kx.XscOutputFileParser(BytesIO(data)).section_results()],
    "sections from a text stream": lambda data: [r.id_ for r in kx.XscOutputFileParser(text(data)).section_results()],
    "section": lambda data: kx.XscOutputFileParser(BytesIO(data)).section_result(4).id_,
    "whole document": lambda data: whole_document(BytesIO(data)),
    "whole document from text": lambda data: whole_document(text(data)),
}


# ---- internal subsets ----------------------------------------------------------------------------------

def test_an_entity_chain_in_an_internal_subset_ends_no_process():
    # Each reference expands the one before it: the parser's expansion would go
    # 60,000 calls deep and overflow the stack.
    out = run_python("""
        import io
        from ostrel.external.kelda_xsc import kelda_xsc as kx
        from ostrel.external.strux.strux import OutputFileParser, StruxAnalysis

        chain = "".join(f'<!ENTITY e{i} "&e{i - 1};">' for i in range(1, 60_000))
        data = f'<?xml version="1.0"?><!DOCTYPE r [<!ENTITY e0 "x">{chain}]><r>&e59999;</r>'.encode()
        reads = [
            lambda: OutputFileParser.get_result(io.BytesIO(data), "R"),
            lambda: StruxAnalysis.get_xml_def_name(io.BytesIO(data)),
            lambda: list(kx.XscOutputFileParser(io.BytesIO(data)).section_results()),
            lambda: list(kx.XscOutputFileParser(io.StringIO(data.decode())).section_results()),
            lambda: kx.OutputFileParser(io.BytesIO(data)),
            lambda: kx.OutputFileParser(io.StringIO(data.decode())),
        ]
        for read in reads:
            try:
                read()
            except Exception as error:
                print(type(error).__name__, error)
    """)
    refused = "ParseError internal DTD subset not allowed: line 1, column 33"
    invalid = "ParsingError Provided 'xml_file' is not a valid XML file."
    assert out.splitlines() == [refused] * 4 + [invalid] * 2


SUBSETS = {
    "an entity in use": ('<!DOCTYPE project [<!ENTITY e "x">]>', "&e;"),
    "an empty subset": ("<!DOCTYPE project []>", ""),
    "a parameter entity": ('<!DOCTYPE project [<!ENTITY % pe SYSTEM "x.ent">%pe;]>', ""),
    "an undefined entity after the subset": ('<!DOCTYPE project [<!ENTITY e "x">]>', "&e;&undefined;"),
    "with a declaration and an external subset": (
        '<?xml version="1.0"?>\n<!DOCTYPE project SYSTEM "p.dtd" [<!ENTITY e "x">]>', "&e;"),
}


@pytest.mark.parametrize("reader", READERS)
@pytest.mark.parametrize("subset", SUBSETS)
def test_an_internal_subset_is_refused_as_malformed(subset, reader):
    prolog, use = SUBSETS[subset]
    data = (prolog + TABLE.replace("<def ", f"<c>{use}</c><def ")).encode()
    with pytest.raises(ET.ParseError) as caught:
        READERS[reader](data)
    line = prolog.count("\n") + 1
    column = len(prolog.rsplit("\n", 1)[-1].split("[")[0])
    assert str(caught.value) == f"internal DTD subset not allowed: line {line}, column {column}"
    assert caught.value.position == (line, column)


def test_an_internal_subset_of_a_utf16_result_file_is_refused():
    data = ('<?xml version="1.0" encoding="utf-16"?>\n<!DOCTYPE r [<!ENTITY e "4">]>'
            "<r><SectionConcreteCheckResult><SectionId>&e;</SectionId></SectionConcreteCheckResult></r>")
    for read in (READERS["sections"], READERS["whole document"]):
        with pytest.raises(ET.ParseError, match="^internal DTD subset not allowed: line 2, column 12$"):
            read(data.encode("utf-16"))


@pytest.mark.parametrize("doctype", ["<!DOCTYPE project>", '<!DOCTYPE project SYSTEM "p.dtd">',
                                     '<!DOCTYPE project PUBLIC "-//ostrel//x" "p.dtd">'])
def test_a_document_type_without_internal_subset_reads_as_before(doctype):
    for reader, read in READERS.items():
        if reader != "job":
            assert read((doctype + TABLE).encode()) == read(TABLE.encode()), reader


def test_refusals_do_not_leak():
    data = ('<!DOCTYPE project [<!ENTITY e "x">]>' + TABLE).encode()
    for reader in ("table", "table through elements", "definition name", "sections", "whole document"):
        assert_no_leak(raising(lambda: READERS[reader](data), ET.ParseError), per_round=100)


# ---- encodings the parser refuses ------------------------------------------------------------------------

def element_tree_error(data):
    with pytest.raises(Exception) as caught:
        ET.fromstring(data)
    return caught.value


# A text is read as UTF-8, whatever it declares.
@pytest.mark.parametrize("reader", [reader for reader in READERS if "text" not in reader])
@pytest.mark.parametrize("encoding", ["shift_jis", "gbk", "utf-7", "x-no-such", "UT-8", "idna", "undefined", "cp037"])
def test_a_refused_encoding_raises_what_the_element_tree_raises(encoding, reader):
    data = f'<?xml version="1.0" encoding="{encoding}"?>{TABLE}'.encode()
    expected = element_tree_error(data)
    with pytest.raises(Exception) as caught:
        READERS[reader](data)
    assert (type(caught.value), str(caught.value)) == (type(expected), str(expected))


# ---- pieces larger than the parser takes at once ---------------------------------------------------------

class OnePiece:
    """A stream whose first read hands over all of `piece`, whatever size is asked for."""

    def __init__(self, piece):
        self.piece, self.at = piece, 0

    def tell(self):
        return self.at

    def seek(self, at):
        self.at = at

    def read(self, size=-1):
        if self.at:
            return self.piece[:0]
        self.at = len(self.piece)
        return self.piece


def test_a_long_piece_is_parsed_in_parts():
    # Pieces are parsed in parts of a mebibyte: here a two-byte character
    # straddles the end of the first part, inside an attribute value that
    # goes on into the third.
    head = f'<project xmlns="{NS}"><filler a="'
    first = 2 ** 20 - 1 - len(head.encode())
    filler = "x" * first + "\u00e9" * (2 ** 19) + '"/><b v="' + "y" * 100 + '"/>'
    text = head + filler + TABLE[len(f'<project xmlns="{NS}">'):]
    data = text.encode()
    assert data[2 ** 20 - 1:2 ** 20 + 1] == "\u00e9".encode() and len(data) > 2 ** 21
    expected = OutputFileParser.get_result(BytesIO(data), "R")
    assert expected == {"F": {"A": ["1"]}}
    assert OutputFileParser.get_result(OnePiece(data), "R") == expected
    assert OutputFileParser.get_result(OnePiece(text), "R") == expected
    assert StruxAnalysis.get_xml_def_name(OnePiece(data)) == "model.def"


@pytest.fixture
def piece_of_2_gib():
    """2 GiB and a little more, mapped but never written beyond the document at its start:
    the pages past it are the system's shared page of zeros when read."""
    try:
        piece = mmap.mmap(-1, 2 ** 31 + 4096)
    except (OSError, OverflowError, ValueError):
        pytest.skip("no address space for a piece of 2 GiB")
    piece[:len(TABLE)] = TABLE.encode()
    yield piece
    piece.close()


def test_a_piece_of_2_gib_is_parsed_in_parts(piece_of_2_gib):
    assert OutputFileParser.get_result(OnePiece(piece_of_2_gib), "R") == {"F": {"A": ["1"]}}
    # The zeros after the document are what the parser then stops at.
    expected = element_tree_error(TABLE.encode() + b"\0")
    with pytest.raises(ET.ParseError) as caught:
        StruxAnalysis.get_xml_def_name(OnePiece(piece_of_2_gib))
    assert (str(caught.value), caught.value.position) == (str(expected), expected.position)


# ---- the stream that the section reader's parser reads through its check ----------------------------------

# What the snippets share: the reader's element tree, replaced by one that keeps
# the checked stream it is given, and a file whose pieces are given by `pieces`.
CHECKED_STREAM = """
    import codecs, io
    import xml.etree.ElementTree as ET
    from ostrel.external.kelda_xsc import kelda_xsc as kx

    DOCUMENT = b'<?xml version="1.0"?><r><SectionConcreteCheckResult><SectionId>4</SectionId></SectionConcreteCheckResult></r>'
    streams = []

    class Tree:
        ParseError = ET.ParseError

        @staticmethod
        def iterparse(source, events):
            streams.append(source)
            return ET.iterparse(source, events)

    class File:
        def __init__(self, *pieces):
            self.pieces = list(pieces)
        def tell(self):
            return 0
        def seek(self, at):
            pass
        def read(self, size=-1):
            return self.pieces.pop(0) if self.pieces else b""

    def read_on():
        # A read from inside a read, of the part of the document that ends the prolog.
        return streams[0].read(4096)

    kx.ET = Tree
"""

# Each case: the snippet that sets it up, and what the process prints.
CHECKED_STREAM_CASES = {
    # Taking the bytes of a piece runs its `__buffer__`, before the check has them.
    "a piece's buffer reads on": ("""
        class Piece:
            def __buffer__(self, flags):
                read_on()
                return memoryview(DOCUMENT[:10])

        file = File(Piece(), DOCUMENT[10:])
        """, "ValueError checked stream re-entered: read while a read of it is under way\n"),
    # The encoding that a document declares is looked up while the check parses the piece.
    "an encoding's lookup reads on": ("""
        def search(name):
            if name == "x_reading_on":
                read_on()

        codecs.register(search)
        text = DOCUMENT.replace(b'"1.0"', b'"1.0" encoding="x-reading-on"')
        file = File(text[:50], text[50:])
        """, "ValueError checked stream re-entered: read while a read of it is under way\n"),
    # A check under way when the interpreter exits, in a cycle that its last collection frees.
    "a check under way at exit": ("""
        file = File(DOCUMENT[:10], DOCUMENT[10:])

        class Tree(Tree):
            @staticmethod
            def iterparse(source, events):
                source.read()
                file.stream = source
                return iter(())

        kx.ET = Tree
        """, "[]\n"),
}


READ_THE_SECTIONS = """
    try:
        print([record.id_ for record in kx.XscOutputFileParser(file).section_results()])
    except Exception as error:
        print(type(error).__name__, error)
"""


@pytest.mark.parametrize("case", CHECKED_STREAM_CASES)
def test_what_a_checked_stream_meets_ends_no_process(case):
    code, expected = CHECKED_STREAM_CASES[case]
    out = run_python("".join(textwrap.dedent(part) for part in (CHECKED_STREAM, code, READ_THE_SECTIONS)))
    assert out == expected
