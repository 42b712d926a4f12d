"""The local worker and the external-program base, on the road that every local run takes: the job's files
kept apart, the job ended when its program exits, the worker's configuration faults, results only from the
job folder, the program's stderr, inputs sent whole and the results that a job asks for."""
import json
import os
import re
import signal
import sys
import time
from io import BytesIO, StringIO
from json import JSONDecodeError
from pathlib import Path

import pytest

from ostrel.core import File
from ostrel.errors import ExecutionError
from ostrel.external.calvex import CalvexAnalysis
from ostrel.external.external_program import ExternalProgram
from ostrel.external.kelda_xsc.kelda_xsc import KeldaXscAnalysis
from ostrel.external.strux.strux import ResultType, StruxAnalysis

STRUX_NS = "urn:ostrel:strux:xml"
ALL_STRUX_RESULTS = ("output_xml", "esa_model", "engineering_report")


def program(code: str, *arguments: str) -> list:
    return [sys.executable, "-c", code, *map(str, arguments)]


def writing(*results: str, then: str = "") -> list:
    """A program that writes each of the results (its name as its content) into `results/`, then runs
    `then`."""
    return program(f"import os, sys\nos.makedirs('results', exist_ok=True)\n"
                   f"for name in {list(results)}:\n    open('results/' + name, 'w').write(name)\n{then}")


def strux(def_name: str = "model.def", **settings) -> StruxAnalysis:
    input_file = f'<project xmlns="{STRUX_NS}"><def uri="{def_name}"/></project>'.encode()
    return StruxAnalysis(BytesIO(input_file), BytesIO(b"DEF"), BytesIO(b"ESA"), **settings)


def calvex(*output_filenames: str, files=None) -> CalvexAnalysis:
    return CalvexAnalysis(files or [("input.cvx", BytesIO(b"a = 1\n"))], "calvex", list(output_filenames))


# ---- the job's files are kept apart -----------------------------------------------------------------

@pytest.mark.parametrize("def_name, refused", [
    ("strux_input.xml", "'strux_input.xml' is refused: the job has another file of that name"),
    ("./strux_model.esa", "'strux_model.esa' is refused: it collides with the job's file './strux_model.esa'"),
    ("job.json", "'job.json' is refused: 'job.json' holds the job's settings"),
    ("results/output_xml", "'results/output_xml' is refused: 'results' holds the program's results"),
    ("results", "'results' is refused: 'results' holds the program's results"),
    ("strux_input.xml/model.def", "'strux_input.xml/model.def' is refused: it collides with the job's file "
                                  "'strux_input.xml'"),
    ("../model.def", "'../model.def' is refused: it names no file inside the job folder"),
    ("", "'' is refused: it names no file inside the job folder"),
])
def test_a_structural_job_whose_files_collide_is_refused_before_it_runs(configure, tmp_path, def_name, refused):
    ran = tmp_path / "ran"
    configure(strux=writing(*ALL_STRUX_RESULTS, then=f"open({str(ran)!r}, 'w')"))
    with pytest.raises(ExecutionError) as caught:
        strux(def_name).execute(timeout=60)
    assert str(caught.value) == "the job's file " + refused
    assert not ran.exists()


@pytest.mark.parametrize("names, refused", [
    (["a.txt", "a.txt"], "'a.txt' is refused: the job has another file of that name"),
    (["data", "data/a.txt"], "'data/a.txt' is refused: it collides with the job's file 'data'"),
    (["data/a.txt", "data"], "'data' is refused: it collides with the job's file 'data/a.txt'"),
])
def test_a_generic_job_whose_files_collide_is_refused(configure, names, refused):
    configure(calvex=program("pass"))
    with pytest.raises(ExecutionError, match="^the job's file " + refused):
        calvex(files=[(name, BytesIO(b"x")) for name in names]).execute(timeout=60)


def test_files_apart_from_each_other_are_laid_out_as_sent(configure):
    copy = ("import shutil; shutil.copy('sub/model.def', 'results/output_xml'); "
            "shutil.copy('job.json', 'results/esa_model')")
    configure(strux=writing(then=copy))
    analysis = strux("sub/model.def")
    analysis.execute(timeout=60)
    assert analysis.get_xml_output_file().getvalue() == b"DEF"
    assert json.loads(analysis.get_updated_esa_model().getvalue())["version"] == 2


