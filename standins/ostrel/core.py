"""Stand-in for the kit's core module: the file object that analyses take and return."""

from io import BytesIO, StringIO
from pathlib import Path
from typing import Optional, Union


class File:
    """The content of an input or output file, made from a path or from data."""

    def __init__(self, path: Optional[Union[str, Path]] = None, data: Optional[bytes] = None):
        self._path = Path(path) if path is not None else None
        self._data = data

    @classmethod
    def from_path(cls, file_path: Union[str, Path]) -> "File":
        return cls(path=file_path)

    @classmethod
    def from_data(cls, data: Union[str, bytes]) -> "File":
        return cls(data=data.encode() if isinstance(data, str) else bytes(data))

    def getvalue_binary(self) -> bytes:
        if self._data is not None:
            return self._data
        return self._path.read_bytes()

    def getvalue(self, encoding: str = "utf-8") -> str:
        return self.getvalue_binary().decode(encoding)

    def open_binary(self) -> BytesIO:
        return BytesIO(self.getvalue_binary())

    def open(self, encoding: str = "utf-8") -> StringIO:
        return StringIO(self.getvalue(encoding))


# The template service. The stand-in fills no template. For the structural
# program it returns a small input file in the program's XML format (the
# project element, the definition element that names the definition file, and
# the model document it was sent, as JSON text) and that definition file; for
# any other program it returns the document itself as the input file. Both
# come gzip-compressed and Base64-encoded, as the real service sends them.
# Tests patch this function where they need other replies.
_STRUX_NAMESPACE = "urn:ostrel:strux:xml"


def _post_on_addon_endpoint(path: str, body: dict, *, timeout: int = 300) -> dict:
    import base64
    import gzip
    from xml.sax.saxutils import escape

    def pack(data: bytes) -> str:
        return base64.b64encode(gzip.compress(data)).decode()

    document = gzip.decompress(base64.b64decode(body["input"]))
    if not path.startswith("fillstruxtemplate/"):
        return {"input_file": pack(document), "def_file": pack(f"definition for {path}".encode())}
    head = '<?xml version="1.0" encoding="UTF-8"?>\n'
    input_file = (f'{head}<project xmlns="{_STRUX_NAMESPACE}"><def uri="strux_input.def"/>'
                  f'<model>{escape(document.decode())}</model></project>\n')
    definition = f'{head}<definition xmlns="{_STRUX_NAMESPACE}"><container t="model" format="json"/></definition>\n'
    return {"input_file": pack(input_file.encode()), "def_file": pack(definition.encode())}


# The app side of the platform: controllers, the params-from-file decorator and storage.
from ._app import OstrelController, ParamsFromFile, Storage, _validate_storage_scope  # noqa: E402,F401
