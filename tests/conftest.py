import json
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent))


@pytest.fixture
def configure(tmp_path, monkeypatch):
    """Gives the local worker a configuration of the commands passed (returning its file), and no fake
    programs."""
    from ostrel.external import _worker
    for program in ("strux", "keldaxsc"):
        monkeypatch.delitem(_worker._programs, program, raising=False)

    def configure(**commands):
        config = tmp_path / "worker.json"
        config.write_text(json.dumps(commands))
        monkeypatch.setenv("OSTREL_WORKER_CONFIG", str(config))
        return config
    return configure
