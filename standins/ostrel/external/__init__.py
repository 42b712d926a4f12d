"""Stand-in for the kit's external-program package: the generic analysis.

The kit sends a generic analysis to a remote worker. This stand-in runs it on a
local worker (see ``ostrel.external._worker``) so that analyses can run here.
"""

from io import BytesIO
from typing import List, Optional, Tuple, Union

from ..core import File
from ._worker import run_job


class GenericAnalysis:
    """Runs an executable that the worker's configuration names on a set of input files."""

    _integration = "generic"

    def __init__(self, files: Optional[List[Tuple[str, Union[BytesIO, File]]]] = None,
                 executable_key: str = None, output_filenames: List[str] = None):
        if not isinstance(executable_key, str) or not executable_key:
            raise ValueError("executable_key must be a non-empty text")
        self.files = list(files or [])
        for entry in self.files:
            if not (isinstance(entry, tuple) and len(entry) == 2 and isinstance(entry[0], str)
                    and isinstance(entry[1], (BytesIO, File))):
                raise ValueError(f"a file must be a pair of a name and its content (BytesIO or File), not {entry!r}")
        self.executable_key = executable_key
        self.output_filenames = list(output_filenames or [])
        self._output_files = {}

    def execute(self, timeout: int = 300) -> None:
        inputs = [(name, content.getvalue() if isinstance(content, BytesIO) else content.getvalue_binary())
                  for name, content in self.files]
        self._output_files = run_job(self.executable_key, inputs, self.output_filenames, timeout)

    def get_output_file(self, filename: str, *, as_file: bool = False) -> Optional[Union[BytesIO, File]]:
        data = self._output_files.get(filename)
        if data is None:
            return None
        return File.from_data(data) if as_file else BytesIO(data)
