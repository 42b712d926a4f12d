"""The project's wheel adds the extension modules to the platform's packages and nothing else."""
import os
import subprocess
import sys
import zipfile
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parent.parent

# Where each extension module lands in the package tree.
EXTENSIONS = {
    "ostrel/external/calvex",
    "ostrel/external/kelda_xsc/kelda_xsc",
    "ostrel/external/strux/object",
    "ostrel/external/strux/strux",
    "ostrel/testing",
}


@pytest.fixture(scope="module")
def wheel(tmp_path_factory):
    out = tmp_path_factory.mktemp("wheel")
    subprocess.run(
        [sys.executable, "-m", "pip", "wheel", "-q", "--no-deps", "--no-build-isolation",
         f"-Cbuild-dir={ROOT / 'build' / 'wheel-check'}", "-w", str(out), str(ROOT)],
        # The build tools run without the sanitizer runtime that a sanitizer run preloads.
        env={k: v for k, v in os.environ.items() if k != "LD_PRELOAD"},
        check=True, capture_output=True, timeout=900)
    (path,) = out.glob("ostrel_engineering-*.whl")
    with zipfile.ZipFile(path) as archive:
        names = archive.namelist()
        metadata = archive.read(next(n for n in names if n.endswith(".dist-info/METADATA"))).decode()
    return names, metadata


def test_wheel_holds_the_extension_modules_and_no_platform_file(wheel):
    names, _ = wheel
    payload = [n for n in names if ".dist-info/" not in n]
    assert {n.split(".cpython-")[0] for n in payload} == EXTENSIONS
    assert all(n.endswith(".so") and ".cpython-312" in n for n in payload)
    # No package __init__, no stand-in module: installing the wheel leaves the
    # platform's files alone, and uninstalling it removes only the modules.
    assert not [n for n in names if n.endswith(".py")]


def test_wheel_depends_on_munch(wheel):
    _, metadata = wheel
    assert "Requires-Dist: munch==4.0.0" in metadata.splitlines()