# ---- a job ends when its program exits ----------------------------------------------------------------

def running(pid: int) -> bool:
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except FileNotFoundError:
        return False
    return state != "Z"


def still_running(pids, patience=10.0):
    """The processes among `pids` that are still running once a killed process has had time to end."""
    pids = list(pids)
    deadline = time.monotonic() + patience
    while any(map(running, pids)) and time.monotonic() < deadline:
        time.sleep(0.05)
    return [pid for pid in pids if running(pid)]


@pytest.fixture
def pid_file(tmp_path):
    """A file in which the test's programs write their process ids; what is still running is ended."""
    path = tmp_path / "pids"
    yield path
    for pid in map(int, path.read_text().split() if path.exists() else ()):
        if running(pid):
            os.kill(pid, signal.SIGKILL)


# A helper that the program starts (after `writing`'s imports): it inherits the program's stdout and
# stderr, or not, and stays in the program's process group, or not.
HELPER = """
import subprocess, time
helper = subprocess.Popen([sys.executable, "-c", "import time; time.sleep(60)"]{streams})
with open(sys.argv[1], "a") as pids:
    print(helper.pid, os.getpid(), file=pids)
"""


@pytest.mark.parametrize("streams, then, outcome", [
    ("", "", None),
    (", stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL", "time.sleep(60)",
     "the calculation did not finish within 2 seconds"),
    (", process_group=0, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL", "", None),
    (", process_group=0, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL", "time.sleep(60)",
     "the calculation did not finish within 2 seconds"),
], ids=["a helper holds the output", "program and helper outlive the time-out", "a helper in a group of its own",
        "a helper in a group of its own at the time-out"])
def test_the_job_ends_with_its_program_and_leaves_nothing_running(configure, pid_file, streams, then, outcome):
    configure(strux=writing(*ALL_STRUX_RESULTS, then=HELPER.format(streams=streams) + then) + [str(pid_file)])
    analysis = strux()
    if outcome is None:
        analysis.execute(timeout=20)
        assert analysis.get_xml_output_file().getvalue() == b"output_xml"
    else:
        with pytest.raises(ExecutionError, match=f"^{outcome}$"):
            analysis.execute(timeout=2)
    assert still_running(map(int, pid_file.read_text().split())) == []


# ---- configuration faults -----------------------------------------------------------------------------

# The configuration file's text (NAME: the analysis's key or identifier; None: no file), the message and
# the type of its cause.
CONFIGURATION_FAULTS = {
    "no file": (None, r"the worker's configuration (\S+) cannot be read: \[Errno 2\] ", FileNotFoundError),
    "not JSON": ("{", r"the worker's configuration (\S+) is not JSON: ", JSONDecodeError),
    "a list": ("[]", r"the worker's configuration (\S+) must be a JSON object that maps names to commands, not list$",
               None),
    "one string": ('{"NAME": "/bin/true"}', r"the command for the {kind} 'NAME' must be a non-empty list of strings$",
                   None),
    "an empty list": ('{"NAME": []}', r"the command for the {kind} 'NAME' must be a non-empty list of strings$", None),
    "null": ('{"NAME": null}', r"the command for the {kind} 'NAME' must be a non-empty list of strings$", None),
    "not strings": ('{"NAME": ["/bin/true", 1]}', r"the command for the {kind} 'NAME' must be a non-empty list of "
                                                  r"strings$", None),
    "no such executable": ('{"NAME": ["/nonexistent/program"]}', r"the command for the {kind} 'NAME' cannot be "
                           r"started: \[Errno 2\] No such file or directory: '/nonexistent/program'$",
                           FileNotFoundError),
}

ANALYSES = {
    "check": ("program", "keldaxsc", lambda: KeldaXscAnalysis(BytesIO(b"<input/>"))),
    "structural analysis": ("program", "strux", strux),
    "script": ("key", "calvex", calvex),
}


