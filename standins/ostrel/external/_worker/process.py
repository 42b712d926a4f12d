"""Running a job's command until it exits, and ending everything that it started.

The command runs under the job's subreaper (`reaper.py`), which an interpreter known to be Python runs
(`interpreter`). Where there is none, the command runs directly, in a session and process group of its own,
which are ended with it. Of the command's stderr only the last lines are kept.

A job runs and ends on a thread of its own, where no signal handler runs. An exception that a signal
handler raises in the app's thread (KeyboardInterrupt, a second one among them) tells the job to stop and
is raised once the job has ended: it never cuts the ending short.
"""

import _thread
import functools
import os
import select
import signal
import subprocess
import time
from pathlib import Path
from typing import List, Optional, Tuple

from ...errors import ExecutionError
from .interpreter import REAPER, subreaper_interpreter

# How much of a program's stderr is kept: its last lines, and at most this many bytes of them.
STDERR_LINES = 20
STDERR_BYTES = 4096

# How long the subreaper has to end the job once it is told to stop, before it is killed itself.
_GRACE = 30.0
_TOLD_AGAIN = 0.25
_REPORT_BYTES = 8192
_CHUNK = 16384
_LEFT_IN_PIPE = 1 << 20


def with_stderr(error: BaseException, stderr: str) -> BaseException:
    """The error, with the last lines of the program's stderr (if it wrote any) as a note."""
    if stderr:
        error.add_note("The program's stderr ended with:\n" + stderr)
    return error


def _cannot_start(kind: str, name: str, error: Exception) -> ExecutionError:
    return ExecutionError(f"the command for the {kind} {name!r} cannot be started: {error}")


def run(command: List[str], name: str, kind: str, folder: Path, timeout: float) -> Tuple[int, str]:
    """Runs the command for the executable key or program identifier `name` (`kind` "key" or "program") in
    the job folder until it exits, and ends everything it started: its exit status (minus the signal that
    ended it) and the last lines of its stderr."""
    job = _Job(command, name, kind, folder, timeout)
    # A signal handler runs in this thread only where a call returns, a Python function starts, a loop goes
    # round or a blocking call is interrupted. So the job's thread is started and recorded within one call,
    # and once it runs, the first call on any exception tells it to stop.
    started, stop, ended = [], job.stop, job.ended.acquire
    try:
        started.extend(map(_thread.start_new_thread, (job.run,), ((),)))
        ended()
    except BaseException as interrupted:
        if started:
            raised = interrupted
            try:
                stop()
            except BaseException as error:
                raised = error
            while not job.finished:
                try:
                    ended()
                except BaseException as error:
                    raised = error
            if raised is not interrupted:
                raise raised
        raise
    finally:
        job.close()
    return job.outcome()


class _Job:
    """A job's command, run and ended by `run` on a thread of its own. `stop()` tells it to stop; `ended`
    is released once it has ended (`finished`)."""

    def __init__(self, command: List[str], name: str, kind: str, folder: Path, timeout: float):
        self._command, self._name, self._kind, self._folder, self._timeout = command, name, kind, folder, timeout
        read, write = os.pipe()
        self._stop_read, self._stop_write = open(read, "rb", buffering=0), open(write, "wb", buffering=0)
        self.stop = functools.partial(self._stop_write.write, b"\0")
        self.ended = _thread.allocate_lock()
        self.ended.acquire()
        self.finished = False
        self._how: Optional[str] = None  # "ended", "time-out" or "told"
        self._process = None
        self._stderr = b""
        self._error: Optional[BaseException] = None

    def run(self) -> None:
        try:
            self._run()
        except BaseException as error:
            self._error = error
        finally:
            self.finished = True
            self.ended.release()

    def _run(self) -> None:
        stderr_read, stderr_write = os.pipe()
        try:
            try:
                self._process = self._start(stderr_write)
            finally:
                os.close(stderr_write)
        except BaseException:
            os.close(stderr_read)
            raise
        watch = _Watch(self._process, stderr_read, self._stop_read.fileno())
        try:
            self._how = watch.until(time.monotonic() + self._timeout)
        finally:
            try:
                if self._how != "ended":
                    self._process.stop(watch)
                self._process.finish()
            finally:
                self._stderr = watch.close()

    def _start(self, stderr: int):
        """The command, started under the job's subreaper, or directly where no interpreter can run one."""
        python = subreaper_interpreter()
        try:
            if python is None:
                return _Direct(self._command, self._folder, stderr)
            try:
                return _UnderSubreaper(python, self._command, self._folder, stderr)
            except OSError as error:
                raise ExecutionError(f"the job's subreaper cannot be started: {error}") from error
        except (OSError, ValueError) as error:  # a command that cannot be run, or an argument no command can have
            raise _cannot_start(self._kind, self._name, error) from error

    def close(self) -> None:
        self._stop_write.close()
        self._stop_read.close()

    def outcome(self) -> Tuple[int, str]:
        """The command's exit status and the last lines of its stderr; ExecutionError where it did not
        exit by itself."""
        if self._error is not None:
            raise self._error
        words = "\n".join(self._stderr.decode(errors="replace").splitlines()[-STDERR_LINES:]).strip()
        if self._how == "time-out":
            raise with_stderr(ExecutionError(f"the calculation did not finish within {self._timeout} seconds"), words)
        ended, detail = self._process.outcome()
        if ended == "error":
            number, _, filename = detail.partition(" ")
            error = OSError(int(number), os.strerror(int(number)), filename)
            raise _cannot_start(self._kind, self._name, error) from error
        if ended == "failed":
            raise ExecutionError(f"the job's subreaper failed: {detail}")
        if ended == "unknown":
            raise with_stderr(ExecutionError("the command's exit status cannot be read: the app's process lets the "
                                             "kernel reap its children (SIGCHLD ignored)"), words)
        if ended == "stopped":
            raise with_stderr(ExecutionError("the calculation was stopped before it finished"), words)
        return int(detail), words


