"""Running a job's command until it exits, and ending everything that it started.

The command runs under the job's subreaper (`reaper.py`), run by an interpreter that can run it
(`interpreter`): a candidate is asked in a session of its own (`_Asked`), within the job's time-out and at
most `_ANSWER_WITHIN` seconds, and ended with everything it started. Where none can, the command runs
directly, in a session and process group of its own, which are ended with it. Of the command's stderr only
the last lines are kept.

Python runs signal handlers only in the main thread. There, a job runs and ends on a thread of its own, where
none runs: an exception that a handler raises in the app's thread (KeyboardInterrupt, a second one among
them) tells the job to stop and is raised once the job has ended; it never cuts the ending short. Where the
main thread cannot start a thread (while Python shuts down, in an atexit handler), the job runs on the main
thread, with the app's handlers held while it starts or ends a process (`_HeldSignals`). Any other thread
runs the job itself.
"""

import _thread
import errno
import functools
import os
import select
import signal
import subprocess
import threading
import time
from pathlib import Path
from typing import Callable, List, Optional, Tuple

from ...errors import ExecutionError
from .interpreter import REAPER, subreaper_interpreter

# How much of a program's stderr is kept: its last lines, and at most this many bytes of them.
STDERR_LINES = 20
STDERR_BYTES = 4096

# How long the subreaper has to end the job once it is told to stop, before it is killed itself.
_GRACE = 30.0
_TOLD_AGAIN = 0.25
# How long an interpreter has to answer whether it can run the subreaper.
_ANSWER_WITHIN = 3.0
# The errors of a job that cannot be set up for want of a resource: descriptors, processes, memory.
_SHORTAGES = frozenset({errno.EMFILE, errno.ENFILE, errno.EAGAIN, errno.ENOMEM})
_REPORT_BYTES = 8192
_CHUNK = 16384
_LEFT_IN_PIPE = 1 << 20


def with_stderr(error: BaseException, stderr: str) -> BaseException:
    """The error, with the last lines of the program's stderr (if it wrote any) as a note."""
    if stderr:
        error.add_note("The program's stderr ended with:\n" + stderr)
    return error


def _cannot_start(what: str, error: Exception) -> ExecutionError:
    """The error of what cannot be started: of the job, where a resource ran short."""
    if getattr(error, "errno", None) in _SHORTAGES:
        return ExecutionError(f"the job cannot be set up for want of resources: {error}")
    return ExecutionError(f"{what} cannot be started: {error}")


def _pipe() -> Tuple[int, int]:
    try:
        return os.pipe()
    except OSError as error:
        raise _cannot_start("the job", error) from error


def run(command: List[str], name: str, kind: str, folder: Path, timeout: float) -> Tuple[int, str]:
    """Runs the command for the executable key or program identifier `name` (`kind` "key" or "program") in
    the job folder until it exits, and ends everything it started: its exit status (minus the signal that
    ended it) and the last lines of its stderr."""
    job = _Job(command, name, kind, folder, timeout)
    try:
        if _thread.get_ident() != threading.main_thread().ident:
            job.run()
        elif not _on_a_thread_of_its_own(job):
            _with_signals_held(job)
    finally:
        job.close()
    return job.outcome()


def _on_a_thread_of_its_own(job: "_Job") -> bool:
    """Runs the job on a thread of its own until it has ended; False where no thread can be started."""
    # A signal handler runs in this thread only where a call returns, a Python function starts, a loop goes
    # round or a blocking call is interrupted. So the job's thread is started and recorded within one call,
    # which alone can raise RuntimeError before it is recorded, and once it runs, the first call on any
    # exception tells it to stop.
    started, stop, ended = [], job.stop, job.ended.acquire
    starting = map(_thread.start_new_thread, (job.run,), ((),))
    try:
        started.extend(starting)
        ended()
    except BaseException as interrupted:
        if not started:
            if isinstance(interrupted, RuntimeError):  # while Python shuts down, or with too many threads
                return False
            raise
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
    return True


def _with_signals_held(job: "_Job") -> None:
    """Runs the job on the main thread: the app's signal handlers run only while it waits."""
    job.signals = _HeldSignals()
    try:
        job.run()
    finally:
        job.signals.release()