@pytest.mark.parametrize("analysis", ANALYSES.values(), ids=ANALYSES)
@pytest.mark.parametrize("fault", CONFIGURATION_FAULTS.values(), ids=CONFIGURATION_FAULTS)
def test_a_configuration_fault_raises_execution_error(configure, analysis, fault):
    kind, name, make = analysis
    text, message, cause = fault
    config = configure()
    if text is None:
        config.unlink()
    else:
        config.write_text(text.replace("NAME", name))
    with pytest.raises(ExecutionError) as caught:
        make().execute(timeout=60)
    matched = re.match(message.replace("{kind}", kind).replace("NAME", name), str(caught.value))
    assert matched, str(caught.value)
    assert not matched.groups() or matched[1] == str(config)
    assert type(caught.value.__cause__) is (cause or type(None))


# ---- results come only from the job folder --------------------------------------------------------------

@pytest.fixture
def outside(tmp_path):
    """A folder outside the job folder with files of every result's name."""
    folder = tmp_path / "outside"
    folder.mkdir()
    for name in (*ALL_STRUX_RESULTS, "out.txt"):
        (folder / name).write_text("from outside")
    return folder


LINK = "import os\nos.symlink(sys.argv[1] + '/{target}', '{link}')\n"


@pytest.mark.parametrize("code, missing", [
    (writing("output_xml", "esa_model",
             then=LINK.format(target="engineering_report", link="results/engineering_report")), None),
    (writing("output_xml", "esa_model", then=LINK.format(target="engineering_report", link="report") +
             "os.symlink('../report', 'results/engineering_report')"), None),
    (writing("output_xml", then="os.mkfifo('results/esa_model')"), " 'esa_model'"),
    (program("import os, sys\nos.symlink(sys.argv[1], 'results')"), "s 'output_xml', 'esa_model'"),
], ids=["a link to a file outside", "a link to a link inside", "a pipe", "results a link"])
def test_a_structural_result_that_is_no_regular_file_in_the_job_folder_is_not_written(configure, outside, code,
                                                                                      missing):
    configure(strux=code + [str(outside)])
    analysis = strux()
    if missing is None:  # the engineering report, not asked for
        analysis.execute(timeout=60)
        assert analysis.get_engineering_report() is None
    else:
        with pytest.raises(ExecutionError, match=f"the job asks for the result{missing}, which the program did not "
                                                 "write$"):
            analysis.execute(timeout=60)


@pytest.mark.parametrize("code, output", [
    (LINK.format(target="out.txt", link="out.txt"), "out.txt"),
    ("import os\nos.symlink(sys.argv[1], 'data')", "data/out.txt"),
    ("import os\nos.mkfifo('out.txt')", "out.txt"),
], ids=["a link to a file outside", "a link to a folder outside", "a pipe"])
def test_a_generic_output_that_is_no_regular_file_in_the_job_folder_is_not_written(configure, outside, code, output):
    configure(calvex=program("import sys\n" + code, outside))
    analysis = calvex(output)
    analysis.execute(timeout=60)
    assert analysis.get_output_file(output) is None


# ---- the program's stderr -------------------------------------------------------------------------------

FAILING = "import sys\nsys.stderr.write({words!r})\nsys.exit({status})"
NOTE = "The program's stderr ended with:\n"
LONG = "".join(f"line {i}\n" for i in range(1, 101))


@pytest.mark.parametrize("name, make, command, message, note", [
    ("keldaxsc", lambda: KeldaXscAnalysis(BytesIO(b"<input/>")),
     program(FAILING.format(words="no licence\n", status=3)), "Keldaxsc execution error: exit status 3", "no licence"),
    ("strux", strux, program(FAILING.format(words="cannot open strux_model.esa\n", status=4)),
     "Error running STRUX analysis, cannot open project file", "cannot open strux_model.esa"),
    ("strux", strux, [sys.executable, "/nonexistent/strux.py"], "Error running STRUX analysis",
     "can't open file '/nonexistent/strux.py'"),
    ("strux", strux, program(FAILING.format(words=LONG, status=6)), "Strux execution error: exit status 6",
     LONG.splitlines()[-20:]),
    ("strux", strux, writing("output_xml", then="sys.stderr.write('no project file written')"),
     "Strux execution error: the job asks for the result 'esa_model', which the program did not write",
     "no project file written"),
    ("keldaxsc", lambda: KeldaXscAnalysis(BytesIO(b"<input/>")), program("raise SystemExit(3)"),
     "Keldaxsc execution error: exit status 3", None),
], ids=["untranslated", "translated", "a wrong path", "long", "missing result", "silent"])
def test_a_failed_programs_stderr_is_kept_as_a_note(configure, name, make, command, message, note):
    configure(**{name: command})
    with pytest.raises(ExecutionError) as caught:
        make().execute(timeout=60)
    assert str(caught.value) == message
    notes = getattr(caught.value, "__notes__", [])
    if note is None:
        assert notes == []
    elif isinstance(note, list):
        assert notes == [NOTE + "\n".join(note)]
    else:
        assert len(notes) == 1 and notes[0].startswith(NOTE) and note in notes[0]


