"""Demonstration: an app's unit test run against the mocked entity API and storage of ostrel.testing.

The app function below reads a beam entity and its siblings through the entity API, writes a report
to storage and reads it back. Outside the platform both services are out of reach; the test
decorated with `mock_API` and `mock_Storage` runs it with the values it supplies instead.
"""
import json
import sys
import unittest

from ostrel.api_v1 import API
from ostrel.core import File, Storage
from ostrel.errors import EntityNotFoundError, InternalError
from ostrel.testing import MockedEntity, MockedEntityType, MockedUser, mock_API, mock_Storage


def beam_report(entity_id: int) -> dict:
    """App code: a report of the beam and its sibling beams, kept in storage."""
    api = API()
    beam = api.get_entity(entity_id)
    siblings = api.get_entity_siblings(entity_id, entity_type_names=["Beam"])
    report = {"beam": beam.name, "length": beam.last_saved_params["length"],
              "siblings": [sibling.name for sibling in siblings], "by": api.get_current_user().first_name}
    storage = Storage()
    storage.set("report", File.from_data(json.dumps(report)), scope="entity")
    return json.loads(storage.get("report", scope="entity").getvalue())


def beam(name: str, **values) -> MockedEntity:
    return MockedEntity(name=name, entity_type=MockedEntityType("Beam"), **values)


class TestBeamReport(unittest.TestCase):

    @mock_API(get_entity=beam("Beam 3", entity_id=3, last_saved_params={"length": 6.0}),
              get_entity_siblings=[beam("Beam 1"), beam("Beam 2")],
              get_current_user=MockedUser(first_name="Ada"))
    @mock_Storage(get=[File.from_data('{"beam": "Beam 3", "length": 6.0, "siblings": ["Beam 1", "Beam 2"], '
                                      '"by": "Ada"}')])
    def test_report(self):
        report = beam_report(3)
        print("\n    report read back from the mocked storage:", report)
        self.assertEqual(report["siblings"], ["Beam 1", "Beam 2"])

    @mock_API(get_entity=[])
    def test_a_beam_that_is_gone(self):
        with self.assertRaises(EntityNotFoundError):
            beam_report(3)


def main() -> None:
    print("== ostrel.testing: an app's unit test with the entity API and storage mocked")
    try:
        beam_report(3)
    except InternalError as error:
        print("   without the mocks the app cannot run here:", error)
    runner = unittest.TextTestRunner(stream=sys.stdout, verbosity=2)
    result = runner.run(unittest.defaultTestLoader.loadTestsFromTestCase(TestBeamReport))
    raise SystemExit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
