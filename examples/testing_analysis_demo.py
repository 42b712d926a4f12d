"""Demonstration: an app's unit test of a structural workflow, with the structural analysis mocked.

The app runs the Strux analysis on the worker and reads the largest deflection from its XML output. Its unit
test supplies that output with ``mock_StruxAnalysis``: while the decorated test runs, the analysis sends nothing
to a worker and its result methods hand out the test's files, one per call.

Run it with ``.venv/bin/python examples/testing_analysis_demo.py``.
"""
import sys
import unittest
from io import BytesIO
from xml.etree import ElementTree

from ostrel.core import File
from ostrel.external.strux.strux import StruxAnalysis
from ostrel.testing import mock_StruxAnalysis


# ---- the app ------------------------------------------------------------------------------------------------------

def largest_deflection(input_file: BytesIO, definition_file: BytesIO, project_file: File) -> float:
    """Runs the structural analysis and returns the largest vertical deflection (mm) of its result table."""
    analysis = StruxAnalysis(input_file, definition_file, project_file)
    analysis.execute(timeout=600)
    output = analysis.get_xml_output_file()
    deflections = [float(cell.text) for cell in ElementTree.parse(output).getroot().iter("uz")]
    return max(deflections, key=abs)


# ---- its unit test ------------------------------------------------------------------------------------------------

def strux_output(*deflections: float) -> BytesIO:
    rows = "".join(f"<row><node>N{i}</node><uz>{uz}</uz></row>" for i, uz in enumerate(deflections, 1))
    return BytesIO(f"<project><table name='Deformations of nodes'>{rows}</table></project>".encode())


def model_files():
    return BytesIO(b"<input/>"), BytesIO(b"<definition/>"), File.from_data("project")


class TestLargestDeflection(unittest.TestCase):

    # One output per run of the workflow; the factory runs once, while this class body runs.
    @mock_StruxAnalysis(get_xml_output_file=[strux_output(-1.5, -12.25, 3.0), strux_output(0.5, 0.75)])
    def test_largest_deflection_of_two_runs(self):
        self.assertEqual(largest_deflection(*model_files()), -12.25)
        self.assertEqual(largest_deflection(*model_files()), 0.75)
        with self.assertRaises(ValueError) as caught:  # the test supplied two outputs only
            largest_deflection(*model_files())
        print(f"\n    a third run: {caught.exception}")

    @mock_StruxAnalysis(get_xml_output_file=File.from_data("<project/>"))
    def test_a_file_where_a_stream_is_read(self):
        with self.assertRaises(TypeError) as caught:  # the app asks for a stream (as_file=False)
            largest_deflection(*model_files())
        print(f"\n    a File for a stream: {caught.exception}")


if __name__ == "__main__":
    unittest.main(testRunner=unittest.TextTestRunner(stream=sys.stdout, verbosity=2))
