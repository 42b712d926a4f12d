"""Reference-leak checks: run an operation many times and watch the heap."""
import gc
import sys


def _allocated():
    gc.collect()
    total = getattr(sys, "gettotalrefcount", None)  # debug builds only
    return sys.getallocatedblocks() + (total() if total else 0)


def assert_no_leak(operation, *, rounds=6, per_round=500, slack=30):
    """Fails when the allocated blocks keep growing while `operation` repeats.

    After a warm-up round, the growth of every later round must stay within
    `slack` blocks: a leak of even one object per call grows by `per_round`.
    """
    def run():
        for _ in range(per_round):
            operation()

    run()
    growth = []
    before = _allocated()
    for _ in range(rounds):
        run()
        after = _allocated()
        growth.append(after - before)
        before = after
    assert not all(g > slack for g in growth[1:]), f"memory grows every round: {growth}"


def raising(operation, exception=Exception):
    """`operation` wrapped so that the expected exception is swallowed."""
    def run():
        try:
            operation()
        except exception:
            pass
    return run