# ---- inputs are sent whole ------------------------------------------------------------------------------

@pytest.mark.parametrize("position", [0, 3, 11])
def test_the_writer_sends_the_whole_stream_and_leaves_its_position(position):
    stream = BytesIO(b"whole input")
    stream.seek(position)
    for base64_encoding, written in [(True, "d2hvbGUgaW5wdXQ="), (False, "whole input")]:
        w = StringIO()
        ExternalProgram("p", version=1)._write_file_content_to_file(w, stream, base64_encoding)
        assert (w.getvalue(), stream.tell()) == (written, position)


def test_streams_handed_to_a_second_analysis_are_sent_whole(configure):
    received = "import shutil; shutil.copy('strux_input.xml', 'results/output_xml'); shutil.copy('strux_model.esa', " \
               "'results/esa_model')"
    configure(strux=writing(then=received))
    first = strux()
    second = StruxAnalysis(first.input_file, first.xml_def_file, first.strux_model)
    for analysis in (first, second):
        analysis.execute(timeout=60)
    assert [a.get_xml_output_file().getvalue() for a in (first, second)] == [first.input_file.getvalue()] * 2
    assert [a.get_updated_esa_model().getvalue() for a in (first, second)] == [b"ESA"] * 2


# ---- the results that a job asks for ---------------------------------------------------------------------

def check(**switches):
    return lambda: KeldaXscAnalysis(File.from_data(b"<input/>"), **switches)


@pytest.mark.parametrize("name, make, written, missing", [
    ("keldaxsc", check(), [], " 'body'"),
    ("keldaxsc", check(return_xsc_file=True), ["body"], " 'kelda_xsc_body'"),
    ("keldaxsc", check(return_xsc_file=True), [], "s 'body', 'kelda_xsc_body'"),
    ("keldaxsc", check(return_result_xml=False, return_xsc_file=True), ["kelda_xsc_body"], None),
    ("keldaxsc", check(return_result_xml=False), [], None),
    ("strux", strux, [], "s 'output_xml', 'esa_model'"),
    ("strux", strux, ["output_xml"], " 'esa_model'"),
    ("strux", lambda: strux(result_type=ResultType.ENGINEERING_REPORT, output_document="Report 1"),
     ["output_xml", "esa_model"], " 'engineering_report'"),
    ("strux", lambda: strux(result_type=ResultType.NONE), ["output_xml"], None),
])
def test_a_result_that_the_job_asks_for_and_the_program_did_not_write_fails_it(configure, name, make, written,
                                                                               missing):
    configure(**{name: writing(*written)})
    analysis = make()
    if missing is None:
        analysis.execute(timeout=60)
        assert sorted(analysis._results) == sorted(written)
    else:
        with pytest.raises(ExecutionError, match=f"^{name.capitalize()} execution error: the job asks for the "
                                                 f"result{missing}, which the program did not write$"):
            analysis.execute(timeout=60)


def test_a_result_not_asked_for_is_none(configure):
    configure(strux=writing("output_xml"), calvex=program("pass"))
    analysis = strux(result_type=ResultType.NONE)
    analysis.execute(timeout=60)
    assert (analysis.get_updated_esa_model(), analysis.get_engineering_report()) == (None, None)
    script = calvex("result.csv")
    script.execute(timeout=60)
    assert script.get_output_file("result.csv") is None
