"""Reference-leak checks: run an operation many times and watch the heap."""
import gc
import sys


def _allocated():
    gc.collect()
    total = getattr(sys, "gettotalrefcount", None)  # debug builds only
    return sys.getallocatedblocks() + (total() if total else 0)


def assert_no_leak(operation, *, rounds=6, per_round=500, slack=30, patience=30):
    """Fails when the allocated blocks keep growing while `operation` repeats.

    A leak of even one object per call grows every round by `per_round`
    blocks, for as long as the operation repeats. What else moves the count
    does not last: caches of the interpreter and of the libraries fill in the
    first hundreds of calls (a round may grow by some tens of blocks while they
    do), and the collector's timing moves single rounds either way.

    So after a warm-up round the rounds are measured until the mean growth of
    the last `rounds - 1` of them is within `slack`; while it is not, up to
    `patience` rounds in all, the check waits for the caches to fill and for
    a single round's outlier to leave the window. It fails when the growth
    never settles.
    """
    def run():
        for _ in range(per_round):
            operation()

    run()
    window = max(rounds - 1, 1)
    growth = []
    before = _allocated()
    while len(growth) < max(patience, window):
        run()
        after = _allocated()
        growth.append(after - before)
        before = after
        if len(growth) >= window and sum(growth[-window:]) <= slack * window:
            return
    raise AssertionError(f"memory grows every round: {growth}")


def raising(operation, exception=Exception):
    """`operation` wrapped so that the expected exception is swallowed."""
    def run():
        try:
            operation()
        except exception:
            pass
    return run
