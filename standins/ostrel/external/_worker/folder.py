"""The job folder: the job's files laid out as sent, the results read from it, and its removal."""

import itertools
import os
import stat
import tempfile
import warnings
from contextlib import contextmanager
from pathlib import Path, PurePosixPath
from typing import Dict, Iterable, Iterator, List, Optional, Tuple

from ...errors import ExecutionError

_FOLDER = os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC
_FILE = os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC
_NEW_FILE = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC


def relative(name: str) -> PurePosixPath:
    """A file name of the job as a path inside the job folder."""
    path = PurePosixPath(name)
    if path.is_absolute() or ".." in path.parts or not path.parts or "\0" in name:
        raise ExecutionError(f"the job's file {name!r} is refused: it names no file inside the job folder")
    return path


def _paths_apart(names: Iterable[str], reserved: Dict[str, str]) -> List[PurePosixPath]:
    """The files' paths in the job folder. Refuses a job whose files would not all be there as sent: two
    names of one file, a file where another needs a folder, or a file in a place that the worker keeps
    (`reserved`: the name of a file or folder of the job folder, with what it holds)."""
    files: Dict[PurePosixPath, str] = {}
    folders: Dict[PurePosixPath, str] = {}
    for name in names:
        path = relative(name)
        if path.parts[0] in reserved:
            raise ExecutionError(f"the job's file {name!r} is refused: {path.parts[0]!r} holds "
                                 f"{reserved[path.parts[0]]}")
        other = files.get(path) or folders.get(path) or next((files[p] for p in path.parents if p in files), None)
        if other == name:
            raise ExecutionError(f"the job's file {name!r} is refused: the job has another file of that name")
        if other is not None:
            raise ExecutionError(f"the job's file {name!r} is refused: it collides with the job's file {other!r}")
        files[path] = name
        for folder in path.parents:
            folders.setdefault(folder, name)
    return list(files)


# What tells a file as it was sent from one that the program wrote: the file, its size and its time of
# modification.
Stamp = Tuple[int, int, int, int]


def _stamp(status: os.stat_result) -> Stamp:
    return status.st_dev, status.st_ino, status.st_size, status.st_mtime_ns


class JobFolder:
    """A job folder that holds the job's files as sent."""

    def __init__(self, path: Path):
        self.path = path
        self._sent: Dict[PurePosixPath, Stamp] = {}

    def write(self, relative_path: PurePosixPath, name: str, data: bytes) -> None:
        """Writes the job's file `name` at its path in the folder, and notes how it was sent."""
        path = self.path.joinpath(*relative_path.parts)
        try:
            path.parent.mkdir(parents=True, exist_ok=True)
            fd = os.open(path, _NEW_FILE, 0o644)
            with open(fd, "wb") as file:
                file.write(data)
                file.flush()
                self._sent[relative_path] = _stamp(os.fstat(fd))
        except OSError as error:
            raise ExecutionError(f"the job's file {name!r} cannot be written: {error.strerror}") from error

    def result(self, name: str) -> Optional[bytes]:
        """The content of the regular file that the job wrote at `name` in its folder, or None: a link, on
        the way or at the end, anything but a regular file, and a file of the job still as it was sent count
        as a file that was not written."""
        path = relative(name)
        *between, last = path.parts
        try:
            fd = os.open(self.path, _FOLDER)
            try:
                for part in between:
                    inner = os.open(part, _FOLDER, dir_fd=fd)
                    os.close(fd)
                    fd = inner
                fd_file = os.open(last, _FILE, dir_fd=fd)
            finally:
                os.close(fd)
        except OSError:
            return None
        try:
            status = os.fstat(fd_file)
            if not stat.S_ISREG(status.st_mode) or self._sent.get(path) == _stamp(status):
                return None
            with open(fd_file, "rb", closefd=False) as file:
                return file.read()
        finally:
            os.close(fd_file)

    def results(self, names: Dict[str, str]) -> Dict[str, bytes]:
        """The results that the job wrote, by key, from the files that `names` gives for the keys."""
        found = ((key, self.result(name)) for key, name in names.items())
        return {key: data for key, data in found if data is not None}


@contextmanager
def job_folder(files: List[Tuple[str, bytes]], reserved: Dict[str, str]) -> Iterator[JobFolder]:
    """A new job folder that holds the job's files; removed after use, whatever it then holds."""
    paths = _paths_apart((name for name, _ in files), reserved)
    folder = JobFolder(Path(tempfile.mkdtemp(prefix="ostrel-worker-")))
    try:
        for path, (name, data) in zip(paths, files):
            folder.write(path, name, data)
        yield folder
    finally:
        try:
            remove(folder.path)
        except OSError as error:  # the job's outcome stands
            warnings.warn(f"the job folder {folder.path} was left on disk: {error}", RuntimeWarning)


def remove(folder: Path) -> None:
    """Removes a folder and everything in it, however deep, without recursion and without long paths: each
    folder inside it is moved up into one holding folder, emptied there (its own folders moved up in turn)
    and removed. No link is followed."""
    top = os.open(folder, _FOLDER)
    try:
        holding = _new_folder(top)
        hold = os.open(holding, _FOLDER, dir_fd=top)
        try:
            count = itertools.count()
            pending: List[str] = []

            def empty(fd: int, keep: str = "") -> None:
                for entry in list(os.scandir(fd)):
                    if entry.name == keep:
                        continue
                    if entry.is_dir(follow_symlinks=False):
                        moved = str(next(count))
                        os.rename(entry.name, moved, src_dir_fd=fd, dst_dir_fd=hold)
                        pending.append(moved)
                    else:
                        os.unlink(entry.name, dir_fd=fd)

            empty(top, keep=holding)
            while pending:
                name = pending.pop()
                fd = os.open(name, _FOLDER, dir_fd=hold)
                try:
                    empty(fd)
                finally:
                    os.close(fd)
                os.rmdir(name, dir_fd=hold)
        finally:
            os.close(hold)
        os.rmdir(holding, dir_fd=top)
    finally:
        os.close(top)
    os.rmdir(folder)


def _new_folder(fd: int) -> str:
    """The name of a new, empty folder made in the folder open at `fd`."""
    for number in itertools.count():
        name = f".removed-{number}"
        try:
            os.mkdir(name, 0o700, dir_fd=fd)
        except FileExistsError:
            continue
        return name
