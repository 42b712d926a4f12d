"""Stand-in for the kit's parametrization: fields declared on a class, the entity
type the platform is given for them, and the deserialisation of raw parameters.

A parametrization lists its fields as class attributes, grouped in sections::

    class BeamParametrization(Parametrization):
        geometry = Section(length=NumberField(), support=EntityField())
        drawing = FileField()

Its generated entity type names each field by its dotted path
("geometry.length"); raw parameters are nested dictionaries that follow the
same paths.
"""
import datetime

from munch import Munch

# Parameter names that the platform refuses in a parameter set.
_PARAMS_BLACKLIST = ("id", "entity_type", "workspace")


class Field:
    type = None

    def __init__(self, label: str = None):
        self.label = label

    def _describe(self, name: str) -> dict:
        return {"name": name, "type": self.type}


class NumberField(Field):
    type = "number"


class TextField(Field):
    type = "text"


class DateField(Field):
    type = "date"


class EntityField(Field):
    type = "entity"


class FileField(Field):
    type = "file"


class DynamicArray(Field):
    type = "DynamicArray"

    def __init__(self, label: str = None, **items: Field):
        super().__init__(label)
        self.items = items

    def _describe(self, name: str) -> dict:
        return {**super()._describe(name), "arrayItems": [f._describe(n) for n, f in self.items.items()]}


class Table(Field):
    type = "table"

    def __init__(self, label: str = None, **columns: Field):
        super().__init__(label)
        self.columns = columns

    def _describe(self, name: str) -> dict:
        return {**super()._describe(name), "column_fields": [f._describe(n) for n, f in self.columns.items()]}


class Section:
    def __init__(self, **fields):
        self.fields = fields

    def _describe(self, name: str) -> dict:
        return {"name": name, "content": [_describe(f"{name}.{n}", f) for n, f in self.fields.items()]}


def _describe(name, member):
    return member._describe(name)


class Parametrization:
    """Base class of an app's parametrizations."""

    def _generate_entity_type(self) -> list:
        members = {}
        for cls in reversed(type(self).__mro__):
            members.update({n: m for n, m in vars(cls).items() if isinstance(m, (Field, Section))})
        return [_describe(n, m) for n, m in members.items()]


def _deserialize_value(value, type_, sub_types, get_entity, file_resource):
    if value is None:
        return None
    if type_ == "date":
        return datetime.date.fromisoformat(value)
    if type_ == "entity":
        return get_entity(value)
    if type_ == "file":
        return file_resource(1, value)
    if type_ in ("DynamicArray", "table"):
        return [Munch({k: _deserialize_value(v, sub_types.get(k, {}).get("type"), {}, get_entity, file_resource)
                       for k, v in row.items()}) for row in value]
    return value


def _deserialize_params(params: dict, param_types: dict, get_entity, file_resource, prefix: str = "") -> Munch:
    """The parameter set of raw `params`: entity ids looked up with `get_entity`, file source ids made into
    `file_resource(workspace_id, source_id)`, dates parsed, sections and rows made into `Munch` objects."""
    result = Munch()
    for key, value in params.items():
        path = f"{prefix}{key}"
        if path in param_types:
            field = param_types[path]
            result[key] = _deserialize_value(value, field["type"], field.get("sub_types", {}), get_entity,
                                             file_resource)
        elif isinstance(value, dict):
            result[key] = _deserialize_params(value, param_types, get_entity, file_resource, f"{path}.")
        else:
            result[key] = value
    return result


def _deserialize_summary(summary: dict) -> Munch:
    """The summary of an entity: each item a dictionary with at least its "value"."""
    if not isinstance(summary, dict):
        raise TypeError(f"a summary is a dictionary, not {type(summary).__name__}")
    return Munch({key: Munch(item) for key, item in summary.items()})
