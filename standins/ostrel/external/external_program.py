"""Stand-in for the kit's external-program module: jobs of an engineering program.

`ExternalProgram.execute` writes the job through the subclass's hooks and hands
it to the local worker (`ostrel.external._worker.run_program_job`), which runs
the fake program that a test registered for the program identifier, or else
the command that the worker's configuration names for it.
"""

import base64
import gzip
from io import BytesIO, StringIO
from typing import Any, Dict, Optional, TextIO, Union

from ..core import File
from ..errors import ExecutionError
from ._worker import ProgramError, run_program_job, with_stderr


class _JobContent:
    """The job of a program that takes one body and result flags."""

    def __init__(self, *, body: str, return_result_xml: bool, return_xsc_file: bool):
        self.body = body
        self.return_result_xml = return_result_xml
        self.return_xsc_file = return_xsc_file


class _StreamedDict:
    """The template service's reply: items are gzip-compressed files in Base64."""

    def __init__(self, items: Dict[str, Any]):
        self._items = dict(items)

    @classmethod
    def from_dict(cls, reply: Dict[str, Any]) -> "_StreamedDict":
        return cls(reply)

    def __getitem__(self, key: str) -> Any:
        return self._items[key]

    def get_value_as_file(self, key: str, decompress: bool = False) -> Optional[File]:
        value = self._items.get(key)
        if not value:
            return None
        data = base64.b64decode(value)
        return File.from_data(gzip.decompress(data) if decompress else data)


class ExternalProgram:
    """An analysis of an engineering program on the worker."""

    _multipart_job_content = False

    def __init__(self, program: str, version: int):
        self._program = program
        self._version = version
        self._results: Dict[str, bytes] = {}

    def execute(self, timeout: int = 300) -> None:
        if self._multipart_job_content:
            writer = StringIO()
            self._write_job_content(writer)
            job: Any = writer.getvalue()
        else:
            job = self._generate_job_content()
        try:
            self._results = run_program_job(self._program, self._version, job, timeout)
            return
        except ProgramError as failure:
            message, stderr = str(failure), failure.stderr
        # The error that reaches the app, translated by the hook or not, carries the program's own words.
        try:
            self._handle_execution_error(message)
        except ExecutionError as error:
            raise with_stderr(error, stderr)
        raise with_stderr(ExecutionError(message), stderr)

    def _write_file_content_to_file(self, w: TextIO, stream: BytesIO, base64_encoding: bool = True) -> None:
        """Writes the stream's whole content into `w` (in Base64, or else as UTF-8 text), and leaves the
        stream at the position it had."""
        position = stream.tell()
        stream.seek(0)
        try:
            data = stream.read()
        finally:
            stream.seek(position)
        w.write(base64.b64encode(data).decode() if base64_encoding else data.decode())

    def _write_job_content(self, w: TextIO) -> None:
        raise NotImplementedError

    def _generate_job_content(self) -> _JobContent:
        raise NotImplementedError

    def _handle_execution_error(self, message: str) -> None:
        return None

    def _get_result(self, key: str, as_file: bool = False) -> Optional[Union[BytesIO, File]]:
        data = self._results.get(key)
        if data is None:
            return None
        return File.from_data(data) if as_file else BytesIO(data)
