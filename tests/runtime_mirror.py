"""The declarations of the runtime probe module, written in Python.

Each function returns its arguments in the order of its code object's
variables, as the probe's functions do, so results and errors compare directly.
Annotations are kept as their source text, as the probe keeps them.
"""
from __future__ import annotations

from abc import ABC, abstractmethod
from enum import Enum


def echo(a, b: int, c='x', *, d, e: float = 2.5) -> tuple:
    """Echoes its arguments."""
    return (a, b, c, d, e)


def collect(a, *args, k=None, **kwargs):
    return (a, k, args, kwargs)


def star_only(*args: str, **kwargs: dict):
    return (args, kwargs)


def no_args():
    return ()


def three(a, b, c, *, d, e, f):
    return (a, b, c, d, e, f)


def one(a):
    return (a,)


def two_defaults(a=None, b=None):
    return (a, b)


def same_defaults(x=None, y=None):
    return (x, y)


def call_back(callback, a=None, *, b=None):
    callback()
    return (callback, a, b)


def use_helper(x):
    return helper(x)  # noqa: F821 - looked up when called


def make_adder(n: int):
    def add(x: int) -> int:
        return n + x
    return add


def count(n):
    for item in range(n): yield item  # noqa: E701 - one line, as the probe's body runs


class Shape(ABC):
    """A shape."""

    class Kind(Enum):
        """Kinds of shape."""
        ROUND: 'Shape.Kind' = 0
        SQUARE: 'Shape.Kind' = 1
        OTHER: int = 7

    def __init__(self, name: str, kind: 'Shape.Kind' = Kind.ROUND):
        self.name = name
        self.kind = kind

    @property
    @abstractmethod
    def area(self) -> float:
        """ The area. """

    @abstractmethod
    def describe(self) -> str:
        return f"shape {self.name}"


class Square(Shape):
    def __init__(self, name: str, side: float, kind: 'Shape.Kind' = Shape.Kind(1)):
        super().__init__(name, kind)
        self.side = side

    @property
    def area(self) -> float:
        return self.side * self.side

    def describe(self) -> str:
        return super().describe() + " square"


class Plain:
    label = "plain"

    def echo(self, a, b=1):
        return (self, a, b)

    def items(self, n):
        for item in range(n): yield item  # noqa: E701 - one line, as the probe's body runs
