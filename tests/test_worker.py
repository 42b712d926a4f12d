"""The local worker and the external-program base, on the road that every local run takes: the job's files
kept apart and written, the job folder removed whatever it holds, the job ended with everything it started,
the worker's configuration faults, results only from the job folder and only those that can be fetched,
the program's stderr, inputs sent whole and the results that a job asks for."""
import json
import os
import re
import signal
import subprocess
import sys
import tempfile
import threading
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


def ends_as(analysis: StruxAnalysis, error, timeout=60) -> None:
    """Runs the structural analysis: it raises the error given, or (None) returns with the output document
    that `writing` wrote."""
    if error is None:
        analysis.execute(timeout=timeout)
        assert analysis.get_xml_output_file().getvalue() == b"output_xml"
    else:
        with pytest.raises(ExecutionError, match=f"^{error}$"):
            analysis.execute(timeout=timeout)


@pytest.fixture(autouse=True)
def job_folders(tmp_path, monkeypatch):
    """The folder in which the worker makes its job folders: none is left after a test."""
    folder = tmp_path / "jobs"
    folder.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folder))
    yield folder
    assert list(folder.iterdir()) == []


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


TOO_LONG = "x" * 300 + ".def"


@pytest.mark.parametrize("make, name", [
    (lambda: strux(TOO_LONG), TOO_LONG),
    (lambda: calvex(files=[(f"data/{TOO_LONG}", BytesIO(b"x"))]), f"data/{TOO_LONG}"),
], ids=["a structural input's definition", "a script's input"])
def test_a_job_file_whose_name_the_file_system_refuses_raises_execution_error(configure, make, name):
    configure(strux=writing(*ALL_STRUX_RESULTS), calvex=program("pass"))
    with pytest.raises(ExecutionError) as caught:
        make().execute(timeout=60)
    assert str(caught.value) == f"the job's file {name!r} cannot be written: File name too long"


# ---- the job folder is removed whatever it holds ------------------------------------------------------

NESTED = "for _ in range(3000):\n    os.mkdir('d')\n    os.chdir('d')\n"


@pytest.mark.parametrize("name, make, command, result", [
    ("strux", strux, writing(*ALL_STRUX_RESULTS, then=NESTED), lambda a: a.get_xml_output_file()),
    ("calvex", lambda: calvex("out.txt"), program("import os\nopen('out.txt', 'w').write('output_xml')\n" + NESTED),
     lambda a: a.get_output_file("out.txt")),
], ids=["structural", "script"])
def test_a_job_folder_that_holds_3000_nested_folders_is_removed(configure, name, make, command, result):
    configure(**{name: command})
    analysis = make()
    analysis.execute(timeout=60)
    assert result(analysis).getvalue() == b"output_xml"


@pytest.mark.parametrize("then, error", [("", None), ("sys.exit(6)", "Strux execution error: exit status 6")],
                         ids=["exit 0", "a failure"])
def test_a_job_folder_that_cannot_be_removed_leaves_the_outcome_as_it_is(configure, monkeypatch, job_folders,
                                                                          then, error):
    from ostrel.external._worker import folder
    remove = folder.remove

    def refuse(path):
        raise PermissionError(13, "Permission denied", str(path))

    monkeypatch.setattr(folder, "remove", refuse)
    configure(strux=writing(*ALL_STRUX_RESULTS, then=then))
    with pytest.warns(RuntimeWarning, match="was left on disk: "):
        ends_as(strux(), error)
    for left in job_folders.iterdir():
        remove(left)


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


# Ways in which a program (after `writing`'s imports) leaves a process running, whose id it writes, with
# its own, to the file that its first argument names.
LEFT_RUNNING = {
    "a helper that holds the output": "subprocess.Popen(SLEEPER).pid",
    "a helper in a group of its own": "subprocess.Popen(SLEEPER, process_group=0, **QUIET).pid",
    "a helper in a session of its own": "subprocess.Popen(SLEEPER, start_new_session=True, **QUIET).pid",
    "a daemon": "daemon()",
}
STARTS = """
import subprocess, time
SLEEPER = [sys.executable, "-c", "import time; time.sleep(60)"]
QUIET = dict(stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

def daemon():
    # Forks, starts a session, forks again and leaves the second child to its own.
    read, write = os.pipe()
    if os.fork() == 0:
        os.setsid()
        if os.fork() == 0:
            os.write(write, str(os.getpid()).encode())
            time.sleep(60)
        os._exit(0)
    os.close(write)
    return int(os.read(read, 32))

with open(sys.argv[1], "a") as pids:
    print({start}, os.getpid(), file=pids)
"""