class _Watch:
    """Reads the command's stderr, keeping only its last STDERR_BYTES bytes, and watches the process that
    runs it and the job's stop pipe."""

    def __init__(self, process, stderr: int, stop: int):
        self._process, self._stderr, self._stop = process, stderr, stop
        self._tail = b""
        self._poller = select.poll()
        for fd in (stderr, stop) if process.fd is None else (process.fd, stderr, stop):
            self._poller.register(fd, select.POLLIN)
        self._ended = process.fd is None

    def until(self, deadline: float) -> str:
        """Reads until the process has ended ("ended"), the deadline passes ("time-out") or the job is told to
        stop ("told"; only once)."""
        while not self._ended:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                return "time-out"
            for fd, _ in self._poller.poll(min(remaining, 3600.0) * 1000):
                if fd == self._stderr:
                    self._read_stderr()
                elif fd == self._stop:
                    self._poller.unregister(fd)
                    return "told"
                elif self._process.take():
                    self._poller.unregister(fd)
                    self._ended = True
        return "ended"

    def _read_stderr(self) -> None:
        if data := os.read(self._stderr, _CHUNK):
            self._keep(data)
        else:
            self._poller.unregister(self._stderr)

    def _keep(self, data: bytes) -> None:
        self._tail = (self._tail + data)[-STDERR_BYTES:]

    def close(self) -> bytes:
        """What the command's stderr held, once what the pipe still holds is read: no wait for, nor more than
        a pipe's worth from, a process that escaped."""
        try:
            os.set_blocking(self._stderr, False)
            for _ in range(_LEFT_IN_PIPE // _CHUNK):
                if not (data := os.read(self._stderr, _CHUNK)):
                    break
                self._keep(data)
        except BlockingIOError:
            pass
        finally:
            os.close(self._stderr)
        return self._tail


class _UnderSubreaper:
    """The command, run under the job's subreaper, whose report (on its stdout) tells how it ended."""

    def __init__(self, python: str, command: List[str], folder: Path, stderr: int):
        self._process = subprocess.Popen([python, "-I", "-S", str(REAPER), str(os.getpid()), *command],
                                         cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=stderr, start_new_session=True)
        self.fd = self._process.stdout.fileno()
        self._report = b""

    def take(self) -> bool:
        """Reads the report: True once it has ended, the subreaper having exited."""
        data = os.read(self.fd, _CHUNK)
        self._report = (self._report + data)[:_REPORT_BYTES]
        return not data

    def stop(self, watch: _Watch) -> None:
        """Tells the subreaper to end the job, and kills it if it has not within the grace period. It is told
        again and again: until it has blocked SIGTERM, a subreaper whose app ignores SIGTERM ignores it too."""
        deadline = time.monotonic() + _GRACE
        while True:
            self._process.send_signal(signal.SIGTERM)
            how = watch.until(min(deadline, time.monotonic() + _TOLD_AGAIN))
            if how == "ended":
                return
            if time.monotonic() >= deadline:
                self._process.kill()
                return

    def finish(self) -> None:
        try:
            self._process.wait()
        finally:
            self._process.stdout.close()

    def outcome(self) -> Tuple[str, str]:
        """How the command ended, as the subreaper reported it: "status", "error", "failed" or "stopped" (also
        when it did not report), and what follows."""
        kind, _, rest = os.fsdecode(self._report).partition(" ")
        return (kind, rest) if kind in ("status", "error", "failed") else ("stopped", "")


class _Direct:
    """The command, run directly in a session and process group of its own, which are ended with it. The
    command is reaped only once its session has been ended, so that no other process can have its id
    meanwhile."""

    def __init__(self, command: List[str], folder: Path, stderr: int):
        self._process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=stderr, start_new_session=True)
        try:
            self.fd = os.pidfd_open(self._process.pid)
        except ProcessLookupError:  # it has exited, and the kernel has reaped it
            self.fd = None
        self._status: Optional[int] = None
        self._stopped = False

    def take(self) -> bool:
        return True

    def stop(self, watch: _Watch) -> None:
        self._stopped = True

    def finish(self) -> None:
        pid = self._process.pid
        try:
            _end_session(pid)
            try:
                _, wait_status = os.waitpid(pid, 0)
            except ChildProcessError:  # reaped by the kernel: the app's process ignores SIGCHLD
                self._process.returncode = 0  # as Popen.wait() has it then
            else:
                self._status = self._process.returncode = os.waitstatus_to_exitcode(wait_status)
        finally:
            if self.fd is not None:
                os.close(self.fd)

    def outcome(self) -> Tuple[str, str]:
        if self._stopped:
            return "stopped", ""
        return ("unknown", "") if self._status is None else ("status", str(self._status))


def _end_session(session: int) -> None:
    """Ends every process of the session, those that left its process group among them. Without /proc,
    only its process group."""
    try:
        os.killpg(session, signal.SIGKILL)
    except OSError:
        pass
    killed = set()
    while True:
        try:
            members = {int(pid) for pid in os.listdir("/proc") if pid.isdigit() and _session(pid) == session}
        except OSError:
            return
        if not (members := members - killed):
            return
        for pid in members:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        killed |= members


def _session(pid: str) -> Optional[int]:
    """The session of a process, from /proc (after the name in parentheses: the state, the parent, the
    process group, the session)."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            return int(stat.read().rsplit(b")", 1)[1].split()[3])
    except (OSError, IndexError, ValueError):
        return None
