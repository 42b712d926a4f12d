"""Stand-in for the kit's error module: the errors the extension modules raise."""


class ExecutionError(Exception):
    """An analysis failed on the worker."""


class InternalError(Exception):
    """The platform could not serve a request."""


class ParsingError(Exception):
    """An output file could not be read."""


class StruxParsingError(ParsingError):
    """A Strux output file could not be read."""
