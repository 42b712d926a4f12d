"""Stand-in for the remote worker: runs a job in a folder of its own.

The worker runs only executables that its own configuration names: a JSON file,
named by the environment variable OSTREL_WORKER_CONFIG, that maps each
executable key (of a generic analysis) or program identifier (of an
engineering program's analysis, such as "strux" or "keldaxsc") to the command
(a non-empty list of arguments) to run. A job never names a command itself.
A configuration that cannot be used fails the job with ExecutionError
(`config`).

The command runs in the job folder, which holds the job's files and nothing
else (`folder`), under a process of the worker that is the job's subreaper
(`process`, `reaper`), run by a Python interpreter known to be one
(`interpreter`): the job ends when the command exits, and every process that
the command started, at any depth, is ended with it; so it is at the time-out,
when the job is interrupted (twice, too), and when the worker's process ends,
whatever the app's signal settings. Where no interpreter can run the
subreaper, the command's own session and process group are ended instead. Of
the command's stderr only the last lines are kept. Only regular files inside
the job folder that the analysis can fetch, by name, are read as results: a
symbolic link, and a job's file still as it was sent, count as a file that was
not written.
"""

import base64
import json
from pathlib import PurePosixPath
from typing import Dict, List, Tuple

from ...errors import ExecutionError
from .config import configured_command
from .folder import job_folder, relative
from .process import run, with_stderr

__all__ = ["ProgramError", "register_program", "run_job", "run_program_job", "with_stderr"]


def run_job(executable_key: str, inputs: List[Tuple[str, bytes]], output_filenames: List[str],
            timeout: float) -> Dict[str, bytes]:
    """Runs a generic job: its input files by name; its output files, of those named, that the command
    wrote."""
    command = configured_command(executable_key)
    for name in output_filenames:
        relative(name)
    with job_folder(inputs, {}) as folder:
        status, words = run(command, executable_key, "key", folder.path, timeout)
        if status != 0:
            raise ExecutionError(words or "the calculation failed")
        return folder.results({name: name for name in output_filenames})


# Engineering programs. The worker here has none installed. A test registers a
# fake program for an identifier: a function of (version, job) that returns the
# results by key or raises ProgramError with the worker's message. Otherwise
# the configuration must name a command for the identifier. The job is laid out
# in the job folder: a job written as the members of a JSON object (the
# structural program's) puts its files under their names; a job that carries
# one body (the cross-section program's) puts the body, Base64-decoded, in
# `input.xml`. The job's other members (its settings) and the program version
# go to `job.json`. Each result that the analysis can fetch comes back from the
# regular file of its name that the command writes into `results/`. A command
# that ends with a non-zero exit status fails with the worker's message for
# that status, and one that exits 0 without a result that the job asks for
# fails as well.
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

# The results that each program's analysis can fetch.
_RESULTS = {"strux": ("output_xml", "esa_model", "engineering_report"), "keldaxsc": ("body", "kelda_xsc_body")}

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
    fake = _programs.get(program)
    words = ""
    if fake is not None:
        results = dict(fake(version, job))
    else:
        command = configured_command(program, "program")
        with job_folder(files, _RESERVED) as folder:
            folder.write(PurePosixPath(SETTINGS_FILE), SETTINGS_FILE, json.dumps(settings).encode())
            status, words = run(command, program, "program", folder.path, timeout)
            if status != 0:
                raise ProgramError(f"{failed}exit status {status}", words)
            results = folder.results({key: f"{RESULTS_FOLDER}/{key}" for key in _RESULTS.get(program, ())})
    missing = [key for key in _ASKED_FOR.get(program, lambda settings: [])(settings) if key not in results]
    if missing:
        raise ProgramError(f"{failed}the job asks for the result"
                           f"{'s' if len(missing) > 1 else ''} {', '.join(map(repr, missing))}, which the program "
                           "did not write", words)
    return results
