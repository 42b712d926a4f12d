"""Loading of the structural object module and its public names."""
import pytest

from ostrel.external.strux import object as so
from subprocess_run import run_python

PUBLIC_NAMES = [
    "ArbitraryProfile", "ArbitraryProfileSpan", "AveragingStrip", "Beam", "CircularComposedCrossSection",
    "CircularCrossSection", "CircularHollowCrossSection", "ComposedCrossSection", "Concrete", "CrossLink",
    "CrossSection", "FreeLineLoad", "FreeLoad", "FreePointLoad", "FreeSurfaceLoad", "GeneralCrossSection",
    "GeneralCrossSectionElement", "HingeOnBeam", "HingeOnPlane", "IntegrationStrip", "InternalEdge", "Layer",
    "LibraryCrossSection", "LineForceSurface", "LineLoad", "LineMomentOnBeam", "LineMomentOnPlane", "LineSupport",
    "LineSupportLine", "LineSupportSurface", "LoadCase", "LoadCombination", "LoadGroup", "Material", "MeshSetup",
    "Node", "NonLinearFunction", "NonLinearLoadCombination", "NumericalCrossSection", "OpenSlab", "Orthotropy",
    "PermanentLoadCase", "Plane", "PointLoad", "PointLoadNode", "PointMomentNode", "PointSupport",
    "PointSupportLine", "ProjectData", "RectangularCrossSection", "ResultClass", "RigidArm", "StruxObject",
    "SectionOnBeam", "SectionOnPlane", "Selection", "SolverSetup", "Subsoil", "SurfaceLoad",
    "SurfaceSupportSurface", "ThermalLoad", "ThermalSurfaceLoad", "VariableLoadCase",
]

CREATION_ORDER = [
    "StruxObject", "Layer", "Material", "NonLinearFunction", "Subsoil", "Orthotropy", "Selection", "CrossSection",
    "RectangularCrossSection", "CircularCrossSection", "CircularHollowCrossSection", "ComposedCrossSection",
    "CircularComposedCrossSection", "NumericalCrossSection", "LibraryCrossSection", "GeneralCrossSectionElement",
    "GeneralCrossSection", "Node", "Beam", "CrossLink", "ArbitraryProfileSpan", "ArbitraryProfile", "HingeOnBeam",
    "HingeOnPlane", "Plane", "LineSupport", "LineSupportLine", "LineSupportSurface", "SurfaceSupportSurface",
    "OpenSlab", "InternalEdge", "PointSupport", "PointSupportLine", "RigidArm", "SectionOnBeam", "LoadGroup",
    "LoadCase", "PermanentLoadCase", "VariableLoadCase", "LoadCombination", "NonLinearLoadCombination",
    "ResultClass", "IntegrationStrip", "AveragingStrip", "SectionOnPlane", "ProjectData", "MeshSetup",
    "SolverSetup", "Concrete", "FreeLoad", "FreeLineLoad", "FreePointLoad", "FreeSurfaceLoad", "LineLoad",
    "LineMomentOnBeam", "LineMomentOnPlane", "LineForceSurface", "PointLoadNode", "PointLoad", "PointMomentNode",
    "SurfaceLoad", "ThermalLoad", "ThermalSurfaceLoad",
]
IMPORTED = ["ABC", "abstractmethod", "Enum", "Dict", "Tuple", "List", "Union", "Any", "Optional", "Sequence"]
IMPORT_SYSTEM = ["__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"]


def test_namespace_in_order():
    names = [n for n in vars(so) if n not in IMPORT_SYSTEM]
    assert names == ["__builtins__", *IMPORTED, "__all__", *CREATION_ORDER, "__test__"]
    assert so.__all__ == PUBLIC_NAMES and so.__test__ == {} and so.__doc__ is None
    assert so.__builtins__ is __builtins__ or so.__builtins__.__name__ == "builtins"
    import abc, enum, typing
    assert (so.ABC, so.abstractmethod, so.Enum, so.Sequence) == (abc.ABC, abc.abstractmethod, enum.Enum,
                                                                  typing.Sequence)


