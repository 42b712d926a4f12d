"""Demonstration: what the kit's extension modules do."""
import json
import os
import sys
import tempfile
from io import BytesIO
from pathlib import Path

from ostrel.core import File
from ostrel.external.calvex import CalvexAnalysis

HERE = Path(__file__).resolve().parent


def calvex_demo() -> None:
    print("== Calvex: a blocking script run on the worker")
    script = b"span = 7.5\nload = 12.0\nmoment = load * span ** 2 / 8\n"
    analysis = CalvexAnalysis(files=[("input.cvx", BytesIO(script)), ("notes.txt", File.from_data("demo"))],
                              output_filenames=["result.csv"])
    print("analysis for", analysis.executable_key, "bringing back", analysis.output_filenames)
    with tempfile.TemporaryDirectory() as tmp:
        # The (stand-in) worker runs only what its configuration names.
        config = Path(tmp, "worker.json")
        config.write_text(json.dumps({"calvex": [sys.executable, str(HERE / "calvex_stub.py")]}))
        os.environ["OSTREL_WORKER_CONFIG"] = str(config)
        analysis.execute(timeout=60)
    print(analysis.get_output_file("result.csv").getvalue().decode(), end="")


if __name__ == "__main__":
    calvex_demo()
