"""Stand-in for the kit's views: decorators of the controller methods that the platform calls to show results."""
from ._app import platform_method


class View:
    """Marks a controller method that computes a view; the platform calls it with ``params=``."""

    def __init__(self, label: str, duration_guess: int = None):
        self.label = label
        self.duration_guess = duration_guess

    def __call__(self, method):
        return platform_method(type(self).__name__, method)


class DataView(View):
    """A view of named values."""


class PlotView(View):
    """A view of a plot."""
