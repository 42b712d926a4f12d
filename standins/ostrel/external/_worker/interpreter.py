"""The Python interpreter that runs the job's subreaper.

`sys.executable` is not always one: in a program that embeds Python it is empty or names the host program,
which must never be started with the subreaper's arguments. So only a program known by its name to be a
Python interpreter is tried: `sys.executable`, this installation's own interpreter, then one found on
PATH. The first that runs the subreaper without a command and exits 0 is used for the rest of the process;
None where there is none.
"""

import functools
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path
from typing import Iterator, Optional

REAPER = Path(__file__).with_name("reaper.py")
_NAMED = re.compile(r"python(\d+(\.\d+)?)?")


def _candidates() -> Iterator[str]:
    versioned = f"python{sys.version_info.major}.{sys.version_info.minor}"
    yield sys.executable
    for prefix in (sys.exec_prefix, sys.base_exec_prefix):
        yield os.path.join(prefix, "bin", versioned)
    for name in (versioned, "python3", "python"):
        yield shutil.which(name) or ""


def _runs_the_subreaper(program: str) -> bool:
    try:
        return subprocess.run([program, "-I", "-S", str(REAPER)], stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30).returncode == 0
    except (OSError, subprocess.SubprocessError):
        return False


@functools.cache
def subreaper_interpreter() -> Optional[str]:
    """The interpreter that runs the subreaper, or None."""
    tried = set()
    for program in _candidates():
        if program in tried or not _NAMED.fullmatch(os.path.basename(program)):
            continue
        tried.add(program)
        if os.path.isabs(program) and os.access(program, os.X_OK) and _runs_the_subreaper(program):
            return program
    return None
