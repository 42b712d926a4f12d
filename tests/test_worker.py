"""The local worker and the external-program base, on the road that every local run takes: the job's files
kept apart and written, the job folder removed whatever it holds, the job ended with everything it started
(whatever the app's signal settings and interpreter, and however often it is interrupted), the worker's
configuration faults, results only from the job folder and only those that can be fetched, the program's
stderr, inputs sent whole and the results that a job asks for."""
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
    except (FileNotFoundError, ProcessLookupError):  # gone, or reaped between the open and the read
        return False
    return state != "Z"


def still_running(pids, patience=10.0):
    """The processes among `pids` that are still running once a killed process has had time to end."""
    pids = list(pids)
    deadline = time.monotonic() + patience
    while any(map(running, pids)) and time.monotonic() < deadline:
        time.sleep(0.05)
    return [pid for pid in pids if running(pid)]


def written(pid_file: Path):
    """The process ids that the test's programs wrote into the file (none if they wrote none)."""
    return map(int, pid_file.read_text().split() if pid_file.exists() else ())


@pytest.fixture
def pid_file(tmp_path):
    """A file in which the test's programs write their process ids; what is still running of the ids in it,
    and in the files beside it whose names it begins (`pids.0`, ...), is ended."""
    path = tmp_path / "pids"
    yield path
    for file in tmp_path.glob(path.name + "*"):
        for pid in written(file):
            if running(pid):
                os.kill(pid, signal.SIGKILL)


