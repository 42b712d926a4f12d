"""Running a job's command until it exits: under the job's subreaper (`reaper.py`), which ends everything
that the command started, with the last lines of the command's stderr kept."""

import os
import select
import signal
import subprocess
import sys
import time
from contextlib import suppress
from pathlib import Path
from typing import List, Tuple

from ...errors import ExecutionError

# How much of a program's stderr is kept: its last lines, and at most this many bytes of them.
STDERR_LINES = 20
STDERR_BYTES = 4096

_REAPER = Path(__file__).with_name("reaper.py")
# How long the subreaper has to end the job once it is told to stop, before it is killed itself.
_GRACE = 30.0
_REPORT_BYTES = 8192
_CHUNK = 16384
_LEFT_IN_PIPE = 1 << 20


def with_stderr(error: BaseException, stderr: str) -> BaseException:
    """The error, with the last lines of the program's stderr (if it wrote any) as a note."""
    if stderr:
        error.add_note("The program's stderr ended with:\n" + stderr)
    return error


class _Subreaper:
    """The subreaper's process, whose report (on its stdout) and the command's stderr are read as they
    come. Of the stderr only the last STDERR_BYTES bytes are held."""

    def __init__(self, process: subprocess.Popen, stderr: int):
        self._process = process
        self._report_fd = process.stdout.fileno()
        self._stderr = stderr
        self._report = b""
        self._tail = b""
        self.reported = False
        self._poller = select.poll()
        for fd in (self._report_fd, stderr):
            self._poller.register(fd, select.POLLIN)

    def read(self, deadline: float) -> bool:
        """Reads until the report has ended, the subreaper having exited (True), or the deadline passes
        (False)."""
        while not self.reported:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return False
            for fd, _ in self._poller.poll(min(remaining, 3600.0) * 1000):
                self._take(fd)
        return True

    def _take(self, fd: int) -> None:
        data = os.read(fd, _CHUNK)
        if fd == self._stderr:
            if data:
                self._keep(data)
            else:
                self._poller.unregister(fd)
        elif data:
            self._report = (self._report + data)[:_REPORT_BYTES]
        else:
            self._poller.unregister(fd)
            self.reported = True

    def _keep(self, data: bytes) -> None:
        self._tail = (self._tail + data)[-STDERR_BYTES:]

    def finish(self) -> None:
        """Ends the subreaper: if it has not reported, it is told to stop, and killed if it has not ended the
        job within the grace period. Then what the stderr still holds is read."""
        try:
            if not self.reported:
                self._process.send_signal(signal.SIGTERM)
                if not self.read(time.monotonic() + _GRACE):
                    self._process.kill()
            self._process.wait()
            # What the pipe still holds; no wait for, nor more than a pipe's worth from, a process that escaped.
            os.set_blocking(self._stderr, False)
            with suppress(BlockingIOError):
                for _ in range(_LEFT_IN_PIPE // _CHUNK):
                    if not (data := os.read(self._stderr, _CHUNK)):
                        break
                    self._keep(data)
        finally:
            self._process.stdout.close()
            os.close(self._stderr)

    def outcome(self) -> Tuple[str, str]:
        """How the command ended, as the subreaper reported it: "status", "error" or "stopped" (also when it
        did not report), and what follows."""
        kind, _, rest = os.fsdecode(self._report).partition(" ")
        return (kind, rest) if kind in ("status", "error") else ("stopped", "")

    def stderr(self) -> str:
        """The last lines of what the command wrote to its stderr."""
        return "\n".join(self._tail.decode(errors="replace").splitlines()[-STDERR_LINES:]).strip()


def _cannot_start(kind: str, name: str, error: Exception) -> ExecutionError:
    return ExecutionError(f"the command for the {kind} {name!r} cannot be started: {error}")


def run(command: List[str], name: str, kind: str, folder: Path, timeout: float) -> Tuple[int, str]:
    """Runs the command in the job folder until it exits, and ends everything it started: its exit status
    (minus the signal that ended it) and the last lines of its stderr."""
    stderr_read, stderr_write = os.pipe()
    try:
        try:
            process = subprocess.Popen([sys.executable, "-I", "-S", str(_REAPER), str(os.getpid()), *command],
                                       cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                       stderr=stderr_write, start_new_session=True)
        finally:
            os.close(stderr_write)
    except (OSError, ValueError) as error:
        os.close(stderr_read)
        raise _cannot_start(kind, name, error) from error
    subreaper = _Subreaper(process, stderr_read)
    try:
        finished = subreaper.read(time.monotonic() + timeout)
    finally:
        subreaper.finish()
    (ended, detail), words = subreaper.outcome(), subreaper.stderr()
    if not finished:
        raise with_stderr(ExecutionError(f"the calculation did not finish within {timeout} seconds"), words)
    if ended == "error":
        number, _, filename = detail.partition(" ")
        error = OSError(int(number), os.strerror(int(number)), filename)
        raise _cannot_start(kind, name, error) from error
    if ended == "stopped":
        raise with_stderr(ExecutionError("the calculation was stopped before it finished"), words)
    return int(detail), words
