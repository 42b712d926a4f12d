"""Non-linear functions, subsoils and orthotropy."""
import enum
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "

NLF = so.NonLinearFunction
C1z = so.Subsoil.C1z


class Function:
    """Stands in for a non-linear function referred to by number."""

    def __init__(self, object_id):
        self.object_id = object_id


@pytest.mark.parametrize("cls, signature, factory", [
    (so.NonLinearFunction,
     "(self, object_id: 'int', name: 'str', function_type: 'Type', positive_end: 'Support', "
     "negative_end: 'Support', impulse: 'List[Tuple[float, float]]')",
     "create_nonlinear_function"),
    (so.Subsoil,
     "(self, object_id: 'int', name: 'str', stiffness: 'float', c1x: 'float' = None, c1y: 'float' = None, "
     "c1z: 'C1z' = None, nonlinear_function: 'NonLinearFunction' = None, c2x: 'float' = None, "
     "c2y: 'float' = None, is_drained: 'bool' = None, water_air_in_clay_subgrade: 'bool' = None, "
     "specific_weight: 'float' = None, fi: 'float' = None, sigma_oc: 'float' = None, c: 'float' = None, "
     "cu: 'float' = None)",
     "create_subsoil"),
    (so.Orthotropy,
     "(self, object_id: 'int', name: 'str', material: 'Material', thickness: 'float', D11: 'float' = None, "
     "D22: 'float' = None, D12: 'float' = None, D33: 'float' = None, D44: 'float' = None, D55: 'float' = None, "
     "d11: 'float' = None, d22: 'float' = None, d12: 'float' = None, d33: 'float' = None, kxy: 'float' = None, "
     "kyx: 'float' = None)",
     "create_orthotropy"),
])
def test_constructor_declarations(cls, signature, factory):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == FACTORY.format(factory)
    assert init.__qualname__ == f"{cls.__name__}.__init__" and init.__kwdefaults__ is None
    assert cls.__bases__ == (so.StruxObject,) and cls.__abstractmethods__ == frozenset()
    assert cls.__doc__ is None


def test_class_members_and_properties():
    assert list(vars(so.NonLinearFunction))[:6] == [
        "__module__", "Type", "Support", "__init__", "impulse", "_serialize_properties"]
    assert list(vars(so.Subsoil))[:5] == ["__module__", "C1z", "__init__", "nonlinear_function",
                                          "_serialize_properties"]
    assert list(vars(so.Orthotropy))[:4] == ["__module__", "_Type", "__init__", "_serialize_properties"]
    for prop, annotation in [(so.NonLinearFunction.impulse, "List[Tuple[float, float]]"),
                             (so.Subsoil.nonlinear_function, "Optional[NonLinearFunction]")]:
        assert isinstance(prop, property) and prop.fset is None and prop.__doc__ is None
        assert prop.fget.__annotations__ == {"return": annotation}
    for cls in (so.NonLinearFunction, so.Subsoil, so.Orthotropy):
        assert cls._serialize_properties.__annotations__ == {"return": "dict"}


@pytest.mark.parametrize("enumeration, qualname, members", [
    (so.NonLinearFunction.Type, "NonLinearFunction.Type",
     [("TRANSLATION", 0), ("ROTATION", 1), ("NONLINEAR_SUBSOIL", 2)]),
    (so.NonLinearFunction.Support, "NonLinearFunction.Support", [("RIGID", 0), ("FREE", 1), ("FLEXIBLE", 2)]),
    (so.Subsoil.C1z, "Subsoil.C1z", [("FLEXIBLE", 0), ("NONLINEAR_FUNCTION", 1)]),
    (so.Orthotropy._Type, "Orthotropy._Type", [("STANDARD", 3)]),
])
def test_enumerations(enumeration, qualname, members):
    assert enumeration.__bases__ == (so.Enum,) and enumeration.__qualname__ == qualname
    assert enumeration.__module__ == "ostrel.external.strux.object" and enumeration.__doc__ is None
    assert [(m.name, m.value) for m in enumeration] == members
    assert enumeration.__annotations__ == {name: f"'{qualname}'" for name, _ in members}
    assert qualname.split(".")[1] not in vars(so)


def test_enumerations_of_different_classes_are_distinct():
    assert so.NonLinearFunction.Support.FLEXIBLE is not so.Subsoil.C1z.FLEXIBLE
    assert so.NonLinearFunction.Support.FLEXIBLE != so.Subsoil.C1z.FLEXIBLE


