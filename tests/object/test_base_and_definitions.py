"""The common base of the structural objects, layers, materials and selections."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "


class Bare(so.StruxObject):
    """A subclass whose properties a test sets."""
    properties = {}

    def _serialize_properties(self):
        return self.properties


def test_base_declaration():
    assert so.StruxObject.__bases__ == (so.ABC,)
    assert so.StruxObject.__abstractmethods__ == frozenset({"_serialize_properties"})
    assert list(vars(so.StruxObject)) == [
        "__module__", "__init__", "object_id", "name", "_serialize_properties", "_serialize",
        "__dict__", "__weakref__", "__doc__", "__abstractmethods__", "_abc_impl"]
    assert so.StruxObject.__init__.__doc__ is None
    assert so.StruxObject.object_id.__doc__ == " ID of the object in STRUX. "
    assert so.StruxObject.name.__doc__ == " Name of the object in STRUX. "
    assert so.StruxObject.object_id.fget.__annotations__ == {"return": "int"}
    assert so.StruxObject._serialize.__annotations__ == {"return": "dict"}
    assert so.StruxObject._serialize_properties.__isabstractmethod__
    with pytest.raises(TypeError, match="abstract method '_serialize_properties'"):
        so.StruxObject(1, "a")


def test_base_keeps_number_and_name_unchecked():
    obj = Bare("7", None)
    assert (obj.object_id, obj.name, obj._object_id, obj._name) == ("7", None, "7", None)
    with pytest.raises(AttributeError):
        obj.object_id = 1
    assert obj._serialize() == {"Bare": {"object_id": "7", "name": None}}


@pytest.mark.parametrize("properties, expected", [
    ({}, {"object_id": 1, "name": "n"}),
    ({"b": 2, "a": 1}, {"object_id": 1, "name": "n", "b": 2, "a": 1}),
    ({"x": 1, "name": "other", "object_id": 9}, {"object_id": 9, "name": "other", "x": 1}),
])
def test_envelope(properties, expected):
    obj = Bare(1, "n")
    obj.properties = properties
    result = obj._serialize()
    assert result == {"Bare": expected}
    assert list(result["Bare"]) == list(expected)
    assert result["Bare"] is not obj._serialize()["Bare"]


@pytest.mark.parametrize("properties, message", [
    (None, "argument after ** must be a mapping, not NoneType"),
    ([1], "'list' object is not a mapping"),
    (3, "'int' object is not a mapping"),
])
def test_envelope_refuses_what_is_no_mapping(properties, message):
    obj = Bare(1, "n")
    obj.properties = properties
    with pytest.raises(TypeError) as error:
        obj._serialize()
    assert str(error.value) == message


def test_envelope_takes_any_mapping_and_passes_its_errors():
    class Keys:
        def keys(self):
            return ["k"]

        def __getitem__(self, key):
            raise KeyError(key)

    obj = Bare(1, "n")
    obj.properties = Keys()
    with pytest.raises(KeyError):
        obj._serialize()


def test_base_serialize_properties_raises_not_implemented():
    with pytest.raises(NotImplementedError) as error:
        so.StruxObject._serialize_properties(Bare(1, "n"))
    assert error.value.args == ()


def test_layer():
    init = so.Layer.__init__
    assert str(inspect.signature(init)) == (
        "(self, object_id: 'int', name: 'str', comment: 'str' = None, structural_model_only: 'bool' = None, "
        "current_used_activity: 'bool' = None)")
    assert init.__doc__ == FACTORY.format("create_layer") and init.__kwdefaults__ is None
    assert so.Layer(1, "a")._serialize() == {"Layer": {"object_id": 1, "name": "a"}}
    layer = so.Layer(2, "b", "", False, True)
    assert list(layer._serialize()["Layer"].items()) == [
        ("object_id", 2), ("name", "b"), ("comment", ""), ("structural_model_only", False),
        ("current_used_activity", True)]
    assert vars(layer) == {"_object_id": 2, "_name": "b", "_comment": "", "_structural_model_only": False,
                           "_current_used_activity": True}


def test_material():
    assert so.Material.__bases__ == (object,) and type(so.Material) is type
    assert not hasattr(so.Material, "_serialize_properties") and not issubclass(so.Material, so.StruxObject)
    assert so.Material.__init__.__doc__ == (
        " Reference to an existing material in the .esa template file in which the xml input file will be loaded."
        "\n\n        :param object_id: ID of the existing material.\n        :param name: name of the existing material."
        "\n        ")
    assert so.Material._serialize.__annotations__ == {"return": "Dict[str, Any]"}
    material = so.Material(3, "C30/37")
    assert material._serialize() == {"id": 3, "name": "C30/37"}
    material.name = "C35/45"
    assert list(material._serialize().items()) == [("id", 3), ("name", "C35/45")]


def test_selection():
    assert str(inspect.signature(so.Selection.__init__)) == (
        "(self, object_id: 'int', name: 'str', objects: 'List[dict]')")
    objects = [{"id": 1}]
    selection = so.Selection(1, "s", objects)
    objects.append({"id": 2})
    assert selection._serialize() == {"Selection": {"object_id": 1, "name": "s", "objects": [{"id": 1}, {"id": 2}]}}
    assert selection._serialize_properties()["objects"] is objects
    for empty in ([], ()):
        with pytest.raises(ValueError, match="^Selection must have at least 1 object$"):
            so.Selection(1, "s", empty)
    with pytest.raises(TypeError, match="has no len"):
        so.Selection(1, "s", 5)


def test_construction_and_serialisation_do_not_leak():
    assert_no_leak(lambda: so.Layer(1, "a", "c", True, None)._serialize())
    assert_no_leak(raising(lambda: so.Selection(1, "s", []), ValueError))
    bare = Bare(1, "n")
    bare.properties = None
    assert_no_leak(raising(bare._serialize, TypeError))
