"""The cross-section analysis: its job content, result keys and translated worker errors, and the check run
through the command that the local worker's configuration names."""
import base64
import json
import sys
from io import BytesIO
from pathlib import Path

import pytest

from ostrel.core import File
from ostrel.errors import ExecutionError
from ostrel.external._worker import ProgramError, register_program
from ostrel.external.external_program import _JobContent
from ostrel.external.kelda_xsc.kelda_xsc import KeldaXscAnalysis, Model, OutputFileParser, RectSection, \
    XscOutputFileParser
from ostrel.external.kelda_xsc.objects import LoadingULS
from model_fixtures import C30

INPUT = b"<input/>"


@pytest.fixture
def worker():
    """A fake program on the worker: records each job and returns both result files."""
    jobs = []

    def run(version, job):
        jobs.append((version, job))
        return {"body": "<result/>".encode("utf-16"), "kelda_xsc_body": b"project"}

    register_program("keldaxsc", run)
    return jobs


@pytest.mark.parametrize("switches, version, result_xml, xsc_file", [
    ({}, 1, True, False),
    ({"return_xsc_file": False}, 2, True, False),
    ({"return_xsc_file": True}, 2, True, True),
    ({"return_xsc_file": 0}, 2, True, False),
    ({"return_result_xml": False}, 1, False, False),
    ({"return_result_xml": True}, 1, True, False),
])
def test_switches_set_the_version_and_the_job(worker, switches, version, result_xml, xsc_file):
    analysis = KeldaXscAnalysis(BytesIO(INPUT), **switches)
    analysis.execute(timeout=10)
    ((sent_version, job),) = worker
    assert type(job) is _JobContent and sent_version == version
    assert (job.body, job.return_result_xml, job.return_xsc_file) == (base64.b64encode(INPUT).decode(),
                                                                       result_xml, xsc_file)
    if result_xml:
        assert analysis.get_output_file().getvalue().decode("utf-16") == "<result/>"
    else:
        with pytest.raises(ValueError, match=r"^The result file is not available when 'return_result_xml' = False$"):
            analysis.get_output_file()
    if xsc_file:
        assert analysis.get_kelda_xsc_file(as_file=True).getvalue_binary() == b"project"
    else:
        with pytest.raises(ValueError, match=r"^The xsc file is not available when 'return_xsc_file' = False$"):
            analysis.get_kelda_xsc_file()


def test_getters_pass_the_key_and_as_file_on(monkeypatch):
    asked = []
    monkeypatch.setattr(KeldaXscAnalysis, "_get_result", lambda self, key, **kw: asked.append((key, kw)) or key,
                        raising=False)
    analysis = KeldaXscAnalysis(BytesIO(), return_xsc_file=True)
    assert analysis.get_output_file() == "body"
    assert analysis.get_kelda_xsc_file(as_file="yes") == "kelda_xsc_body"
    assert asked == [("body", {"as_file": False}), ("kelda_xsc_body", {"as_file": "yes"})]


@pytest.mark.parametrize("input_file, body", [
    (BytesIO(INPUT), INPUT),
    (File.from_data(INPUT), INPUT),
    (BytesIO(), b""),
])
def test_job_body_is_the_whole_input(input_file, body):
    if isinstance(input_file, BytesIO):
        input_file.seek(0, 2)
    analysis = KeldaXscAnalysis(input_file)
    assert analysis.input_file is input_file
    assert analysis._generate_job_content().body == base64.b64encode(body).decode()
    if isinstance(input_file, BytesIO):
        assert input_file.tell() == len(body)


def test_an_input_without_content_fails_when_the_job_is_made():
    analysis = KeldaXscAnalysis("not a file")
    with pytest.raises(AttributeError, match="getvalue_binary"):
        analysis._generate_job_content()


@pytest.mark.parametrize("message, text", [
    ("Ostrel Kelda link not found", "Ostrel Kelda Link not found, please check worker installation on server"),
    ("Missing input", "Input is missing, please check input file"),
    ("Failed creating model", "Kelda model cannot be generated, please check correctness of input file"),
    ("Failed calculation", "Kelda analysis cannot be completed, please check input, license and server"),
    ("missing input", None),
    ("Missing input.", None),
    ("Ostrel Kelda Link not found", None),
])
def test_worker_messages(message, text):
    def fail(version, job):
        raise ProgramError(message)

    register_program("keldaxsc", fail)
    analysis = KeldaXscAnalysis(BytesIO(INPUT))
    with pytest.raises(ExecutionError) as caught:
        analysis.execute(timeout=10)
    assert str(caught.value) == (text or message)
    if text:
        assert caught.value.__cause__ is None
        with pytest.raises(ExecutionError, match=f"^{text}$"):
            analysis._handle_execution_error(message)
    else:
        assert analysis._handle_execution_error(message) is None


