"""Runs a snippet in a fresh interpreter, for what must start from a clean process."""
import subprocess
import sys
import textwrap


def run_python_process(code: str) -> subprocess.CompletedProcess:
    """The finished process, whatever its exit status: a snippet that can crash the interpreter."""
    return subprocess.run([sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=300)


def run_python(code: str) -> str:
    done = run_python_process(code)
    assert done.returncode == 0, done.stderr
    return done.stdout