# Ways in which a program (after `writing`'s imports) leaves a process running, whose id it writes, with
# its own, to the file that its first argument names.
LEFT_RUNNING = {
    "a helper that holds the output": "subprocess.Popen(SLEEPER).pid",
    "a helper in a group of its own": "subprocess.Popen(SLEEPER, process_group=0, **QUIET).pid",
    "a helper in a session of its own": "subprocess.Popen(SLEEPER, start_new_session=True, **QUIET).pid",
    "a daemon": "daemon()",
    "a helper whose own helper is, each in a group of its own": "nested()",
    "300 processes in the background": "background(300)",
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

def nested():
    # A child in a group of its own whose own child is in a group of its own: their ids.
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        os.setpgid(0, 0)
        if os.fork() == 0:
            os.setpgid(0, 0)
            os.write(write, str(os.getpid()).encode())
        time.sleep(60)
        os._exit(0)
    os.close(write)
    return " ".join([str(child), os.read(read, 32).decode()])

def background(count):
    # Starts `sleep` in the background so many times, as `sleep 60 &` does in a script: their ids.
    pids = []
    for _ in range(count):
        pid = os.fork()
        if pid == 0:
            try:
                os.execv("/bin/sleep", ["sleep", "60"])
            finally:
                os._exit(127)
        pids.append(pid)
    return " ".join(map(str, pids))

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
    assert still_running(written(pid_file)) == []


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
    assert still_running(written(pid_file)) == []
    if how == "interrupted":
        assert list(jobs.iterdir()) == []


# ---- whatever the app's settings ----------------------------------------------------------------------

# An app in a process group of its own: its settings first (`setup`), then a structural analysis with each of
# the time-outs given in turn, `before` run before each (`number` counts them from 0). Between them, the file
# that the programs write their ids into (its path the last argument, if any) is moved to `<its path>.<number>`.
# It prints how each analysis ended (None: with the output document that `writing` wrote; an error other than
# ExecutionError with its type) and how long `execute()` took, as JSON.
APP_WITH_SETTINGS = """
import json, os, signal, sys, time
from io import BytesIO
{setup}
from ostrel.errors import ExecutionError
from ostrel.external.strux.strux import StruxAnalysis

timeouts, pid_file = json.loads(sys.argv[2]), sys.argv[3:]
outcomes = []
for number, timeout in enumerate(timeouts):
    {before}
    analysis = StruxAnalysis(BytesIO(sys.argv[1].encode()), BytesIO(b"DEF"), BytesIO(b"ESA"))
    start = time.monotonic()
    try:
        analysis.execute(timeout=timeout)
        ended = None if analysis.get_xml_output_file().getvalue() == b"output_xml" else "no output document"
    except BaseException as error:
        ended = str(error) if isinstance(error, ExecutionError) else f"{{type(error).__name__}}: {{error}}".rstrip(": ")
    outcomes.append([ended, time.monotonic() - start])
    if pid_file and number < len(timeouts) - 1 and os.path.exists(pid_file[0]):
        os.replace(pid_file[0], f"{{pid_file[0]}}.{{number}}")
print(json.dumps(outcomes))
"""


def app_with(setup: str, *timeouts: float, before: str = "pass", pid_file=None):
    """How each analysis of an app with these settings ended, and how long it took."""
    app = subprocess.run([sys.executable, "-c", APP_WITH_SETTINGS.format(setup=setup, before=before),
                          strux().input_file.getvalue().decode(), json.dumps(timeouts),
                          *([str(pid_file)] if pid_file else [])],
                         capture_output=True, text=True, timeout=60, process_group=0)
    assert app.returncode == 0, app.stderr
    return json.loads(app.stdout)


SIGCHLD_SETTINGS = {
    "ignored": "signal.signal(signal.SIGCHLD, signal.SIG_IGN)",
    "a handler": "signal.signal(signal.SIGCHLD, lambda *_: None)",
    "SA_NOCLDWAIT": """
import ctypes
class Action(ctypes.Structure):  # the C library's struct sigaction
    _fields_ = [("handler", ctypes.c_void_p), ("mask", ctypes.c_ulong * 16), ("flags", ctypes.c_int),
                ("restorer", ctypes.c_void_p)]
SA_NOCLDWAIT = 2
assert ctypes.CDLL(None).sigaction(signal.SIGCHLD, ctypes.byref(Action(flags=SA_NOCLDWAIT)), None) == 0
""",
}

# How a program ends: the command's tail, what the analysis raises and its time-out.
NESTED_ENDINGS = {
    "exit 0": ("", None, 20.0),
    "exit 3": ("sys.exit(3)", "Error running STRUX analysis", 20.0),
    "the time-out": ("time.sleep(60)", "the calculation did not finish within 1.0 seconds", 1.0),
}


def ends_in_an_app_with(configure, pid_file, setup: str, ending) -> None:
    """Runs a program that leaves a helper running, whose own helper runs in a group of its own too, in an app
    with these settings: it ends as `ending` says, at once or within about a second of its time-out, and
    leaves nothing running."""
    then, error, timeout = ending
    start = STARTS.format(start=LEFT_RUNNING["a helper whose own helper is, each in a group of its own"])
    configure(strux=writing(*ALL_STRUX_RESULTS, then=start + then) + [str(pid_file)])
    [(ended, seconds)] = app_with(setup, timeout)
    assert ended == error
    assert seconds < 4
    assert still_running(written(pid_file)) == []


@pytest.mark.parametrize("ending", NESTED_ENDINGS.values(), ids=NESTED_ENDINGS)
@pytest.mark.parametrize("setting", SIGCHLD_SETTINGS.values(), ids=SIGCHLD_SETTINGS)
def test_a_job_ends_as_it_should_whatever_the_apps_sigchld_setting(configure, pid_file, setting, ending):
    ends_in_an_app_with(configure, pid_file, setting, ending)


def test_a_time_out_while_the_subreaper_starts_ends_the_job_of_an_app_that_ignores_sigterm(configure, pid_file):
    # The subreaper inherits the ignored SIGTERM until it has blocked it.
    configure(strux=writing(then="import time\nopen(sys.argv[1], 'w').write(str(os.getpid()))\ntime.sleep(60)")
              + [str(pid_file)])
    [(ended, seconds)] = app_with("signal.signal(signal.SIGTERM, signal.SIG_IGN)", 0.001)
    assert ended == "the calculation did not finish within 0.001 seconds"
    assert seconds < 4
    assert still_running(written(pid_file)) == []


def leaving_a_daemon(configure, pid_file) -> None:
    """Configures a structural program that writes every result and leaves a daemon running, whose id it writes
    into the file. Only the subreaper ends a daemon, which leaves the command's session."""
    configure(strux=writing(*ALL_STRUX_RESULTS, then=STARTS.format(start=LEFT_RUNNING["a daemon"]))
              + [str(pid_file)])


@pytest.fixture
def host(tmp_path):
    """A program that is no Python interpreter, such as one that embeds it; it notes each time it runs."""
    program, ran = tmp_path / "cad", tmp_path / "the host ran"
    program.write_text(f"#!/bin/sh\necho \"$@\" >> '{ran}'\n")
    program.chmod(0o755)
    yield program
    assert not ran.exists()


@pytest.mark.parametrize("executable", ["", "HOST"], ids=["empty", "the host program"])
def test_an_app_whose_interpreter_is_embedded_runs_its_jobs_under_the_subreaper(configure, pid_file, host,
                                                                                 executable):
    leaving_a_daemon(configure, pid_file)
    [(ended, _)] = app_with(f"sys.executable = {executable.replace('HOST', str(host))!r}", 20)
    assert ended is None
    assert still_running(written(pid_file)) == []


def only(executable: str, path: str = "") -> str:
    """An app's settings under which the only candidates for the subreaper's interpreter are `sys.executable`
    and what PATH holds."""
    return f"sys.executable = {executable!r}\nsys.exec_prefix = sys.base_exec_prefix = '/nonexistent'\n" \
           f"os.environ['PATH'] = {path!r}\n"


@pytest.mark.parametrize("setting, ending", [
    *(("", ending) for ending in NESTED_ENDINGS.values()),
    (SIGCHLD_SETTINGS["ignored"], ("", "the command's exit status cannot be read: the app's process lets the "
                                       "kernel reap its children (SIGCHLD ignored)", 20.0)),
], ids=[*NESTED_ENDINGS, "exit 0, SIGCHLD ignored"])
def test_without_an_interpreter_for_the_subreaper_the_command_runs_in_a_session_that_ends_with_it(
        configure, pid_file, setting, ending):
    ends_in_an_app_with(configure, pid_file, only("") + setting, ending)


def test_a_subreaper_that_cannot_be_started_is_not_blamed_on_the_command(configure, monkeypatch):
    from ostrel.external._worker import process
    monkeypatch.setattr(process, "subreaper_interpreter", lambda ask: "/nonexistent/python3")
    configure(strux=writing(*ALL_STRUX_RESULTS))
    ends_as(strux(), re.escape("the job's subreaper cannot be started: [Errno 2] No such file or directory: "
                               "'/nonexistent/python3'"))


# Programs named as Python interpreters, in a folder of their own: each runs the Python of the tests its own way.
# A program that hangs writes its id and that of what it waits for into `pids.tries`.
CANDIDATES = {
    "exec": 'exec "{python}" "$@"',
    "no exec": '"{python}" "$@"',
    "killed once": '[ -e "{mark}" ] || {{ : > "{mark}"; kill -KILL $$; }}\nexec "{python}" "$@"',
    "hangs": '/bin/sleep 60 &\necho $$ $! >> "{tries}"\nwait',
    "hangs once": '[ -e "{mark}" ] || {{ : > "{mark}"; /bin/sleep 60 & echo $$ $! >> "{tries}"; wait; }}\n'
                  'exec "{python}" "$@"',
}


@pytest.fixture
def candidates(tmp_path):
    """Makes the programs named (name: one of CANDIDATES) in a folder of their own: its path."""
    folder = tmp_path / "bin"
    folder.mkdir()

    def make(**programs):
        for name, way in programs.items():
            script = CANDIDATES[way].format(python=sys.executable, mark=tmp_path / f"{name}.ran",
                                            tries=tmp_path / "pids.tries")
            (folder / name).write_text(f"#!/bin/sh\n{script}\n")
            (folder / name).chmod(0o755)
        return folder
    return make


INTERRUPT_AT = "import threading\nthreading.Timer({}, os.killpg, (0, signal.SIGINT)).start()\n"
DID_NOT_FINISH = "the calculation did not finish within {} seconds"


# Per case: the programs, the candidates, the app's other settings, the time-out of each analysis and how each
# ends (None: with its result), and the longest that the first may take.
CHOICES = {
    "a try killed by a signal": (dict(python3="killed once"), "bin/python3", "", "", [20, 20], [None, None], 20),
    "a try interrupted by the terminal": (dict(python3="hangs once"), "bin/python3", "", INTERRUPT_AT.format(0.5),
                                          [20, 20], ["KeyboardInterrupt", None], 1.5),
    "a wrapper that does not exec": (dict(python3="no exec", python="exec"), "", "bin", "", [20], [None], 20),
    "a candidate that hangs": (dict(python3="hangs", python="exec"), "", "bin", "", [20], [None], 5),
    "a candidate that hangs past the time-out": (dict(python3="hangs", python="exec"), "", "bin", "", [2.0],
                                                 [DID_NOT_FINISH.format(2.0)], 3),
}


@pytest.mark.parametrize("programs, executable, path, setup, timeouts, endings, longest", CHOICES.values(),
                         ids=CHOICES)
def test_the_subreaper_runs_under_an_interpreter_that_answered_that_it_can(
        configure, pid_file, candidates, programs, executable, path, setup, timeouts, endings, longest):
    # The last job's daemon is ended.
    folder = candidates(**programs)
    leaving_a_daemon(configure, pid_file)
    locate = lambda name: name.replace("bin", str(folder))
    outcomes = app_with(only(locate(executable), locate(path)) + setup, *timeouts, pid_file=pid_file)
    assert [ended for ended, _ in outcomes] == endings
    assert outcomes[0][1] < longest
    assert still_running(written(pid_file)) == []
    assert still_running(written(pid_file.with_name("pids.tries"))) == []


# An app's settings under which `leave_free(count)` leaves so many descriptors free, and `limits` are the limits
# as they were.
LEAVE_FREE = """
import resource
limits = resource.getrlimit(resource.RLIMIT_NOFILE)

def leave_free(count):
    # The lowest limit under which so many descriptors are free.
    used = set()
    for fd in map(int, os.listdir("/proc/self/fd")):
        try:
            os.fstat(fd)
            used.add(fd)
        except OSError:  # the listing's own
            pass
    limit = count
    while limit - len([fd for fd in used if fd < limit]) != count:
        limit += 1
    resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limits[1]))
"""
SHORT_OF_DESCRIPTORS = [
    r"the job cannot be set up for want of resources: \[Errno 24\] Too many open files(: '/dev/null')?$",
    r"the worker's configuration \S+ cannot be read: \[Errno 24\] ",
]


def test_a_job_short_of_descriptors_fails_as_such_and_leaves_the_choice_to_the_next(configure, pid_file,
                                                                                   candidates):
    # With so many descriptors free, the first job runs or fails with ExecutionError for want of them; the
    # next, with its descriptors back, asks the interpreter again and runs under the subreaper.
    leaving_a_daemon(configure, pid_file)
    python3 = candidates(python3="exec") / "python3"
    before = "leave_free({}) if number == 0 else resource.setrlimit(resource.RLIMIT_NOFILE, limits)"
    firsts = []
    for count in range(12):
        [(first, _), (second, _)] = app_with(only(str(python3)) + LEAVE_FREE, 20, 20, before=before.format(count),
                                             pid_file=pid_file)
        assert first is None or any(re.match(failure, first) for failure in SHORT_OF_DESCRIPTORS), (count, first)
        assert second is None
        assert still_running(written(pid_file)) == []
        firsts.append(first)
    assert any(first and re.match(SHORT_OF_DESCRIPTORS[0], first) for first in firsts)


# An app whose analyses run where it calls them (`where`), each printing how it ended as JSON (None: with the
# output document that `writing` wrote).
ANYWHERE = """
import atexit, json, sys, threading, time
from concurrent.futures import ThreadPoolExecutor
from io import BytesIO
from ostrel.external.strux.strux import StruxAnalysis

def analyse():
    try:
        analysis = StruxAnalysis(BytesIO(sys.argv[1].encode()), BytesIO(b"DEF"), BytesIO(b"ESA"))
        analysis.execute(timeout=20)
        ended = None if analysis.get_xml_output_file().getvalue() == b"output_xml" else "no output document"
    except BaseException as error:
        ended = f"{{type(error).__name__}}: {{error}}"
    sys.stdout.write(json.dumps(ended) + "\\n")

def once_the_main_thread_has_returned():
    while not threading._SHUTTING_DOWN:
        time.sleep(0.01)
    analyse()

{where}
"""
# Where an app calls its analyses, and how many it runs there.
PLACES = {
    "an atexit handler": ("atexit.register(lambda: [analyse() for _ in range(2)])", 2),
    "a pool after the main thread has returned": ("pool = ThreadPoolExecutor(2)\n"
                                                  "for _ in range(4):\n"
                                                  "    pool.submit(once_the_main_thread_has_returned)", 4),
    "a thread after the main thread has returned": ("threading.Thread(target=lambda: "
                                                    "[once_the_main_thread_has_returned() for _ in range(2)]).start()",
                                                    2),
}


@pytest.mark.parametrize("where, count", PLACES.values(), ids=PLACES)
def test_a_job_runs_wherever_an_app_calls_it(configure, pid_file, where, count):
    leaving_a_daemon(configure, pid_file)
    app = subprocess.run([sys.executable, "-c", ANYWHERE.format(where=where), strux().input_file.getvalue().decode()],
                         capture_output=True, text=True, timeout=60)
    assert app.returncode == 0, app.stderr
    assert list(map(json.loads, app.stdout.splitlines())) == [None] * count
    assert still_running(written(pid_file)) == []


# An app interrupted twice while its analysis runs, the second interrupt some time after the first, for each
# of the delays given, on its main thread or in an atexit handler (`where`). Its SIGINT handler raises
# KeyboardInterrupt as the default one does, but only while the worker runs the job: one that lands once
# `execute()` has raised is not the worker's to handle. For each delay it prints how the analysis ended and, as
# soon as it did, which of the job's processes still exist and whether the app has a child left.
INTERRUPTED_TWICE = """
import atexit, json, os, queue, signal, sys, threading, time
from io import BytesIO
from ostrel.external.strux.strux import StruxAnalysis

pid_file, job, delays, where = sys.argv[1], sys.argv[2], json.loads(sys.argv[3]), sys.argv[4]
worker = os.path.join("_worker", "process.py")

def interrupt(signum, frame):
    while frame is not None:
        if frame.f_code.co_filename.endswith(worker):
            raise KeyboardInterrupt
        frame = frame.f_back

signal.signal(signal.SIGINT, interrupt)
main = threading.main_thread().ident
asked, sent = queue.Queue(), queue.Queue()

def twice():
    # A thread that can still run at exit: for each delay asked, once the job's program runs.
    while True:
        delay = asked.get()
        while len(open(pid_file).read().split()) < 2:
            time.sleep(0.005)
        signal.pthread_kill(main, signal.SIGINT)
        until = time.perf_counter() + delay
        while time.perf_counter() < until:
            pass
        signal.pthread_kill(main, signal.SIGINT)
        sent.put(delay)

threading.Thread(target=twice, daemon=True).start()

def analyses():
    outcomes = []
    for delay in delays:
        open(pid_file, "w").close()
        asked.put(delay)
        try:
            StruxAnalysis(BytesIO(job.encode()), BytesIO(b"DEF"), BytesIO(b"ESA")).execute(timeout=60)
            ended = "returned"
        except BaseException as error:
            ended = type(error).__name__
        left = [pid for pid in map(int, open(pid_file).read().split()) if os.path.exists(f"/proc/{pid}")]
        try:
            os.waitpid(-1, os.WNOHANG)
            child = True
        except ChildProcessError:
            child = False
        sent.get(timeout=30)
        outcomes.append([delay, ended, left, child])
    print(json.dumps(outcomes))

if where == "at exit":
    atexit.register(analyses)
else:
    analyses()
"""


@pytest.mark.parametrize("where", ["the main thread", "at exit"])
def test_a_second_interrupt_while_the_job_ends_leaves_nothing_running(configure, pid_file, tmp_path, where):
    delays = [0] + [round(10e-6 * 1.5 ** step, 7) for step in range(20)]  # 10 µs to 22 ms
    start = STARTS.format(start=LEFT_RUNNING["a helper in a session of its own"])
    configure(strux=writing(then=start + "time.sleep(60)") + [str(pid_file)])
    jobs = tmp_path / "app's jobs"
    jobs.mkdir()
    app = subprocess.run([sys.executable, "-c", INTERRUPTED_TWICE, str(pid_file),
                          strux().input_file.getvalue().decode(), json.dumps(delays), where],
                         env={**os.environ, "TMPDIR": str(jobs)}, capture_output=True, text=True, timeout=120)
    assert app.returncode == 0, app.stderr
    assert json.loads(app.stdout) == [[delay, "KeyboardInterrupt", [], False] for delay in delays]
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
