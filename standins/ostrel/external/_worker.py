"""Stand-in for the remote worker: runs a job in a folder of its own.

The worker runs only executables that its own configuration names: a JSON file,
named by the environment variable OSTREL_WORKER_CONFIG, that maps each
executable key (of a generic analysis) or program identifier (of an
engineering program's analysis, such as "strux" or "keldaxsc") to the command
(a non-empty list of arguments) to run. A job never names a command itself.
A configuration that cannot be used fails the job with ExecutionError.

The command runs in the job folder, which holds the job's files and nothing
else, in a session of its own, its stderr going to a file: the job ends when
the command exits, and whatever the command left running in its session is
ended with it. A command still running at the time-out is ended with every
process that it started. Only regular files inside the job folder come back as
results: a symbolic link counts as a file that was not written.
"""

import base64
import json
import os
import select
import signal
import stat
import subprocess
import tempfile
import time
from contextlib import contextmanager, suppress
from pathlib import Path, PurePosixPath
from typing import Dict, Iterable, Iterator, List, Optional, Tuple

from ..errors import ExecutionError

# How much of a failed program's stderr is kept: its last lines, and at most this many bytes of them.
STDERR_LINES = 20
STDERR_BYTES = 4096


def _configured_command(name: str, kind: str = "key") -> List[str]:
    """The command that the configuration gives for an executable key (kind "key") or a program
    identifier (kind "program")."""
    config = os.environ.get("OSTREL_WORKER_CONFIG")
    if not config:
        raise ExecutionError("the worker has no configuration (OSTREL_WORKER_CONFIG is not set)")
    try:
        commands = json.loads(Path(config).read_bytes())
    except OSError as error:
        raise ExecutionError(f"the worker's configuration {config} cannot be read: {error}") from error
    except ValueError as error:
        raise ExecutionError(f"the worker's configuration {config} is not JSON: {error}") from error
    if not isinstance(commands, dict):
        raise ExecutionError(f"the worker's configuration {config} must be a JSON object that maps names to "
                             f"commands, not {type(commands).__name__}")
    if name not in commands:
        raise ExecutionError(f"the worker's configuration names no executable for the {kind} {name!r}")
    command = commands[name]
    if not (isinstance(command, list) and command and all(isinstance(argument, str) for argument in command)):
        raise ExecutionError(f"the command for the {kind} {name!r} must be a non-empty list of strings")
    return command


# ---- the job folder ---------------------------------------------------------------------------------

def _relative(name: str) -> PurePosixPath:
    """A file name of the job as a path inside the job folder."""
    relative = PurePosixPath(name)
    if relative.is_absolute() or ".." in relative.parts or not relative.parts or "\0" in name:
        raise ExecutionError(f"the job's file {name!r} is refused: it names no file inside the job folder")
    return relative


def _paths_apart(names: Iterable[str], reserved: Dict[str, str]) -> List[PurePosixPath]:
    """The files' paths in the job folder. Refuses a job whose files would not all be there as sent: two
    names of one file, a file where another needs a folder, or a file in a place that the worker keeps
    (`reserved`: the name of a file or folder of the job folder, with what it holds)."""
    files: Dict[PurePosixPath, str] = {}
    folders: Dict[PurePosixPath, str] = {}
    for name in names:
        path = _relative(name)
        if path.parts[0] in reserved:
            raise ExecutionError(f"the job's file {name!r} is refused: {path.parts[0]!r} holds "
                                 f"{reserved[path.parts[0]]}")
        other = files.get(path) or folders.get(path) or next((files[p] for p in path.parents if p in files), None)
        if other == name:
            raise ExecutionError(f"the job's file {name!r} is refused: the job has another file of that name")
        if other is not None:
            raise ExecutionError(f"the job's file {name!r} is refused: it collides with the job's file {other!r}")
        files[path] = name
        for folder in path.parents:
            folders.setdefault(folder, name)
    return list(files)


