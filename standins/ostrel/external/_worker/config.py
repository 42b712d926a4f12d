"""The worker's configuration: the command that it runs for an executable key or a program identifier."""

import json
import os
import stat
from typing import List

from ...errors import ExecutionError


def _read(config: str):
    """The configuration file's JSON. The file is opened without blocking and must be a regular file: a
    pipe or a device would hang the job or read without end."""
    try:
        fd = os.open(config, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
    except OSError as error:
        raise ExecutionError(f"the worker's configuration {config} cannot be read: {error}") from error
    with open(fd, "rb") as file:
        if not stat.S_ISREG(os.fstat(fd).st_mode):
            raise ExecutionError(f"the worker's configuration {config} is not a regular file")
        try:
            text = file.read()
        except OSError as error:
            raise ExecutionError(f"the worker's configuration {config} cannot be read: {error}") from error
    try:
        return json.loads(text)
    except RecursionError as error:
        raise ExecutionError(f"the worker's configuration {config} nests too deeply to be read") from error
    except ValueError as error:
        raise ExecutionError(f"the worker's configuration {config} is not JSON: {error}") from error


def configured_command(name: str, kind: str = "key") -> List[str]:
    """The command that the configuration gives for an executable key (kind "key") or a program
    identifier (kind "program")."""
    config = os.environ.get("OSTREL_WORKER_CONFIG")
    if not config:
        raise ExecutionError("the worker has no configuration (OSTREL_WORKER_CONFIG is not set)")
    commands = _read(config)
    if not isinstance(commands, dict):
        raise ExecutionError(f"the worker's configuration {config} must be a JSON object that maps names to "
                             f"commands, not {type(commands).__name__}")
    if name not in commands:
        raise ExecutionError(f"the worker's configuration names no executable for the {kind} {name!r}")
    command = commands[name]
    if not (isinstance(command, list) and command and all(isinstance(argument, str) for argument in command)):
        raise ExecutionError(f"the command for the {kind} {name!r} must be a non-empty list of strings")
    return command
