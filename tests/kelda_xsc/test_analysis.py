"""The cross-section analysis: its job content, result keys and translated worker errors."""
import base64
from io import BytesIO

import pytest

from ostrel.core import File
from ostrel.errors import ExecutionError
from ostrel.external._worker import ProgramError, register_program
from ostrel.external.external_program import _JobContent
from ostrel.external.kelda_xsc.kelda_xsc import KeldaXscAnalysis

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