# ---- NonLinearFunction -----------------------------------------------------------------------------

def test_nonlinear_function_keeps_arguments_and_shares_impulse():
    impulse = [(0.0, 0.0), (0.01, 5.0)]
    function = NLF(4, "f", NLF.Type.TRANSLATION, NLF.Support.RIGID, NLF.Support.FLEXIBLE, impulse)
    assert vars(function) == {"_object_id": 4, "_name": "f", "function_type": NLF.Type.TRANSLATION,
                              "positive_end": NLF.Support.RIGID, "negative_end": NLF.Support.FLEXIBLE,
                              "_impulse": impulse}
    assert function._impulse is impulse
    first, second = function.impulse, function.impulse
    assert first == impulse and first is not impulse and first is not second
    assert first[1] is impulse[1]
    first.append((1.0, 1.0))
    impulse.append((0.02, 6.0))
    assert function.impulse == [(0.0, 0.0), (0.01, 5.0), (0.02, 6.0)]


def test_nonlinear_function_serialisation():
    impulse = ((0.0, 0.0), (0.01, 5.0))
    function = NLF(1, "f", NLF.Type.NONLINEAR_SUBSOIL, NLF.Support.FREE, NLF.Support.RIGID, impulse)
    result = function._serialize()
    assert list(result) == ["NonLinearFunction"]
    assert list(result["NonLinearFunction"].items()) == [
        ("object_id", 1), ("name", "f"), ("function_type", 2), ("positive_end", 1), ("negative_end", 0),
        ("impulse", [(0.0, 0.0), (0.01, 5.0)])]
    assert type(result["NonLinearFunction"]["impulse"]) is list
    function.positive_end = NLF.Support.FLEXIBLE
    assert function._serialize_properties()["positive_end"] == 2


@pytest.mark.parametrize("args, error", [
    ((0, NLF.Support.FREE, NLF.Support.FREE, []), AttributeError),
    ((NLF.Type.ROTATION, NLF.Support.FREE, None, []), AttributeError),
    ((NLF.Type.ROTATION, NLF.Support.FREE, NLF.Support.FREE, 5), TypeError),
])
def test_nonlinear_function_takes_anything_and_fails_when_written(args, error):
    function = NLF(1, "f", *args)
    with pytest.raises(error):
        function._serialize()


# ---- Subsoil --------------------------------------------------------------------------------------

def test_subsoil_requires_function_for_nonlinear_c1z():
    subsoil = so.Subsoil.__new__(so.Subsoil)
    with pytest.raises(ValueError) as error:
        subsoil.__init__(1, "s", 5.0, c1z=C1z.NONLINEAR_FUNCTION)
    assert str(error.value) == "nonlinear_function must be set with c1z = NONLINEAR_FUNCTION"
    assert vars(subsoil) == {}  # checked before the base constructor stores anything
    # A bare integer equals no member, so it never meets the check.
    assert so.Subsoil(1, "s", 5.0, c1z=1).c1z == 1


@pytest.mark.parametrize("c1z, function, expected", [
    (C1z.NONLINEAR_FUNCTION, Function(7), {"c1z": 1, "nonlinear_function": 7}),
    (C1z.FLEXIBLE, Function(8), {"c1z": 0, "nonlinear_function": 8}),
    (C1z.FLEXIBLE, None, {"c1z": 0}),
    (None, Function(9), {"nonlinear_function": 9}),
])
def test_subsoil_c1z_and_function(c1z, function, expected):
    subsoil = so.Subsoil(1, "s", 5.0, c1z=c1z, nonlinear_function=function)
    assert subsoil.nonlinear_function is function and subsoil.c1z is c1z
    assert subsoil._serialize_properties() == {"stiffness": 5.0, **expected}


def test_subsoil_check_reads_the_enumeration_of_the_object():
    class Own(enum.Enum):
        FLEXIBLE = 0
        NONLINEAR_FUNCTION = 1

    class OwnSubsoil(so.Subsoil):
        C1z = Own

    OwnSubsoil(1, "s", 5.0, c1z=C1z.NONLINEAR_FUNCTION)
    with pytest.raises(ValueError, match="^nonlinear_function must be set"):
        OwnSubsoil(1, "s", 5.0, c1z=Own.NONLINEAR_FUNCTION)