@contextmanager
def _job_folder(files: List[Tuple[str, bytes]], reserved: Dict[str, str]) -> Iterator[Path]:
    """A new job folder that holds the job's files; removed after use."""
    paths = _paths_apart((name for name, _ in files), reserved)
    with tempfile.TemporaryDirectory(prefix="ostrel-worker-") as tmp:
        folder = Path(tmp)
        for relative, (_, data) in zip(paths, files):
            path = folder.joinpath(*relative.parts)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        yield folder


_FOLDER = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
_FILE = os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC


def _read_result(folder: Path, name: str) -> Optional[bytes]:
    """The content of the regular file that the job wrote at `name` in its folder, or None: a link, on
    the way or at the end, or anything but a regular file counts as a file that was not written."""
    *between, last = _relative(name).parts
    try:
        fd = os.open(folder, _FOLDER)
        try:
            for part in between:
                inner = os.open(part, _FOLDER, dir_fd=fd)
                os.close(fd)
                fd = inner
            fd_file = os.open(last, _FILE, dir_fd=fd)
        finally:
            os.close(fd)
    except OSError:
        return None
    try:
        if not stat.S_ISREG(os.fstat(fd_file).st_mode):
            return None
        with open(fd_file, "rb", closefd=False) as file:
            return file.read()
    finally:
        os.close(fd_file)


def _written_results(folder: Path) -> Dict[str, bytes]:
    """The regular files that the job wrote into the folder `results` of its folder, by name."""
    try:
        fd = os.open(folder / "results", _FOLDER)
    except OSError:
        return {}
    try:
        names = os.listdir(fd)
    finally:
        os.close(fd)
    found = ((name, _read_result(folder, f"results/{name}")) for name in names)
    return {name: data for name, data in found if data is not None}


# ---- running the command ----------------------------------------------------------------------------

def _exits_within(pid: int, timeout: float) -> bool:
    """Whether the process exits within the time-out. It is not reaped here: its id stays its session's
    until the session has been ended."""
    deadline = time.monotonic() + timeout
    fd = os.pidfd_open(pid)
    try:
        poller = select.poll()
        poller.register(fd, select.POLLIN)
        while not poller.poll(min(max(deadline - time.monotonic(), 0.0), 3600.0) * 1000):
            if time.monotonic() >= deadline:
                return False
        return True
    finally:
        os.close(fd)


def _end_session(session: int) -> None:
    """Ends every process of the session that the program leads, those that left its process group
    among them. The program is not reaped yet, so no other process can have the session's id."""
    with suppress(ProcessLookupError):
        os.killpg(session, signal.SIGKILL)
    ended = set()
    while True:
        members = {int(pid) for pid in os.listdir("/proc") if pid.isdigit() and _session(pid) == session} - ended
        if not members:
            return
        for pid in members:
            with suppress(ProcessLookupError):
                os.kill(pid, signal.SIGKILL)
        ended |= members


def _session(pid: str) -> Optional[int]:
    """The session of a process, from `/proc/<pid>/stat` (after the name in parentheses: the state, the
    parent, the process group, the session)."""
    try:
        return int(Path("/proc", pid, "stat").read_text().rsplit(")", 1)[1].split()[3])
    except (OSError, IndexError, ValueError):
        return None


def _tail(stream) -> str:
    """The last lines of what a program wrote to its stderr."""
    stream.seek(max(stream.seek(0, os.SEEK_END) - STDERR_BYTES, 0))
    return "\n".join(stream.read().decode(errors="replace").splitlines()[-STDERR_LINES:]).strip()


def with_stderr(error: BaseException, stderr: str) -> BaseException:
    """The error, with the last lines of the program's stderr (if it wrote any) as a note."""
    if stderr:
        error.add_note("The program's stderr ended with:\n" + stderr)
    return error


def _run(command: List[str], name: str, kind: str, folder: Path, timeout: float) -> Tuple[int, str]:
    """Runs the command in the job folder until it exits: its exit status and the last lines of its
    stderr."""
    with tempfile.TemporaryFile() as stderr:
        try:
            process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=stderr, start_new_session=True)
        except (OSError, ValueError) as error:
            raise ExecutionError(f"the command for the {kind} {name!r} cannot be started: {error}") from error
        try:
            exited = _exits_within(process.pid, timeout)
        finally:
            _end_session(process.pid)
            process.wait()
        words = _tail(stderr)
    if not exited:
        raise with_stderr(ExecutionError(f"the calculation did not finish within {timeout} seconds"), words)
    return process.returncode, words