def test_unhashable_message_fails_as_a_lookup_fails():
    with pytest.raises(TypeError):
        KeldaXscAnalysis(BytesIO())._handle_execution_error([])


# ---- the check run by a configured command -------------------------------------------------------

STUB = Path(__file__).resolve().parents[2] / "examples" / "kelda_xsc_stub.py"


def two_sections():
    """The input file of a beam checked at two sections, with one extreme and with two."""
    model = Model()
    concrete = model.create_concrete_material(C30)
    for name, extremes in [("A", ["A ULS"]), ("B", ["B ULS", "B ULS, crane"])]:
        section = model.create_beam(RectSection(0.3, 0.5), concrete, name=name)
        for description in extremes:
            section.create_extreme(description=description, fundamental=LoadingULS())
    return model.generate_xml_input()


def test_the_job_is_laid_out_for_the_command(configure):
    copy_back = ("import os, shutil; os.mkdir('results'); shutil.copy('input.xml', 'results/body'); "
                 "shutil.copy('job.json', 'results/kelda_xsc_body')")
    configure(keldaxsc=[sys.executable, "-c", copy_back])
    analysis = KeldaXscAnalysis(File.from_data(INPUT), return_xsc_file=True)
    analysis.execute(timeout=60)
    assert analysis.get_output_file().getvalue() == INPUT
    assert json.loads(analysis.get_kelda_xsc_file().getvalue()) == {
        "version": 2, "return_result_xml": True, "return_xsc_file": True}


@pytest.mark.parametrize("switches, results", [
    ({}, ["body"]),
    ({"return_xsc_file": True}, ["body", "kelda_xsc_body"]),
    ({"return_result_xml": False, "return_xsc_file": True}, ["kelda_xsc_body"]),
])
def test_the_stubs_result_is_read_by_both_readers(configure, switches, results):
    configure(keldaxsc=[sys.executable, str(STUB)])
    input_file = two_sections()
    analysis = KeldaXscAnalysis(input_file, **switches)
    analysis.execute(timeout=60)
    assert sorted(analysis._results) == results
    if "kelda_xsc_body" in results:
        assert analysis.get_kelda_xsc_file().getvalue() == input_file.getvalue()
    if "body" not in results:
        return
    result_file = analysis.get_output_file()
    assert result_file.getvalue().startswith('<?xml version="1.0" encoding="utf-16"?>'.encode("utf-16"))
    read = [(section.id_, [(extreme["capacity"]["CheckValue"], extreme["shear"]["Vrd"],
                            extreme["crack_width"]["long"]["W"]) for extreme in section.extremes()])
            for section in XscOutputFileParser(result_file).section_results()]
    assert read == [(1, [(0.62, 95.0, 0.18)]), (2, [(0.62, 95.0, 0.18)] * 2)]
    document = OutputFileParser(result_file)
    assert document.section_ids == [1, 2]
    assert [entry["Result"] for entry in document.capacity_results(2)] == ["OK", "OK"]
    assert document.raw_results()["ConcreteCheckResults"][1]["SectionConcreteCheckResult"][1]["ExtremeResults"][1][
        "ExtremeResult"][0] == {"Description": "B ULS, crane"}


@pytest.mark.parametrize("commands, message", [
    (None, "the worker has no configuration (OSTREL_WORKER_CONFIG is not set)"),
    ({}, "the worker's configuration names no executable for the program 'keldaxsc'"),
    ({"keldaxsc": [sys.executable, "-c", "raise SystemExit(3)"]}, "Keldaxsc execution error: exit status 3"),
])
def test_the_worker_fails_the_check(configure, monkeypatch, commands, message):
    if commands is None:
        monkeypatch.delenv("OSTREL_WORKER_CONFIG", raising=False)
    else:
        configure(**commands)
    with pytest.raises(ExecutionError) as caught:
        KeldaXscAnalysis(BytesIO(INPUT)).execute(timeout=60)
    assert str(caught.value) == message
