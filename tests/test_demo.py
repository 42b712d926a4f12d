"""The demonstration that the README's first command runs."""
import re
import subprocess
import sys
from pathlib import Path

DEMO = Path(__file__).resolve().parent.parent / "examples" / "demo.py"


def test_demonstration_runs_every_example_in_order():
    done = subprocess.run([sys.executable, str(DEMO)], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr
    assert done.stderr == ""
    sections = re.split(r"^== (\d)\. .*$", done.stdout, flags=re.M)[1:]
    assert sections[::2] == list("1234567")
    output = dict(zip(sections[::2], sections[1::2]))
    # the model's input files, analysed on the worker, give result tables
    assert "naming the definition file 'strux_input.def'" in output["1"]
    assert "'Rz [kN]': ['60.50', '60.50']" in output["2"]
    # the check of two sections, run on the worker by the stub, read by both readers
    assert re.search(r"^section 2:\n  extreme 1: .*\n.*\n  extreme 2: ", output["4"], re.M)
    assert "extremes of section 2: ['Support ULS', 'Support ULS, crane']" in output["4"]
    # each unit-test example reports within its own section
    for section in "67":
        assert re.search(r"^Ran 2 tests in .*\n\nOK$", output[section], re.M)