class _HeldSignals:
    """The app's signal handlers while a job runs on the main thread, where Python runs them. While the job
    waits (`waiting`), they run as ever, and one that raises ends the job; while the job starts or ends a
    process, a signal is held, and handled at its next wait or once it has ended (`release`)."""

    def __init__(self):
        self._handlers = {number: handler for number in signal.valid_signals()
                          if callable(handler := signal.getsignal(number))}
        self._held: List[tuple] = []
        self._mode = "held"  # "live" while the job waits; "through" once it has ended
        try:
            for number in self._handlers:
                signal.signal(number, self)
        except BaseException:
            self.release()
            raise

    def __call__(self, number: int, frame) -> None:
        if self._mode == "held":
            self._held.append((number, frame))
            return
        try:
            self._handlers[number](number, frame)
        except BaseException:
            if self._mode == "live":  # the job ends: from here on, what comes is held
                self._mode = "held"
            raise

    def waiting(self, wait: Callable[..., str], *arguments) -> str:
        """Waits with the handlers live, once what was held has been handled."""
        self._mode = "live"
        try:
            while self._held and self._mode == "live":
                self(*self._held.pop(0))
            return wait(*arguments)
        finally:
            self._mode = "held"

    def release(self) -> None:
        """Gives each signal back to the app's handler, then handles what was held, raising the last exception
        that a handler raised. Where a handler raises while the signals are given back, this one stays in
        place for those not yet given back, and hands each of them on to the app's handler."""
        self._mode = "through"
        try:
            for number, handler in self._handlers.items():
                if signal.getsignal(number) is self:
                    signal.signal(number, handler)
        finally:
            held, self._held = self._held, []
            raised = None
            for number, frame in held:
                try:
                    self._handlers[number](number, frame)
                except BaseException as error:
                    raised = error
            if raised is not None:
                raise raised


class _Ended(Exception):
    """The job ended before its command started: `how` it did ("time-out" or "told")."""

    def __init__(self, how: str):
        super().__init__(how)
        self.how = how


class _Job:
    """A job's command, run and ended by `run`, on a thread of its own where it is started on the main thread.
    `stop()` tells it to stop; `ended` is released once it has ended (`finished`). Its time-out counts from
    its start, the choice of the subreaper's interpreter included."""

    def __init__(self, command: List[str], name: str, kind: str, folder: Path, timeout: float):
        self._command, self._folder, self._timeout = command, folder, timeout
        self._what = f"the command for the {kind} {name!r}"
        self._deadline = time.monotonic() + timeout
        self.signals: Optional[_HeldSignals] = None  # where it runs on the main thread
        read, write = _pipe()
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
        try:
            python = subreaper_interpreter(self._ask)
        except _Ended as ended:
            self._how = ended.how
            return
        stderr_read, stderr_write = _pipe()
        try:
            try:
                self._process = self._start(python, stderr_write)
            finally:
                os.close(stderr_write)
        except BaseException:
            os.close(stderr_read)
            raise
        watch = _Watch(self._process, stderr_read, self._stop_read.fileno())
        try:
            self._how = self._wait(watch, self._deadline)
        finally:
            try:
                if self._how != "ended":
                    self._process.stop(watch)
                self._process.finish()
            finally:
                self._stderr = watch.close()

    def _wait(self, watch: "_Watch", deadline: float) -> str:
        if self.signals is None:
            return watch.until(deadline)
        return self.signals.waiting(watch.until, deadline)

    def _ask(self, python: str) -> Optional[bool]:
        """Whether the interpreter can run the subreaper, as it answers; None where it gave no answer. The job
        ends (`_Ended`) where its time-out passes or it is told to stop meanwhile."""
        try:
            asked = _Asked(python)
        except OSError as error:
            if error.errno in _SHORTAGES:
                raise _cannot_start("the job's subreaper", error) from error
            return None
        try:
            watch = _Watch(asked, None, self._stop_read.fileno())
            how = self._wait(watch, min(self._deadline, time.monotonic() + _ANSWER_WITHIN))
        finally:
            asked.finish()
        if how == "told" or (how == "time-out" and time.monotonic() >= self._deadline):
            raise _Ended(how)
        return asked.answer()

    def _start(self, python: Optional[str], stderr: int):
        """The command, started under the job's subreaper, or directly where no interpreter can run one."""
        try:
            if python is None:
                return _Direct(self._command, self._folder, stderr)
            return _UnderSubreaper(python, self._command, self._folder, stderr)
        except OSError as error:  # a command, or the subreaper, that cannot be run
            raise _cannot_start(self._what if python is None else "the job's subreaper", error) from error
        except ValueError as error:  # an argument that no command can have
            raise _cannot_start(self._what, error) from error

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
        ended, detail = self._process.outcome() if self._process else ("stopped", "")
        if ended == "error":
            number, _, filename = detail.partition(" ")
            error = OSError(int(number), os.strerror(int(number)), filename)
            raise _cannot_start(self._what, error) from error
        if ended == "failed":
            raise ExecutionError(f"the job's subreaper failed: {detail}")
        if ended == "unknown":
            raise with_stderr(ExecutionError("the command's exit status cannot be read: the app's process lets the "
                                             "kernel reap its children (SIGCHLD ignored)"), words)
        if ended == "stopped":
            raise with_stderr(ExecutionError("the calculation was stopped before it finished"), words)
        return int(detail), words


