"""Stand-in for the remote worker: runs a job in a fresh working directory.

The worker runs only executables that its own configuration names: a JSON file,
named by the environment variable OSTREL_WORKER_CONFIG, that maps each
executable key to the command (a list of arguments) to run. A job never names
a command itself.
"""

import json
import os
import subprocess
import tempfile
from pathlib import Path, PurePosixPath
from typing import Dict, List

from ..errors import ExecutionError


def _configured_command(executable_key: str) -> List[str]:
    config = os.environ.get("OSTREL_WORKER_CONFIG")
    if not config:
        raise ExecutionError("the worker has no configuration (OSTREL_WORKER_CONFIG is not set)")
    commands = json.loads(Path(config).read_text())
    if executable_key not in commands:
        raise ExecutionError(f"the worker's configuration names no executable for the key {executable_key!r}")
    return list(commands[executable_key])


def _inside(workdir: Path, name: str) -> Path:
    relative = PurePosixPath(name)
    if relative.is_absolute() or ".." in relative.parts or not relative.parts:
        raise ExecutionError(f"file name {name!r} leaves the working directory")
    return workdir.joinpath(*relative.parts)


def run_job(executable_key: str, inputs: Dict[str, bytes], output_filenames: List[str],
            timeout: float) -> Dict[str, bytes]:
    command = _configured_command(executable_key)
    with tempfile.TemporaryDirectory(prefix="ostrel-worker-") as tmp:
        workdir = Path(tmp)
        for name, data in inputs.items():
            path = _inside(workdir, name)
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
        try:
            done = subprocess.run(command, cwd=workdir, timeout=timeout, capture_output=True)
        except subprocess.TimeoutExpired:
            raise ExecutionError(f"the calculation did not finish within {timeout} seconds") from None
        if done.returncode != 0:
            raise ExecutionError(done.stderr.decode(errors="replace").strip() or "the calculation failed")
        outputs = {}
        for name in output_filenames:
            path = _inside(workdir, name)
            if path.is_file():
                outputs[name] = path.read_bytes()
        return outputs


# Engineering programs. The worker here has none installed: a test registers a
# fake program for an identifier, a function of (version, job) that returns the
# results by key or raises ProgramError with the worker's message.
class ProgramError(Exception):
    """The program failed; the message is the worker's."""


_programs = {}


def register_program(program: str, run) -> None:
    _programs[program] = run


def run_program_job(program: str, version: int, job, timeout: float) -> Dict[str, bytes]:
    run = _programs.get(program)
    if run is None:
        raise ProgramError(f"no program {program!r} is installed on this worker")
    return dict(run(version, job))
