"""Legal but hostile Python around the readers and models of the external-program
modules: code that runs inside a read (a comparison, a class the reader makes,
the stream) and closes, re-enters or refers back to what the read is using, a
length that lies, or an interpreter that ends threads while they work. Cases
that could crash run in their own process."""
import gc
import io
import subprocess
import sys
import textwrap
import weakref

import pytest

from ostrel.external.kelda_xsc import kelda_xsc as kx
from subprocess_run import run_python


def result_file(*ids):
    sections = "".join(f"<SectionConcreteCheckResult><SectionId>{i}</SectionId><ExtremeResults/>"
                       "</SectionConcreteCheckResult>" for i in ids)
    return io.BytesIO(f"<CheckResults>{sections}</CheckResults>".encode())


# ---- the cross-section module's section-by-section reader ---------------------------------------------

def test_traversal_that_its_stream_refers_back_to_is_collected():
    stream = result_file(1, 2)
    reader = kx.XscOutputFileParser(stream)
    records = reader.section_results()
    next(records)  # the parse is under way: it holds the stream
    stream.records = records
    alive = weakref.ref(reader)
    del stream, reader, records
    gc.collect()
    assert alive() is None


def test_traversal_touched_by_the_record_it_is_making():
    # A generator that is running cannot be closed or stepped from inside: the
    # traversal stays whole, and the error reaches the code that tried. Left
    # uncaught, it ends the traversal; caught, the traversal goes on.
    out = run_python("""
        import io
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        sections = "".join(f"<SectionConcreteCheckResult><SectionId>{i}</SectionId><ExtremeResults/>"
                           "</SectionConcreteCheckResult>" for i in (1, 2))

        def close(reader, records):
            records.close()

        def step(reader, records):
            next(records)

        def search(reader, records):  # steps the traversal it is handed, then abandons it
            reader.section_results = lambda: records
            reader.section_result(1)

        for interfere in (close, step, search):
            for caught in (False, True):
                class Reader(kx.XscOutputFileParser):
                    class SectionResult(kx.XscOutputFileParser.SectionResult):
                        def __init__(self, id_, element):
                            try:
                                interfere(reader, records)
                            except ValueError as e:
                                errors.append(str(e))
                                if not caught:
                                    raise
                            super().__init__(id_, element)

                errors, ids = [], []
                reader = Reader(io.BytesIO(f"<CheckResults>{sections}</CheckResults>".encode()))
                records = reader.section_results()
                try:
                    ids.extend(r.id_ for r in records)
                except ValueError:
                    pass
                print(interfere.__name__, caught, ids, list(records), set(errors))
    """)
    running = "{'generator already executing'}"
    assert out.splitlines() == [f"{name} {caught} {ids} [] {running}" for name in ("close", "step", "search")
                                for caught, ids in ((False, []), (True, [1, 2]))]


def test_traversal_over_events_that_are_no_iterator():
    # A stand-in for the element tree whose parse gives a list of events, as a `for` loop takes it.
    out = run_python("""
        import io, xml.etree.ElementTree as ET
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        sections = "".join(f"<SectionConcreteCheckResult><SectionId>{i}</SectionId><ExtremeResults/>"
                           "</SectionConcreteCheckResult>" for i in (1, 2))
        root = ET.fromstring(f"<CheckResults>{sections}</CheckResults>")

        class ListedEvents:
            @staticmethod
            def iterparse(source, events):
                return [("end", element) for element in root]

        kx.ET = ListedEvents
        print([r.id_ for r in kx.XscOutputFileParser(io.BytesIO(b"")).section_results()])
    """)
    assert out.strip() == "[1, 2]"


# ---- the cross-section module's check model -----------------------------------------------------------

def test_object_numbering_past_the_largest_length():
    class Counted(list):
        def __len__(self):
            return sys.maxsize

    model = kx._Model()
    model._check_member_list = Counted()
    member = model._create_check_member1d()
    assert (member.id, member.name) == (sys.maxsize + 1, f"M {sys.maxsize + 1}")


# ---- threads ended by the interpreter inside the modules' work ------------------------------------------

