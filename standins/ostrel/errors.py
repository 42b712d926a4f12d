"""Stand-in for the kit's error module: the errors the extension modules raise."""


class ExecutionError(Exception):
    """An analysis failed on the worker."""


class InternalError(Exception):
    """The platform could not serve a request."""
