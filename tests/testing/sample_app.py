"""A small app of the kit, as an app's own test suite exercises it: a controller with a
params-from-file method and a view, its parametrization, and code that uses the
entity API and storage."""
import json

from ostrel.api_v1 import API
from ostrel.core import File, OstrelController, ParamsFromFile, Storage
from ostrel.parametrization import (DateField, DynamicArray, EntityField, FileField, NumberField, Parametrization,
                                    Section, TextField)
from ostrel.views import DataView


class BeamParametrization(Parametrization):
    geometry = Section(length=NumberField(), support=EntityField())
    loads = DynamicArray(magnitude=NumberField(), case=TextField())
    drawing = FileField()
    checked_on = DateField()


class BeamController(OstrelController):
    label = "Beam"
    parametrization = BeamParametrization

    @ParamsFromFile(file_types=[".txt"])
    def process_file(self, file: File, **kwargs):
        return {"geometry": {"length": float(file.getvalue().splitlines()[0])}}

    @DataView("Summary")
    def summary(self, params, **kwargs):
        return {"length": params.geometry.length, "support": params.geometry.support.name,
                "loads": sum(load.magnitude for load in params.loads)}


def beam_report(entity_id: int) -> dict:
    """The beam's name and length, the names of its sibling beams and who asks."""
    api = API()
    beam = api.get_entity(entity_id)
    siblings = api.get_entity_siblings(entity_id, entity_type_names=["Beam"])
    return {"name": beam.name, "length": beam.last_saved_params.geometry.length,
            "siblings": [sibling.name for sibling in siblings], "by": api.get_current_user().first_name}


def archive(report: dict, key: str) -> dict:
    """Stores the report under `key` and reads it back."""
    storage = Storage()
    storage.set(key, File.from_data(json.dumps(report)), scope="entity")
    return json.loads(storage.get(key, scope="entity").getvalue())


def archived_keys() -> list:
    return sorted(Storage().list(scope="workspace"))
