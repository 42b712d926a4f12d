"""The process under which the local worker runs a job's command:

    <python> -I -S reaper.py <the worker's process id> <command> [<argument> ...]

It runs in the job folder and is the job's subreaper: every process that the command starts, at any depth,
that loses its parent is re-parented to it. When the command exits, or when it receives SIGTERM (from the
worker, or from the kernel when the thread of the worker that started it ends, the worker's process with
it), it ends every process of the job that is left and only then exits. Its last act is to write on its
stdout how the command ended: "status <the command's exit status, or minus the signal that ended it>",
"stopped" when it was told to stop first, "error <errno> <the file name>" when the command could not be
started, or "failed <what>" when it could not act as the job's subreaper (it is not the worker's child when a
program between them ran the interpreter without exec). Without a command, it only answers "yes" where the
interpreter can run it (Python 3.9 or newer, run as the worker's child) and "no" otherwise: so the worker
learns which interpreter to use.

It relies on SIGCHLD and SIGTERM as they are by default, whatever the worker's process had set them to (an
ignored SIGCHLD, inherited through exec, would have the kernel reap the command unseen). The command
starts with every signal unblocked and SIGCHLD, SIGPIPE and SIGXFSZ at their defaults, as a program
started from a shell does; its stdin and stdout are /dev/null, its stderr is this process's stderr. Without
/proc, the processes of the job cannot be listed: only the command's process group is ended then.

It imports as little as it can, as it starts with every job: the signal module's C part (`_signal`) rather
than the module, whose enumerations would take a fifth of its start. It runs under any Python from 3.9.
"""

import ctypes
import os
import sys

import _signal as signal

PR_SET_PDEATHSIG = 1
PR_SET_CHILD_SUBREAPER = 36
SIGNALS = {signal.SIGCHLD, signal.SIGTERM}


def children():
    """The process ids of this process's children, from /proc; None where /proc cannot be read."""
    me = os.getpid()
    try:
        names = os.listdir("/proc")
    except OSError:
        return None
    found = []
    for name in names:
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", "rb") as stat:
                # After the name in parentheses: the state, then the parent.
                fields = stat.read().rsplit(b")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if len(fields) > 1 and int(fields[1]) == me:
            found.append(int(name))
    return found


def reap(command: int):
    """Reaps every child that has exited, without waiting: the command's exit status (minus the signal
    that ended it) once it is among them, else None."""
    status = None
    while True:
        try:
            pid, wait_status = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return status
        if pid == 0:
            return status
        if pid == command:
            status = os.waitstatus_to_exitcode(wait_status)


def end_all(command: int) -> None:
    """Ends every process of the job: the command's group first, then, pass by pass, every child of this
    process, which every orphan of the job becomes. A pass kills every child that it lists, then waits for
    each of them, so that it never waits on a process that it has not killed; a process re-parented
    meanwhile is listed by the next pass. The last pass lists none."""
    try:
        os.killpg(command, signal.SIGKILL)
    except OSError:
        pass
    while True:
        found = children()
        if not found:  # none left, or none that can be listed
            reap(command)
            return
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in found:
            try:
                os.waitpid(pid, 0)
            except ChildProcessError:
                pass


def become_subreaper(parent: int) -> bool:
    """Makes this process the subreaper of what it starts, to be told to stop (SIGTERM) when the worker's
    thread that started it ends; False if it is not the worker's child (or no longer: the worker's process
    has ended)."""
    libc = ctypes.CDLL(None, use_errno=True)
    for option, value in ((PR_SET_CHILD_SUBREAPER, 1), (PR_SET_PDEATHSIG, signal.SIGTERM)):
        if libc.prctl(option, value, 0, 0, 0) != 0:
            number = ctypes.get_errno()
            raise OSError(number, f"prctl: {os.strerror(number)}")
    return os.getppid() == parent


def main() -> None:
    parent, command = int(sys.argv[1]), sys.argv[2:]
    if not command:
        report("yes" if sys.version_info >= (3, 9) and os.getppid() == parent else "no")
        return
    signal.pthread_sigmask(signal.SIG_BLOCK, SIGNALS)
    try:
        for number in SIGNALS:
            signal.signal(number, signal.SIG_DFL)
        if not become_subreaper(parent):
            report("failed it is not the worker's child")
            return
    except OSError as error:
        report(f"failed {error}")
        return
    try:
        pid = os.posix_spawnp(command[0], command, os.environ, setpgroup=0, setsigmask=(),
                              setsigdef={signal.SIGCHLD, signal.SIGPIPE, signal.SIGXFSZ},
                              file_actions=[(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
                                            (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)])
    except OSError as error:
        report(f"error {error.errno} {error.filename}")
        return
    status = None
    while status is None and signal.sigwait(SIGNALS) == signal.SIGCHLD:
        status = reap(pid)
    end_all(pid)
    report("stopped" if status is None else f"status {status}")


def report(outcome: str) -> None:
    try:
        os.write(1, os.fsencode(outcome))
    except OSError:  # the worker has gone
        pass


if __name__ == "__main__":
    main()
