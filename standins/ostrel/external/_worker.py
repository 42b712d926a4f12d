"""Stand-in for the remote worker: runs a job in a fresh working directory.

The worker runs only executables that its own configuration names: a JSON file,
named by the environment variable OSTREL_WORKER_CONFIG, that maps each
executable key (of a generic analysis) or program identifier (of an
engineering program's analysis, such as "strux") to the command (a list of
arguments) to run. A job never names a command itself.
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


def _configured_command(executable_key: str) -> List[str]:
    if not os.environ.get("OSTREL_WORKER_CONFIG"):
        raise ExecutionError("the worker has no configuration (OSTREL_WORKER_CONFIG is not set)")
    commands = _commands()
    if executable_key not in commands:
        raise ExecutionError(f"the worker's configuration names no executable for the key {executable_key!r}")
    return list(commands[executable_key])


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
# the configuration may name a command for the identifier, which runs a job
# written as the members of a JSON object: the job's files are laid out under
# their names in the working directory, the job's other members (and the
# program version) in `job.json`; each file that the command writes into
# `results/` comes back as the result under its file name. A command that ends
# with a non-zero exit status fails with the worker's message for that status.
class ProgramError(Exception):
    """The program failed; the message is the worker's."""


_programs = {}


def register_program(program: str, run) -> None:
    _programs[program] = run


def run_program_job(program: str, version: int, job, timeout: float) -> Dict[str, bytes]:
    run = _programs.get(program)
    if run is not None:
        return dict(run(version, job))
    command = _commands().get(program)
    if command is None or not isinstance(job, str):
        raise ProgramError(f"no program {program!r} is installed on this worker")
    members = json.loads("{" + job + "}")
    inputs = {entry["filename"]: base64.b64decode(entry["body"]) for entry in members.pop("files")}
    inputs["job.json"] = json.dumps({"version": version, **members}).encode()
    with _working_directory(inputs) as workdir:
        done = _run(list(command), workdir, timeout)
        if done.returncode != 0:
            raise ProgramError(f"{program.capitalize()} execution error: exit status {done.returncode}")
        results = workdir / "results"
        written = results.iterdir() if results.is_dir() else ()
        return {path.name: path.read_bytes() for path in written if path.is_file()}