def run_job(executable_key: str, inputs: List[Tuple[str, bytes]], output_filenames: List[str],
            timeout: float) -> Dict[str, bytes]:
    """Runs a generic job: its input files by name; its output files, of those named, that the command
    wrote."""
    command = _configured_command(executable_key)
    for name in output_filenames:
        _relative(name)
    with _job_folder(inputs, {}) as folder:
        status, words = _run(command, executable_key, "key", folder, timeout)
        if status != 0:
            raise ExecutionError(words or "the calculation failed")
        found = ((name, _read_result(folder, name)) for name in output_filenames)
        return {name: data for name, data in found if data is not None}


# Engineering programs. The worker here has none installed. A test registers a
# fake program for an identifier: a function of (version, job) that returns the
# results by key or raises ProgramError with the worker's message. Otherwise
# the configuration must name a command for the identifier. The job is laid out
# in the job folder: a job written as the members of a JSON object (the
# structural program's) puts its files under their names; a job that carries
# one body (the cross-section program's) puts the body, Base64-decoded, in
# `input.xml`. The job's other members (its settings) and the program version
# go to `job.json`. Each regular file that the command writes into `results/`
# comes back as the result under its file name. A command that ends with a
# non-zero exit status fails with the worker's message for that status, and
# one that exits 0 without a result that the job asks for fails as well.
class ProgramError(Exception):
    """The program failed; the message is the worker's, `stderr` the last lines of the program's stderr."""

    def __init__(self, message: str, stderr: str = ""):
        super().__init__(message)
        self.stderr = stderr


_programs = {}

INPUT_FILE = "input.xml"
SETTINGS_FILE = "job.json"
RESULTS_FOLDER = "results"
_RESERVED = {SETTINGS_FILE: "the job's settings", RESULTS_FOLDER: "the program's results"}

# The results that a job asks its program for, by the job's settings.
_STRUX_RESULT_TYPES = {"MODEL": ["esa_model"], "ENGINEERING_REPORT": ["engineering_report"]}
_KELDAXSC_SWITCHES = {"body": "return_result_xml", "kelda_xsc_body": "return_xsc_file"}
_ASKED_FOR = {
    "strux": lambda settings: ["output_xml", *_STRUX_RESULT_TYPES.get(settings.get("result_type"), [])],
    "keldaxsc": lambda settings: [key for key, switch in _KELDAXSC_SWITCHES.items() if settings.get(switch)],
}


def register_program(program: str, run) -> None:
    _programs[program] = run


def _unpack(version: int, job) -> Tuple[List[Tuple[str, bytes]], dict]:
    """The job's files and its settings, the program version among them."""
    if isinstance(job, str):
        settings = json.loads("{" + job + "}")
        files = [(entry["filename"], base64.b64decode(entry["body"])) for entry in settings.pop("files")]
    else:
        settings = dict(vars(job))
        files = [(INPUT_FILE, base64.b64decode(settings.pop("body")))]
    return files, {"version": version, **settings}


def run_program_job(program: str, version: int, job, timeout: float) -> Dict[str, bytes]:
    files, settings = _unpack(version, job)
    failed = f"{program.capitalize()} execution error: "
    run = _programs.get(program)
    words = ""
    if run is not None:
        results = dict(run(version, job))
    else:
        command = _configured_command(program, "program")
        with _job_folder(files, _RESERVED) as folder:
            (folder / SETTINGS_FILE).write_text(json.dumps(settings))
            status, words = _run(command, program, "program", folder, timeout)
            if status != 0:
                raise ProgramError(f"{failed}exit status {status}", words)
            results = _written_results(folder)
    missing = [key for key in _ASKED_FOR.get(program, lambda settings: [])(settings) if key not in results]
    if missing:
        raise ProgramError(f"{failed}the job asks for the result"
                           f"{'s' if len(missing) > 1 else ''} {', '.join(map(repr, missing))}, which the program "
                           "did not write", words)
    return results