# Each snippet keeps daemon threads working while the interpreter exits: most
# runs end a thread inside the work, in the frames of the module.
WORK_AT_EXIT = {
    # The comparison of each table's name runs inside the XML parser's callbacks.
    "table search": """
        from io import BytesIO
        from ostrel.external.strux.strux import OutputFileParser

        NS = OutputFileParser._NS["strux"]
        tables = "".join(f'<table name="T{i}"><obj/></table>' for i in range(2000))
        data = f'<project xmlns="{NS}">{tables}</project>'.encode()

        def work():
            try:
                OutputFileParser.get_result(BytesIO(data), Unequal())
            except Exception:
                pass
    """,
    # The standard library's parse runs inside each step of a traversal; a search
    # compares each section's id with the wanted one between the steps.
    "section traversal and search": """
        from io import BytesIO
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        sections = "".join(f"<SectionConcreteCheckResult><SectionId>{i}</SectionId><ExtremeResults/>"
                           "</SectionConcreteCheckResult>" for i in range(1000))
        data = f"<CheckResults>{sections}</CheckResults>".encode()

        def work():
            for _ in kx.XscOutputFileParser(BytesIO(data)).section_results():
                pass
            try:
                kx.XscOutputFileParser(BytesIO(data)).section_result(Unequal())
            except Exception:
                pass
    """,
    # The model document's encoder asks each object for its own written form.
    "model document encoding": """
        import json
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        class Written:
            def _serialize(self):
                return sum(range(2000))

        objects = [Written() for _ in range(200)]

        def work():
            json.dumps(objects, cls=kx._EnumEncoder)
    """,
    # Each level of the conversion to dictionaries goes through the class's own method.
    "element conversion": """
        from io import StringIO
        from ostrel.external.kelda_xsc import kelda_xsc as kx

        text = "<a>" + "<b><c>1</c><c>2</c></b>" * 50 + "</a>"

        class Parser(kx.OutputFileParser):
            @classmethod
            def _element_to_dict(cls, e):
                sum(range(100))
                return super()._element_to_dict(e)

        def work():
            Parser(StringIO(text)).raw_results()
    """,
    # Each level of the walk over the parametrization asks its groups what they hold.
    "parametrization walk": """
        from ostrel.testing import _parametrization_to_param_types

        class Group(dict):
            def __contains__(self, key):
                sum(range(200))
                return dict.__contains__(self, key)

        class Fields:
            def _generate_entity_type(self):
                return [Group(content=[Group(name=f"x{i}", type="number") for i in range(20)]) for _ in range(10)]

        def work():
            _parametrization_to_param_types(Fields)
    """,
    # The message of a used-up storage mock counts the given files, while their exception is handled.
    "exhausted storage mock": """
        from unittest import mock
        import ostrel.testing as testing

        class Files(list):
            def __len__(self):
                return sum(range(2000)) * 0

        received = []
        with mock.patch.object(testing, "_validate_storage_scope", lambda f: f), \\
                mock.patch.object(testing, "_mock_Storage", lambda func, args, kwargs, *mocks: received.append(mocks)):
            testing.mock_Storage(get=Files())(print)()
        get = received[0][2]

        def work():
            try:
                get()
            except ValueError:
                pass
    """,
}

# What the snippets compare with: unequal to everything, after some Python work.
UNEQUAL = """
    class Unequal:
        def __eq__(self, other):
            sum(range(500))
            return False
        __hash__ = object.__hash__
"""

THREADS = """
    import threading, time

    def spin():
        while True:
            work()

    for _ in range(4):
        threading.Thread(target=spin, daemon=True).start()
    time.sleep(0.3)
"""


@pytest.mark.parametrize("work", WORK_AT_EXIT)
def test_interpreter_exits_while_daemon_threads_are_working(work):
    code = "".join(textwrap.dedent(part) for part in (UNEQUAL, WORK_AT_EXIT[work], THREADS))
    runs = [subprocess.Popen([sys.executable, "-c", code], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            for _ in range(8)]
    for run in runs:
        _, err = run.communicate(timeout=120)
        assert run.returncode == 0, err