def test_subsoil_serialisation_order_and_none_test():
    function = Function(3)
    subsoil = so.Subsoil(2, "soil", 1.0, 0.0, 2.0, C1z.NONLINEAR_FUNCTION, function, 3.0, 4.0, False, True,
                         1800.0, 30.0, 0, 5.0, 6.0)
    assert list(subsoil._serialize()["Subsoil"].items()) == [
        ("object_id", 2), ("name", "soil"), ("stiffness", 1.0), ("c1x", 0.0), ("c1y", 2.0), ("c1z", 1),
        ("nonlinear_function", 3), ("c2x", 3.0), ("c2y", 4.0), ("is_drained", False),
        ("water_air_in_clay_subgrade", True), ("specific_weight", 1800.0), ("fi", 30.0), ("sigma_oc", 0),
        ("c", 5.0), ("cu", 6.0)]
    assert list(vars(subsoil)) == [
        "_object_id", "_name", "c1x", "c1y", "c1z", "stiffness", "_nonlinear_function", "c2x", "c2y",
        "is_drained", "water_air_in_clay_subgrade", "specific_weight", "fi", "sigma_oc", "c", "cu"]
    assert so.Subsoil(1, "s", None)._serialize() == {"Subsoil": {"object_id": 1, "name": "s", "stiffness": None}}


def test_subsoil_writes_reassigned_values_unchecked():
    subsoil = so.Subsoil(1, "s", 5.0)
    subsoil.c1z = C1z.NONLINEAR_FUNCTION
    subsoil.cu = 2.5
    assert subsoil._serialize_properties() == {"stiffness": 5.0, "c1z": 1, "cu": 2.5}
    subsoil._nonlinear_function = object()
    with pytest.raises(AttributeError):
        subsoil._serialize_properties()


# ---- Orthotropy -----------------------------------------------------------------------------------

def test_orthotropy_minimal():
    material = so.Material(5, "C30/37")
    orthotropy = so.Orthotropy(1, "o", material, 0.25)
    assert orthotropy._type is so.Orthotropy._Type.STANDARD and orthotropy._material is material
    result = orthotropy._serialize()["Orthotropy"]
    assert list(result.items()) == [("object_id", 1), ("name", "o"), ("type", 3), ("material", material),
                                    ("thickness", 0.25)]
    assert result["material"]._serialize() == {"id": 5, "name": "C30/37"}


def test_orthotropy_values_in_parameter_order():
    values = {"D11": 1.0, "D22": 2.0, "D12": 0.0, "D33": 4.0, "D44": 5.0, "D55": 6.0,
              "d11": 7.0, "d22": 8.0, "d12": 9.0, "d33": 10.0, "kxy": 11.0, "kyx": 12.0}
    orthotropy = so.Orthotropy(1, "o", None, None, **dict(reversed(values.items())))
    assert list(orthotropy._serialize_properties().items()) == [
        ("type", 3), ("material", None), ("thickness", None), *values.items()]
    partial = so.Orthotropy(1, "o", None, 0.2, 1.0, 2.0, 3.0)
    assert list(partial._serialize_properties())[3:] == ["D11", "D22", "D12"]
    partial.kyx = 0.5
    partial.D11 = None
    assert list(partial._serialize_properties())[3:] == ["D22", "D12", "kyx"]


def test_construction_and_serialisation_do_not_leak():
    material = so.Material(1, "m")
    function = NLF(1, "f", NLF.Type.ROTATION, NLF.Support.FREE, NLF.Support.RIGID, [(0.0, 0.0)])
    assert_no_leak(lambda: NLF(1, "f", NLF.Type.ROTATION, NLF.Support.FREE, NLF.Support.RIGID,
                               [(0.0, 0.0)])._serialize())
    assert_no_leak(lambda: so.Subsoil(1, "s", 1.0, 2.0, c1z=C1z.NONLINEAR_FUNCTION,
                                      nonlinear_function=function, cu=3.0)._serialize())
    assert_no_leak(lambda: so.Orthotropy(1, "o", material, 0.2, 1.0, kyx=2.0)._serialize())
    assert_no_leak(raising(lambda: so.Subsoil(1, "s", 1.0, c1z=C1z.NONLINEAR_FUNCTION), ValueError))
    assert_no_leak(raising(lambda: NLF(1, "f", 0, 0, 0, [])._serialize(), AttributeError))
