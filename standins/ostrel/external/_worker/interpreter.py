"""The Python interpreter that runs the job's subreaper.

`sys.executable` is not always one: in a program that embeds Python it is empty or names the host program,
which must never be started with the subreaper's arguments. So only a program known by its name to be a
Python interpreter is a candidate: `sys.executable`, this installation's own interpreter, then one found on
PATH, in that order. The first that can run the subreaper is used: the program that this process runs (an
interpreter by its name, started as whatever starts it) can; any other candidate is asked, and can if it
answers so. Only an answer is kept for the rest of the process, yes or no: a candidate that gave none (it
could not be started, was killed, ran short of a resource or did not answer in time) is asked again by the
next job.
"""

import os
import re
import shutil
import sys
from pathlib import Path
from typing import Callable, Dict, Iterator, Optional

REAPER = Path(__file__).with_name("reaper.py")
_NAMED = re.compile(r"python(\d+(\.\d+)?)?")

# The candidates that have answered whether they can run the subreaper.
_answers: Dict[str, bool] = {}


def _candidates() -> Iterator[str]:
    versioned = f"python{sys.version_info.major}.{sys.version_info.minor}"
    yield sys.executable
    for prefix in (sys.exec_prefix, sys.base_exec_prefix):
        yield os.path.join(prefix, "bin", versioned)
    for name in (versioned, "python3", "python"):
        yield shutil.which(name) or ""


def _runs_this_process(program: str) -> bool:
    try:
        return os.path.samefile(program, "/proc/self/exe")
    except OSError:
        return False


def subreaper_interpreter(ask: Callable[[str], Optional[bool]]) -> Optional[str]:
    """The interpreter that runs the subreaper, or None where no candidate can. `ask` asks a candidate that
    has not answered yet: True or False as it answers, None where it gave no answer."""
    tried = set()
    for program in _candidates():
        if program in tried or not _NAMED.fullmatch(os.path.basename(program)):
            continue
        tried.add(program)
        if not (os.path.isabs(program) and os.access(program, os.X_OK)):
            continue
        can = _answers.get(program)
        if can is None:
            can = True if _runs_this_process(program) else ask(program)
            if can is not None:
                _answers[program] = can
        if can:
            return program
    return None