# How the program ends after that: the command's tail and what the analysis raises.
ENDINGS = {
    "exit 0": ("", None),
    "a failure": ("sys.exit(6)", "Strux execution error: exit status 6"),
    "the time-out": ("time.sleep(60)", "the calculation did not finish within 2 seconds"),
}


@pytest.mark.parametrize("ending", ENDINGS.values(), ids=ENDINGS)
@pytest.mark.parametrize("start", LEFT_RUNNING.values(), ids=LEFT_RUNNING)
def test_the_job_ends_with_its_program_and_leaves_nothing_running(configure, pid_file, start, ending):
    then, error = ending
    configure(strux=writing(*ALL_STRUX_RESULTS, then=STARTS.format(start=start) + then) + [str(pid_file)])
    ends_as(strux(), error, timeout=20 if error is None else 2)
    assert still_running(map(int, pid_file.read_text().split())) == []


# An app whose analysis leaves a daemon and a helper in a session of its own running, and is then interrupted
# or killed. It prints how the analysis ended; the programs write their ids, their parent's among them.
APP = """
import os, signal, sys, threading, time
from io import BytesIO
from ostrel.external.strux.strux import StruxAnalysis

pid_file, how = sys.argv[1:3]

def stop():
    while not os.path.exists(pid_file) or len(open(pid_file).read().split()) < 5:
        time.sleep(0.02)
    os.kill(os.getpid(), signal.SIGINT if how == "interrupted" else signal.SIGKILL)

threading.Thread(target=stop, daemon=True).start()
try:
    StruxAnalysis(BytesIO(sys.argv[3].encode()), BytesIO(b"DEF"), BytesIO(b"ESA")).execute(timeout=60)
except KeyboardInterrupt:
    print("KeyboardInterrupt")
"""


@pytest.mark.parametrize("how, printed", [("interrupted", "KeyboardInterrupt\n"), ("killed", "")])
def test_an_app_that_is_interrupted_or_killed_leaves_nothing_running(configure, pid_file, tmp_path, how, printed):
    parent = "with open(sys.argv[1], 'a') as pids:\n    print(os.getppid(), file=pids)\n"
    starts = [STARTS.format(start=start) for start in (LEFT_RUNNING["a daemon"],
                                                       LEFT_RUNNING["a helper in a session of its own"])]
    configure(strux=writing(then="".join(starts) + parent + "time.sleep(60)") + [str(pid_file)])
    jobs = tmp_path / "app's jobs"
    jobs.mkdir()
    app = subprocess.run([sys.executable, "-c", APP, str(pid_file), how, strux().input_file.getvalue().decode()],
                         env={**os.environ, "TMPDIR": str(jobs)},
                         capture_output=True, text=True, timeout=60)
    assert app.stdout == printed, app.stderr
    assert still_running(map(int, pid_file.read_text().split())) == []
    if how == "interrupted":
        assert list(jobs.iterdir()) == []


# ---- configuration faults -----------------------------------------------------------------------------

