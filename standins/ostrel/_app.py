"""Stand-in for the app side of the kit's platform: controllers, the decorators
that mark controller methods which only the platform calls, and storage.

Nothing here reaches a platform: a marked controller method or a storage call
made outside a test runner of ``ostrel._testing`` raises ``InternalError``.
"""
import functools

from .errors import InternalError


class OstrelController:
    """Base class of an app's controllers."""

    label = None
    parametrization = None


def platform_method(kind: str, method):
    """`method` as the platform calls it: marked with `kind`, the original kept in ``__wrapped__``."""

    @functools.wraps(method)
    def called_by_platform(*args, **kwargs):
        raise InternalError(f"{method.__qualname__} is called by the platform ({kind})")

    called_by_platform._ostrel_platform_method = kind
    return called_by_platform


class ParamsFromFile:
    """Marks a controller method that turns an uploaded file into parameters."""

    def __init__(self, *, file_types=None, max_size=None):
        self.file_types = file_types
        self.max_size = max_size

    def __call__(self, method):
        return platform_method("ParamsFromFile", method)


_SCOPES = ("entity", "workspace")


def _validate_storage_scope(func):
    """`func` behind a check of the storage scope that its caller passes by keyword."""

    @functools.wraps(func)
    def validated(*args, **kwargs):
        scope = kwargs.get("scope")
        if scope not in _SCOPES:
            raise ValueError(f"scope must be one of {_SCOPES}, not {scope!r}")
        return func(*args, **kwargs)

    return validated


class Storage:
    """Files that an app keeps on the platform under a key, per entity or per workspace."""

    @_validate_storage_scope
    def set(self, key, data, *, scope, entity=None):
        raise InternalError("storage is kept by the platform")

    @_validate_storage_scope
    def delete(self, key, *, scope, entity=None):
        raise InternalError("storage is kept by the platform")

    @_validate_storage_scope
    def get(self, key, *, scope, entity=None):
        raise InternalError("storage is kept by the platform")

    @_validate_storage_scope
    def list(self, *, scope, entity=None, prefix=None):
        raise InternalError("storage is kept by the platform")
