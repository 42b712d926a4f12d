"""Construction and serialisation of structural objects against pure-Python twins.

Builds and serialises 100,000 objects of a few representative classes, with
the extension module and with Python classes of the same semantics written
below, and prints the time per object and the speed-up of the extension.
Targets: construction at least 1.5x and `_serialize` at least 2x faster.
"""
import argparse
import gc
import time
from abc import ABC, abstractmethod

from ostrel.external.strux import object as so


# ---- pure-Python twins --------------------------------------------------------------------------

class StruxObject(ABC):
    def __init__(self, object_id, name):
        self._object_id = object_id
        self._name = name

    @property
    def object_id(self):
        return self._object_id

    @property
    def name(self):
        return self._name

    @abstractmethod
    def _serialize_properties(self):
        raise NotImplementedError

    def _serialize(self):
        return {self.__class__.__name__: {"object_id": self._object_id, "name": self._name,
                                          **self._serialize_properties()}}


class Layer(StruxObject):
    def __init__(self, object_id, name, comment=None, structural_model_only=None, current_used_activity=None):
        super().__init__(object_id, name)
        self._comment = comment
        self._structural_model_only = structural_model_only
        self._current_used_activity = current_used_activity

    def _serialize_properties(self):
        properties = {}
        if self._comment is not None:
            properties["comment"] = self._comment
        if self._structural_model_only is not None:
            properties["structural_model_only"] = self._structural_model_only
        if self._current_used_activity is not None:
            properties["current_used_activity"] = self._current_used_activity
        return properties


# ---- cases --------------------------------------------------------------------------------------

def cases():
    """(name, make with the extension's classes, make with the twins)."""
    return [
        ("Layer", lambda i: so.Layer(i, "layer", "comment", True), lambda i: Layer(i, "layer", "comment", True)),
    ]


def best_of(repeats, run):
    best = float("inf")
    for _ in range(repeats):
        gc.collect()
        start = time.perf_counter()
        result = run()
        best = min(best, time.perf_counter() - start)
        del result
    return best


def measure(make, count, repeats):
    build = best_of(repeats, lambda: [make(i) for i in range(count)])
    objects = [make(i) for i in range(count)]
    serialize = best_of(repeats, lambda: [o._serialize() for o in objects])
    return build, serialize


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--count", type=int, default=100_000)
    parser.add_argument("--repeats", type=int, default=3)
    args = parser.parse_args()
    print(f"{args.count} objects per class; microseconds per object (best of {args.repeats})")
    print(f"{'class':<24}{'build ext':>10}{'build py':>10}{'ratio':>7}{'ser ext':>10}{'ser py':>10}{'ratio':>7}")
    for name, ours, twin in cases():
        assert ours(1)._serialize() == twin(1)._serialize(), name
        build_ext, ser_ext = measure(ours, args.count, args.repeats)
        build_py, ser_py = measure(twin, args.count, args.repeats)
        per = 1e6 / args.count
        print(f"{name:<24}{build_ext * per:>10.3f}{build_py * per:>10.3f}{build_py / build_ext:>6.2f}x"
              f"{ser_ext * per:>10.3f}{ser_py * per:>10.3f}{ser_py / ser_ext:>6.2f}x")


if __name__ == "__main__":
    main()
