"""Legal but hostile Python around calls of the runtime: code that runs during a
call (a comparison, a hash, an attribute test) and drops what the call uses, or
an interpreter that ends threads inside calls. Each case runs in its own
process, where a fault shows as a crash."""
import subprocess
import sys
import textwrap


EXIT_WITH_DAEMON_THREADS_IN_CALLS = """
    import threading, time
    import ostrel.external.strux.object as o

    class PyEq:
        def __eq__(self, other):
            sum(range(50))
            return False
        __hash__ = object.__hash__

    n = o.Node(1, "n", 0, 0, 0)
    b = o.Beam(1, "b", n, n, o.CircularCrossSection(1, "c", o.Material(1, "m"), 0.1))

    def spin():
        while True:
            o.PointSupportLine(1, "p", b, x=PyEq())

    for _ in range(4):
        threading.Thread(target=spin, daemon=True).start()
    time.sleep(0.2)
"""


def test_interpreter_exits_while_daemon_threads_are_inside_calls():
    # The interpreter ends the threads wherever they stand; most runs catch one inside a call.
    runs = [subprocess.Popen([sys.executable, "-c", textwrap.dedent(EXIT_WITH_DAEMON_THREADS_IN_CALLS)],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True) for _ in range(8)]
    for run in runs:
        _, err = run.communicate(timeout=120)
        assert run.returncode == 0, err