def test_classes_belong_to_the_module():
    for name in CREATION_ORDER:
        cls = getattr(so, name)
        assert (cls.__module__, cls.__qualname__, cls.__name__) == ("ostrel.external.strux.object", name, name)
        assert len(cls.__bases__) == 1
    for plain in ("Material", "GeneralCrossSectionElement", "ArbitraryProfileSpan"):
        assert getattr(so, plain).__bases__ == (object,) and type(getattr(so, plain)) is type
    assert not [n for n in vars(so) if n in ("Type", "Freedom", "CDef")]


def test_second_import_gives_the_same_objects():
    out = run_python("""
        import sys
        import ostrel.external.strux.object as first
        layer, init = first.Layer, first.Layer.__init__
        del sys.modules['ostrel.external.strux.object']
        import ostrel.external.strux.object as second
        print(second is first, second.Layer is layer, second.Layer.__init__ is init)
    """)
    assert out.split() == ["True", "True", "True"]


def test_guards():
    out = run_python("""
        import _imp, _testcapi, importlib.util
        spec = importlib.util.find_spec('ostrel.external.strux.object')
        first, second = _imp.create_dynamic(spec), _imp.create_dynamic(spec)
        _imp.exec_dynamic(first)
        try:
            _imp.exec_dynamic(second)
        except RuntimeError as error:
            print(error)
        _testcapi.run_in_subinterp('''if True:
            try:
                import ostrel.external.strux.object
            except ImportError as error:
                print(error)
        ''')
    """)
    assert out.splitlines() == [
        "Module 'object' has already been imported. Re-initialisation is not supported.",
        "Interpreter change detected - this module can only be loaded into one interpreter per process.",
    ]


@pytest.mark.parametrize("break_it, restore, error", [
    ("import typing; saved = typing.Sequence; del typing.Sequence", "typing.Sequence = saved",
     "ImportError: cannot import name Sequence"),
    ("import abc, types; saved = sys.modules['abc']; sys.modules['abc'] = fake = types.ModuleType('abc');"
     "fake.ABC = abc.ABC; fake.abstractmethod = lambda f: 1 / 0",
     "sys.modules['abc'] = saved", "ZeroDivisionError"),
    ("import types; saved = sys.modules['enum']; sys.modules['enum'] = fake = types.ModuleType('enum');"
     "fake.Enum = type('Meta', (type,), {'__prepare__': lambda *a: {}.pop('no enumerations')})('Enum', (), {})",
     "sys.modules['enum'] = saved", "KeyError"),
])
def test_failed_load_reports_and_leaves_the_module_importable(break_it, restore, error):
    out = run_python(f"""
        import _imp, importlib.util, sys, traceback
        spec = importlib.util.find_spec('ostrel.external.strux.object')
        {break_it}
        module = _imp.create_dynamic(spec)
        try:
            _imp.exec_dynamic(module)
        except Exception as e:
            print(type(e).__name__ + ': ' + str(e))
            print([entry.name for entry in traceback.extract_tb(e.__traceback__)][-2:])
        print('Sequence' in vars(module), 'StruxObject' in vars(module), 'Subsoil' in vars(module),
              '__test__' in vars(module))
        {restore}
        again = _imp.create_dynamic(spec)
        _imp.exec_dynamic(again)
        print(again is not module, len(again.__all__), again.Layer(1, 'a')._serialize())
    """)
    lines = out.splitlines()
    assert lines[0].startswith(error)
    assert "'init ostrel.external.strux.object'" in lines[1]
    imported, enumerations = error != "ImportError: cannot import name Sequence", error == "KeyError"
    # What was bound before the failing statement stays: up to NonLinearFunction, whose enumeration fails.
    assert lines[2] == f"{imported} {enumerations} False False"
    assert lines[3] == "True 63 {'Layer': {'object_id': 1, 'name': 'a'}}"
