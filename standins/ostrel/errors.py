"""Stand-in for the kit's error module: the errors the extension modules raise."""


class ExecutionError(Exception):
    """An analysis failed on the worker."""


class InternalError(Exception):
    """The platform could not serve a request."""


class ParsingError(Exception):
    """An output file could not be read."""


class StruxParsingError(ParsingError):
    """A Strux output file could not be read."""


class EntityNotFoundError(Exception):
    """The entity does not exist, or is no longer reachable."""


class EntityCreateError(Exception):
    """The entity could not be created."""


class EntityDeleteError(Exception):
    """The entity could not be deleted."""


class EntityReviseError(Exception):
    """The entity could not be renamed or given new parameters."""