class _Watch:
    """Reads the command's stderr (if any), keeping only its last STDERR_BYTES bytes, and watches the process
    that runs it and the job's stop pipe."""

    def __init__(self, process, stderr: Optional[int], stop: int):
        self._process, self._stderr, self._stop = process, stderr, stop
        self._tail = b""
        self._poller = select.poll()
        for fd in (process.fd, stderr, stop):
            if fd is not None:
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
        if self._stderr is None:
            return self._tail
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
        self._told = False

    def take(self) -> bool:
        """Reads the report: True once it has ended, the subreaper having exited."""
        data = os.read(self.fd, _CHUNK)
        self._report = (self._report + data)[:_REPORT_BYTES]
        return not data

    def stop(self, watch: _Watch) -> None:
        """Tells the subreaper to end the job, and kills it if it has not within the grace period. It is told
        again and again: until it has blocked SIGTERM, a subreaper whose app ignores SIGTERM ignores it too."""
        self._told = True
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
        """How the command ended, as the subreaper reported it: "status", "error", "failed" or "stopped", and
        what follows. Without a report, it was "stopped" where it was told to stop (and killed after the grace
        period), else it "failed"."""
        kind, _, rest = os.fsdecode(self._report).partition(" ")
        if kind in ("status", "error", "failed", "stopped"):
            return kind, rest
        return ("stopped", "") if self._told else ("failed", "it ended without a report")


class _Asked(_UnderSubreaper):
    """An interpreter asked whether it can run the job's subreaper: it runs the subreaper without a command,
    in a session of its own, out of reach of a terminal's interrupt, and answers on its stdout. Whatever
    it started is ended with its session."""

    def __init__(self, python: str):
        super().__init__(python, [], None, subprocess.DEVNULL)

    def finish(self) -> None:
        try:
            _end_and_reap(self._process)
        finally:
            self._process.stdout.close()

    def answer(self) -> Optional[bool]:
        """True or False, as it answered; None where it did not answer: it was killed (by the worker among
        others), ran short of a resource that it inherits (descriptors, memory) or is no Python that can run
        the subreaper's code."""
        return {b"yes": True, b"no": False}.get(self._report)


class _Direct:
    """The command, run directly in a session and process group of its own, which are ended with it."""

    def __init__(self, command: List[str], folder: Path, stderr: int):
        self._process = subprocess.Popen(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                         stderr=stderr, start_new_session=True)
        self.fd = None
        self._status: Optional[int] = None
        self._told = False
        try:
            self.fd = os.pidfd_open(self._process.pid)
        except ProcessLookupError:  # it has exited, and the kernel has reaped it
            pass
        except OSError:
            self.finish()
            raise

    def take(self) -> bool:
        return True

    def stop(self, watch: _Watch) -> None:
        self._told = True

    def finish(self) -> None:
        try:
            self._status = _end_and_reap(self._process)
        finally:
            if self.fd is not None:
                os.close(self.fd)

    def outcome(self) -> Tuple[str, str]:
        if self._told:
            return "stopped", ""
        return ("unknown", "") if self._status is None else ("status", str(self._status))


def _end_and_reap(process: subprocess.Popen) -> Optional[int]:
    """Ends every process of the process's session, then reaps it: its exit status (minus the signal that
    ended it); None where the kernel reaped it (the app's process ignores SIGCHLD). It is reaped only once its
    session has been ended, so that no other process can have its id meanwhile."""
    _end_session(process.pid)
    try:
        _, wait_status = os.waitpid(process.pid, 0)
    except ChildProcessError:
        process.returncode = 0  # as Popen.wait() has it then
        return None
    process.returncode = os.waitstatus_to_exitcode(wait_status)
    return process.returncode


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
