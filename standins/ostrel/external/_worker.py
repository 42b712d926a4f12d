"""Stand-in for the remote worker: runs a job in a fresh working directory.

The worker runs only executables that its own configuration names: a JSON file,
named by the environment variable OSTREL_WORKER_CONFIG, that maps each
executable key (of a generic analysis) or program identifier (of an
engineering program's analysis, such as "strux" or "keldaxsc") to the command
(a list of arguments) to run. A job never names a command itself.
"""

import base64
import json
import os
import subprocess
import tempfile
from contextlib import contextmanager
from pathlib import Path, PurePosixPath
from typing import Dict, Iterator, List

from ..errors import ExecutionError


def _commands() -> Dict[str, List[str]]:
    config = os.environ.get("OSTREL_WORKER_CONFIG")
    return json.loads(Path(config).read_text()) if config else {}


def _configured_command(name: str, kind: str = "key") -> List[str]:
    """The command that the configuration gives for an executable key (kind "key") or a program
    identifier (kind "program")."""
    if not os.environ.get("OSTREL_WORKER_CONFIG"):
        raise ExecutionError("the worker has no configuration (OSTREL_WORKER_CONFIG is not set)")
    commands = _commands()
    if name not in commands:
        raise ExecutionError(f"the worker's configuration names no executable for the {kind} {name!r}")
    return list(commands[name])


def _inside(workdir: Path, name: str) -> Path:
    relative = PurePosixPath(name)
    if relative.is_absolute() or ".." in relative.parts or not relative.parts:
        raise ExecutionError(f"file name {name!r} leaves the working directory")
    return workdir.joinpath(*relative.parts)


@contextmanager
def _working_directory(inputs: Dict[str, bytes]) -> Iterator[Path]:
    with tempfile.TemporaryDirectory(prefix="ostrel-worker-") as tmp:
        workdir = Path(tmp)
        for name, data in inputs.items():
            path = _inside(workdir, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        yield workdir


def _run(command: List[str], workdir: Path, timeout: float) -> subprocess.CompletedProcess:
    try:
        return subprocess.run(command, cwd=workdir, timeout=timeout, capture_output=True)
    except subprocess.TimeoutExpired:
        raise ExecutionError(f"the calculation did not finish within {timeout} seconds") from None


def run_job(executable_key: str, inputs: Dict[str, bytes], output_filenames: List[str],
            timeout: float) -> Dict[str, bytes]:
    command = _configured_command(executable_key)
    with _working_directory(inputs) as workdir:
        done = _run(command, workdir, timeout)
        if done.returncode != 0:
            raise ExecutionError(done.stderr.decode(errors="replace").strip() or "the calculation failed")
        outputs = {}
        for name in output_filenames:
            path = _inside(workdir, name)
            if path.is_file():
                outputs[name] = path.read_bytes()
        return outputs


# Engineering programs. The worker here has none installed. A test registers a
# fake program for an identifier: a function of (version, job) that returns the
# results by key or raises ProgramError with the worker's message. Otherwise
# the configuration must name a command for the identifier. The job is laid out
# in the working directory: a job written as the members of a JSON object (the
# structural program's) puts its files under their names; a job that carries
# one body (the cross-section program's) puts the body, Base64-decoded, in
# `input.xml`. The job's other members (switches) and the program version go
# to `job.json`. Each file that the command writes into `results/` comes back
# as the result under its file name. A command that ends with a non-zero exit
# status fails with the worker's message for that status.
class ProgramError(Exception):
    """The program failed; the message is the worker's."""


_programs = {}

INPUT_FILE = "input.xml"


def register_program(program: str, run) -> None:
    _programs[program] = run


def _job_files(version: int, job) -> Dict[str, bytes]:
    if isinstance(job, str):
        members = json.loads("{" + job + "}")
        files = {entry["filename"]: base64.b64decode(entry["body"]) for entry in members.pop("files")}
    else:
        members = dict(vars(job))
        files = {INPUT_FILE: base64.b64decode(members.pop("body"))}
    files["job.json"] = json.dumps({"version": version, **members}).encode()
    return files


def run_program_job(program: str, version: int, job, timeout: float) -> Dict[str, bytes]:
    run = _programs.get(program)
    if run is not None:
        return dict(run(version, job))
    command = _configured_command(program, "program")
    with _working_directory(_job_files(version, job)) as workdir:
        done = _run(command, workdir, timeout)
        if done.returncode != 0:
            raise ProgramError(f"{program.capitalize()} execution error: exit status {done.returncode}")
        results = workdir / "results"
        written = results.iterdir() if results.is_dir() else ()
        return {path.name: path.read_bytes() for path in written if path.is_file()}
