"""The modules' functions as the tools that an app runs see them: coverage measures and reports only
the app's own files, and source lookup (linecache, inspect, tracebacks, pytest) finds no source for
them, whatever the app's working directory holds, while a traceback entry still names the module, the
C++ file and the line of the declaration."""
import os
import re
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

from module_functions import functions

HERE = Path(__file__).resolve().parent

APP = """
import io
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.strux import object as so
from ostrel.external.strux.strux import Model

model = Model()
a, b = model.create_node("A", 0.0, 0.0, 0.0), model.create_node("B", 6.0, 0.0, 0.0)
section = model.create_rectangular_cross_section("R", so.Material(1, "C30/37"), 0.3, 0.5)
model.create_beam(a, b, section)
assert all(stream.read() for stream in model.generate_xml_input())

SECTION = ("<SectionConcreteCheckResult><SectionId>{}</SectionId><ExtremeResults><Extreme><Results/></Extreme>"
           "</ExtremeResults></SectionConcreteCheckResult>")
document = f"<CheckResults>{''.join(SECTION.format(i) for i in (1, 2))}</CheckResults>".encode()
ids = []
for section in kx.XscOutputFileParser(io.BytesIO(document)).section_results():
    ids.append(section.id_)
    assert len(list(section._iter_extreme_results())) == 1 and section.capacity() == [None]
assert ids == [1, 2]
whole = kx.OutputFileParser(io.BytesIO(document))
assert whole.section_ids == [1, 2] and whole.raw_results() and whole.capacity_results(2) == [None]
print("app done")
"""


def run(*command, cwd, env=None):
    done = subprocess.run([sys.executable, *command], cwd=cwd, capture_output=True, text=True, timeout=300,
                          env=env)
    return done.returncode, done.stdout + done.stderr


@pytest.mark.parametrize("options", [[], ["--source=."]])
@pytest.mark.parametrize("core", ["default", "sysmon"])
def test_coverage_measures_and_reports_only_the_app(tmp_path, core, options):
    (tmp_path / "app.py").write_text(APP)
    env = {k: v for k, v in os.environ.items() if k != "COVERAGE_CORE"}
    if core != "default":
        env["COVERAGE_CORE"] = core
    status, out = run("-m", "coverage", "run", *options, "app.py", cwd=tmp_path, env=env)
    assert status == 0 and "app done" in out, out
    for report in (["report"], ["xml", "-o", "coverage.xml"], ["json", "-o", "coverage.json"]):
        status, out = run("-m", "coverage", *report, cwd=tmp_path, env=env)
        assert status == 0, out
    files = re.findall(r'filename="([^"]+)"', (tmp_path / "coverage.xml").read_text())
    assert files == ["app.py"]
    assert ".cpp" not in (tmp_path / "coverage.json").read_text()


def own_functions():
    return [f for _, f in functions() if f.__code__.co_filename.endswith(".cpp>")]


def test_code_names_name_the_module_and_the_cpp_file():
    names = {f.__code__.co_filename for f in own_functions()}
    modules = {m for m in re.findall(r"^<([\w.]+): \w+\.cpp>$", "\n".join(names), re.M)}
    assert len(modules) == 5 and len(names) == len(re.findall(r"^<[\w.]+: \w+\.cpp>$", "\n".join(names), re.M))
    from ostrel.external.strux.strux import Model
    assert Model.create_beam.__code__.co_filename == "<ostrel.external.strux.strux: model_members.cpp>"


PLANTED = "PLANTED LINE OF AN UNRELATED FILE"

LOOKUP = f"""
import inspect, linecache, os, sys, traceback
sys.path.insert(0, {str(HERE)!r})
from module_functions import functions
from ostrel.external.strux.strux import Model
own = [f for _, f in functions() if f.__code__.co_filename.endswith(".cpp>") and not hasattr(f, "__wrapped__")]
for f in own:
    try:
        inspect.getsource(f)
    except OSError:
        pass
    else:
        raise AssertionError(f.__qualname__)
    file = inspect.getsourcefile(f)
    assert file is None or not os.path.isfile(file), file
    assert linecache.getlines(f.__code__.co_filename) == []
try:
    Model().create_beam(1, 2, 3)
except ValueError:
    traceback.print_exc(file=sys.stdout)
print(len(own))
"""

APP_TEST = """
from ostrel.external.strux.strux import Model

def test_fails_inside_a_module_function():
    Model().create_beam(1, 2, 3)
"""


def test_source_lookup_reads_no_file_of_the_working_directory(tmp_path):
    # Files at the relative paths and at the bare names that the declarations' C++ files have.
    for f in own_functions():
        module, file = re.fullmatch(r"<([\w.]+): (\w+\.cpp)>", f.__code__.co_filename).groups()
        folder = module.removeprefix("ostrel.").replace(".", "/")
        for path in (tmp_path / folder / file, tmp_path / file):
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(f"{PLANTED}\n" * 2000)
    status, out = run("-c", LOOKUP, cwd=tmp_path)
    assert status == 0, out
    assert PLANTED not in out and 'model_members.cpp>", line' in out and int(out.split()[-1]) > 500

    (tmp_path / "test_app.py").write_text(APP_TEST)
    status, out = run("-m", "pytest", "-q", "-p", "no:cacheprovider", "--tb=long", "test_app.py", cwd=tmp_path)
    assert status == 1 and "1 failed" in out and PLANTED not in out, out
    assert "Begin node not defined in current model" in out
