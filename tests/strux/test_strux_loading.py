"""Loading of the model builder's module (the protocol it shares with every module: tests/test_module_loading.py)."""
import pytest

from subprocess_run import run_python

OBJECT_NAMES = [
    "Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam", "CrossSection",
    "RectangularCrossSection", "CircularCrossSection", "LineSupportLine", "LineSupportSurface", "OpenSlab",
    "RigidArm", "Plane", "Node", "PointSupport", "LineLoad", "PointLoad", "SurfaceLoad", "ThermalLoad",
    "ThermalSurfaceLoad", "FreeSurfaceLoad", "FreeLineLoad", "FreePointLoad", "LoadGroup", "LoadCase",
    "LoadCombination", "ResultClass", "PermanentLoadCase", "VariableLoadCase", "IntegrationStrip", "MeshSetup",
    "PointMomentNode", "HingeOnBeam", "LineForceSurface", "NonLinearLoadCombination", "NonLinearFunction",
    "Subsoil", "SurfaceSupportSurface", "CircularHollowCrossSection", "CircularComposedCrossSection",
    "HingeOnPlane", "Orthotropy", "LineMomentOnBeam", "LineMomentOnPlane", "SectionOnPlane", "InternalEdge",
    "Layer", "PointSupportLine", "NumericalCrossSection", "PointLoadNode", "SolverSetup", "LibraryCrossSection",
    "ProjectData", "CrossLink", "Selection", "StruxObject", "AveragingStrip", "GeneralCrossSection",
    "GeneralCrossSectionElement",
]
NAMESPACE = [
    "base64", "gzip", "json", "ET", "Enum", "BytesIO", "Optional", "List", "Tuple", "Dict", "Union", "BinaryIO",
    "TextIO", "cast", "Sequence", "_post_on_addon_endpoint", "File", "ExecutionError", "InternalError",
    "StruxParsingError", "Vector", "ExternalProgram", "_StreamedDict", *OBJECT_NAMES, "__all__", "CalcSetting",
    "ResultType", "StruxAnalysis", "Model", "OutputFileParser", "__test__",
]
PUBLIC = ["CalcSetting", "Model", "OutputFileParser", "ResultType", "StruxAnalysis"]


def test_namespace_in_binding_order():
    from ostrel.external.strux import object as so
    from ostrel.external.strux import strux
    import ostrel.core, ostrel.errors, ostrel.geometry, ostrel.external.external_program as ep
    import xml.etree.ElementTree, typing, io, enum
    names = [k for k in vars(strux) if not k.startswith("__") or k in ("__all__", "__test__")]
    assert names == [n for n in NAMESPACE if n in names]
    assert "Model" in names and len(names) >= len(NAMESPACE) - 4
    assert strux.__all__ == PUBLIC and strux.__test__ == {} and strux.__doc__ is None
    assert all(getattr(strux, n) is getattr(so, n) for n in OBJECT_NAMES)
    assert strux.ET is xml.etree.ElementTree and strux.Enum is enum.Enum and strux.BytesIO is io.BytesIO
    assert strux.cast is typing.cast and strux.File is ostrel.core.File and strux.Vector is ostrel.geometry.Vector
    assert strux._StreamedDict is ep._StreamedDict and strux.StruxParsingError is ostrel.errors.StruxParsingError
    for hidden in ("ComposedCrossSection", "LineSupport", "FreeLoad"):
        assert not hasattr(strux, hidden)
    assert type(strux).__name__ == "module" and strux.__name__ == "ostrel.external.strux.strux"


def test_star_import_binds_the_public_names_only():
    from ostrel.external.strux import strux
    if not all(hasattr(strux, n) for n in PUBLIC):
        pytest.skip("the analysis classes are not declared yet")
    scope = {}
    exec("from ostrel.external.strux.strux import *", scope)
    assert sorted(k for k in scope if k != "__builtins__") == PUBLIC


def test_registry_entry_exists_before_the_imports_run():
    out = run_python("""
        import sys, types
        import ostrel.geometry as real
        probe = types.ModuleType('ostrel.geometry')
        def __getattr__(name):
            print('registered' if 'ostrel.external.strux.strux' in sys.modules else 'missing')
            return getattr(real, name)
        probe.__getattr__ = __getattr__
        sys.modules['ostrel.geometry'] = probe
        import ostrel.external.strux.strux
    """)
    assert set(out.split()) == {"registered"}


def test_module_that_cannot_be_found_fails_the_import():
    out = run_python("""
        import sys
        sys.modules['ostrel.errors'] = None
        try:
            import ostrel.external.strux.strux
        except ImportError as error:
            print(type(error).__name__)
        del sys.modules['ostrel.errors']
        import ostrel.external.strux.strux as strux
        print(strux.InternalError.__module__)
    """)
    assert out.split() == ["ModuleNotFoundError", "ostrel.errors"]
