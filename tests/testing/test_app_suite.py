"""An app's own test suite, written with the mocks of ostrel.testing and run through the kit's runners:
the decorated tests really run against the mocked API, storage, parameters and controller methods."""
import datetime
import subprocess
import sys
import unittest
from pathlib import Path

from ostrel.api_v1 import API
from ostrel.core import File, Storage
from ostrel.errors import EntityNotFoundError, InternalError
from ostrel.testing import (MockedEntity, MockedEntityType, MockedFileResource, MockedUser, mock_API,
                            mock_ParamsFromFile, mock_params, mock_Storage, mock_View)
from sample_app import BeamController, BeamParametrization, archive, archived_keys, beam_report

BEAM = MockedEntity(entity_id=3, name="Beam 3",
                    last_saved_params=mock_params({"geometry": {"length": 6.0}}, BeamParametrization))
SIBLINGS = [MockedEntity(name="Beam 1", entity_type=MockedEntityType("Beam")),
            MockedEntity(name="Beam 2", entity_type=MockedEntityType("Beam"))]



class TestBeamController(unittest.TestCase):

    @mock_ParamsFromFile(BeamController)
    def test_process_file(self):
        params = BeamController().process_file(File.from_data("4.5\nignored"))
        self.assertEqual(params, {"geometry": {"length": 4.5}})

    @mock_View(BeamController)
    def test_summary_view(self):
        params = mock_params({"geometry": {"length": 4.5, "support": 8}, "loads": [{"magnitude": 2, "case": "G"},
                                                                                    {"magnitude": 3, "case": "Q"}]},
                             BeamParametrization, entities={8: MockedEntity(entity_id=8, name="Wall")})
        self.assertEqual(BeamController().summary(params=params), {"length": 4.5, "support": "Wall", "loads": 5})

    def test_platform_methods_outside_the_mocks(self):
        with self.assertRaises(InternalError):
            BeamController().process_file(File.from_data("1"))
        with self.assertRaises(InternalError):
            BeamController().summary(params={})


class TestParameters(unittest.TestCase):

    def test_parameter_set_from_a_json_file(self):
        drawing = MockedFileResource(File.from_data("DXF"), "beam.dxf")
        raw = File.from_data('{"geometry": {"length": 2.5, "support": 4}, "drawing": 11, "checked_on": "2024-03-01",'
                             ' "loads": []}')
        params = mock_params(raw, BeamParametrization, file_resources={11: drawing})
        self.assertEqual(params.geometry.length, 2.5)
        self.assertEqual((params.geometry.support.id, params.geometry.support.name), (4, "Mocked Entity"))
        self.assertEqual((params.drawing.file.getvalue(), params.drawing.filename), ("DXF", "beam.dxf"))
        self.assertEqual(params.checked_on, datetime.date(2024, 3, 1))


class TestReports(unittest.TestCase):

    @mock_API(get_entity=BEAM, get_entity_siblings=[SIBLINGS, SIBLINGS[:1]],
              get_current_user=MockedUser(first_name="Ada"))
    def test_beam_report(self):
        self.assertEqual(beam_report(3), {"name": "Beam 3", "length": 6.0, "siblings": ["Beam 1", "Beam 2"],
                                          "by": "Ada"})
        self.assertEqual(beam_report(3)["siblings"], ["Beam 1"])
        with self.assertRaises(EntityNotFoundError):
            beam_report(3)

    @mock_API(get_entity=[])
    def test_an_entity_that_is_gone(self):
        with self.assertRaises(EntityNotFoundError):
            beam_report(3)

    @mock_Storage(get=[File.from_data('{"length": 6.0}')], list=[{"b": File.from_data(""), "a": File.from_data("")}])
    def test_archive(self):
        self.assertEqual(archive({"length": 6.0}, "report"), {"length": 6.0})
        self.assertEqual(archived_keys(), ["a", "b"])
        with self.assertRaises(ValueError):
            Storage().get("report", scope="elsewhere")


def test_the_mocks_are_in_place_only_while_the_test_runs():
    @mock_Storage(get=[File.from_data("stored")])
    @mock_API()
    def test_it(expected, *, key):
        assert API().get_entity(5).id == 5
        return Storage().get(key, scope="workspace").getvalue() == expected

    assert test_it("stored", key="k") is True
    for leftover in (lambda: API().get_entity(1), lambda: Storage().get("k", scope="entity")):
        try:
            leftover()
        except InternalError:
            pass
        else:
            raise AssertionError("a mock stayed in place")


def test_a_failing_test_leaves_no_mock_behind():
    @mock_API(get_entity=MockedEntity(name="inside"))
    def failing():
        assert API().get_entity(1).name == "inside"
        raise RuntimeError("the test failed")
    try:
        failing()
    except RuntimeError as error:
        assert str(error) == "the test failed"
    try:
        API().get_entity(1)
    except InternalError:
        pass
    else:
        raise AssertionError("the API mock stayed in place")


def test_the_demonstration_runs():
    example = Path(__file__).resolve().parents[2] / "examples" / "testing_demo.py"
    done = subprocess.run([sys.executable, str(example)], capture_output=True, text=True, timeout=120)
    assert done.returncode == 0, done.stderr
    assert "Ran 2 tests" in done.stdout and "'siblings': ['Beam 1', 'Beam 2']" in done.stdout