# The configuration file's text (NAME: the analysis's key or identifier; None: no file; a function: what makes
# the file), the message and the type of its cause.
CONFIGURATION_FAULTS = {
    "no file": (None, r"the worker's configuration (\S+) cannot be read: \[Errno 2\] ", FileNotFoundError),
    "a pipe": (os.mkfifo, r"the worker's configuration (\S+) is not a regular file$", None),
    "a device": (lambda config: config.symlink_to("/dev/zero"), r"the worker's configuration (\S+) is not a "
                                                                 r"regular file$", None),
    "not JSON": ("{", r"the worker's configuration (\S+) is not JSON: ", JSONDecodeError),
    "nested 100,000 deep": ("[" * 100_000 + "]" * 100_000, r"the worker's configuration (\S+) nests too deeply to "
                                                           r"be read$", RecursionError),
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
    if callable(text) or text is None:
        config.unlink()
    if callable(text):
        text(config)
    elif text is not None:
        config.write_text(text.replace("NAME", name))
    caught = raised_within(30, lambda: make().execute(timeout=60))
    assert isinstance(caught, ExecutionError), repr(caught)
    matched = re.match(message.replace("{kind}", kind).replace("NAME", name), str(caught))
    assert matched, str(caught)
    assert not matched.groups() or matched[1] == str(config)
    assert type(caught.__cause__) is (cause or type(None))


def raised_within(seconds, call):
    """What the call raises (None if it returns), on a thread that must end within the seconds given: a call
    that hangs fails the test rather than stalls it."""
    raised = []

    def run():
        try:
            call()
            raised.append(None)
        except BaseException as error:
            raised.append(error)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(seconds)
    assert raised, f"still running after {seconds} seconds"
    return raised[0]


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


@pytest.mark.parametrize("sent, output, script, written", [
    ("model.csv", "model.csv", "pass", None),
    ("model.csv", "./model.csv", "pass", None),
    ("./model.csv", "model.csv", "pass", None),
    ("model.csv", "model.csv", "open('model.csv', 'r+b').write(b'b,a')", b"b,a"),
    ("model.csv", "model.csv", "open('new', 'wb').write(b'new')\nos.replace('new', 'model.csv')", b"new"),
], ids=["same name", "output named with ./", "input named with ./", "rewritten in place", "replaced"])
def test_a_scripts_output_that_is_still_its_input_as_sent_is_not_written(configure, sent, output, script, written):
    configure(calvex=program("import os\n" + script))
    analysis = calvex(output, files=[(sent, BytesIO(b"a,b"))])
    analysis.execute(timeout=60)
    found = analysis.get_output_file(output)
    assert (found and found.getvalue()) == written


# ---- the program's stderr -------------------------------------------------------------------------------

FAILING = "import sys\nsys.stderr.write({words!r})\nsys.exit({status})"
NOTE = "The program's stderr ended with:\n"
LONG = "".join(f"line {i}\n" for i in range(1, 101))
# A program that may write no file of more than 1 MiB writes 2.6 MiB to its stderr: none of it goes to a file.
FLOOD = ("import resource, sys\nresource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))\n"
         "for i in range(200_000):\n    sys.stderr.write(f'warning {i}\\n')\nsys.exit(6)")


@pytest.mark.parametrize("name, make, command, message, note", [
    ("keldaxsc", lambda: KeldaXscAnalysis(BytesIO(b"<input/>")),
     program(FAILING.format(words="no licence\n", status=3)), "Keldaxsc execution error: exit status 3", "no licence"),
    ("strux", strux, program(FAILING.format(words="cannot open strux_model.esa\n", status=4)),
     "Error running STRUX analysis, cannot open project file", "cannot open strux_model.esa"),
    ("strux", strux, [sys.executable, "/nonexistent/strux.py"], "Error running STRUX analysis",
     "can't open file '/nonexistent/strux.py'"),
    ("strux", strux, program(FAILING.format(words=LONG, status=6)), "Strux execution error: exit status 6",
     LONG.splitlines()[-20:]),
    ("strux", strux, program(FLOOD), "Strux execution error: exit status 6",
     [f"warning {i}" for i in range(199_980, 200_000)]),
    ("strux", strux, writing("output_xml", then="sys.stderr.write('no project file written')"),
     "Strux execution error: the job asks for the result 'esa_model', which the program did not write",
     "no project file written"),
    ("keldaxsc", lambda: KeldaXscAnalysis(BytesIO(b"<input/>")), program("raise SystemExit(3)"),
     "Keldaxsc execution error: exit status 3", None),
], ids=["untranslated", "translated", "a wrong path", "long", "flood", "missing result", "silent"])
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


@pytest.mark.parametrize("name, make, fetched", [
    ("strux", strux, ALL_STRUX_RESULTS),
    ("keldaxsc", check(return_xsc_file=True), ("body", "kelda_xsc_body")),
])
def test_only_the_results_that_the_analysis_can_fetch_are_read(configure, name, make, fetched):
    configure(**{name: writing(*fetched, "scratch.bin", "output_xml.bak")})
    analysis = make()
    analysis.execute(timeout=60)
    assert sorted(analysis._results) == sorted(fetched)


def test_a_result_not_asked_for_is_none(configure):
    configure(strux=writing("output_xml"), calvex=program("pass"))
    analysis = strux(result_type=ResultType.NONE)
    analysis.execute(timeout=60)
    assert (analysis.get_updated_esa_model(), analysis.get_engineering_report()) == (None, None)
    script = calvex("result.csv")
    script.execute(timeout=60)
    assert script.get_output_file("result.csv") is None
