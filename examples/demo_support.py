"""What the demonstrations share: a model document printed as a summary, and the (stand-in) worker
configured for the programs that a demonstration runs on it."""
import json
import os
import sys
import tempfile
from contextlib import contextmanager
from pathlib import Path

HERE = Path(__file__).resolve().parent


def print_summary(document: dict, shown: str) -> None:
    """Prints each key of a model document that holds something, with the number of objects under it,
    then the first object under the key `shown` in full."""
    for key, value in document.items():
        if value:
            print(f"  {key}: {len(value) if isinstance(value, list) else 1}")
    print(f"  the first of {shown}:")
    print("    " + json.dumps(document[shown][0], indent=2).replace("\n", "\n    "))


def stub(script: str) -> list:
    """The command that runs one of the stub programs of this folder."""
    return [sys.executable, str(HERE / script)]


@contextmanager
def worker(**commands: list):
    """The worker, for the time of the block, runs each command under its key (an executable key or a
    program identifier), and only these."""
    before = os.environ.get("OSTREL_WORKER_CONFIG")
    with tempfile.TemporaryDirectory() as tmp:
        config = Path(tmp, "worker.json")
        config.write_text(json.dumps(commands))
        os.environ["OSTREL_WORKER_CONFIG"] = str(config)
        try:
            yield
        finally:
            if before is None:
                del os.environ["OSTREL_WORKER_CONFIG"]
            else:
                os.environ["OSTREL_WORKER_CONFIG"] = before
