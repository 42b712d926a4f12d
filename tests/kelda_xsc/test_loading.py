"""Loading of the cross-section module: imports, public names and class statements."""
import abc
import json

import pytest

from ostrel.external import external_program
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc import objects
from subprocess_run import run_python

OBJECT_NAMES = [
    "_OpenObject", "_ReferenceElement", "CheckMember", "CheckMember1D", "MatReinforcement", "MatConcrete",
    "MatConcreteEc2", "MatReinforcementEc2", "CrossSection", "CrossSectionParameter", "ReinforcedCrossSection",
    "ReinforcedBar", "Stirrup", "CheckSection", "StandardCheckSection", "ConcreteMemberDataEc2",
    "ExposureClassesDataEc2", "ThermalState", "BarSurface", "ReinfClass", "ReinfType", "ReinfDiagramType",
    "ReinfFabrication", "ConcDiagramType", "ConcAggregateType", "ConcCementClass", "ConcDependentParams",
    "CrossSectionType", "CheckSectionExtreme", "LoadingSLS", "LoadingULS", "MemberType", "TwoWaySlabType",
    "CalculationSetup", "ConcreteMaterial", "ReinforcementMaterial", "_MATERIAL_NAMES", "_MATERIAL_PROPERTIES",
    "CodeSettings", "ProjectData", "FatigueLoading", "CrossSectionComponent",
]
IMPORTED = [
    "base64", "gzip", "json", "math", "ET", "ABC", "abstractmethod", "Enum", "BytesIO", "StringIO",
    "List", "Tuple", "Dict", "Any", "Optional", "Union", "Sequence", "BinaryIO", "Iterator",
    *OBJECT_NAMES,
    "ExternalProgram", "_JobContent", "ExecutionError", "ParsingError", "InternalError",
    "_post_on_addon_endpoint", "File",
]
CLASSES = [
    "KeldaXscAnalysis", "_Model", "_EnumEncoder", "OpenModel", "_SectionPrototype", "SectionPrototype1D",
    "RectSection", "GeneralShape", "_SectionPrototype2D", "Member", "Beam", "CompressionMember", "OneWaySlab",
    "Model",
]
READERS = [name for name in ("XscOutputFileParser", "OutputFileParser") if hasattr(kx, name)]
PUBLIC = ["Beam", "CompressionMember", "GeneralShape", "KeldaXscAnalysis", "Model", "OneWaySlab", "OpenModel",
          "OutputFileParser", "XscOutputFileParser", "RectSection", "SectionPrototype1D"]
IMPORT_SYSTEM = ["__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__"]


def test_namespace_in_binding_order():
    names = [n for n in vars(kx) if n not in IMPORT_SYSTEM]
    assert names == ["__builtins__", *IMPORTED, "__all__", *CLASSES, *READERS]
    assert kx.__all__ == PUBLIC
    assert kx.__doc__ is None


def test_imported_names_are_the_sources_objects():
    import xml.etree.ElementTree
    assert kx.ET is xml.etree.ElementTree and kx.json is json and kx.ABC is abc.ABC
    assert all(getattr(kx, name) is getattr(objects, name) for name in OBJECT_NAMES)
    assert kx.ExternalProgram is external_program.ExternalProgram


@pytest.mark.parametrize("name, bases, meta, documented", [
    ("KeldaXscAnalysis", (external_program.ExternalProgram,), type(external_program.ExternalProgram), True),
    ("_Model", (object,), type, False),
    ("_EnumEncoder", (json.JSONEncoder,), type, True),
    ("OpenModel", ("_Model",), type, False),
    ("_SectionPrototype", (abc.ABC,), abc.ABCMeta, True),
    ("SectionPrototype1D", ("_SectionPrototype", abc.ABC), abc.ABCMeta, True),
    ("RectSection", ("SectionPrototype1D",), abc.ABCMeta, False),
    ("GeneralShape", ("SectionPrototype1D",), abc.ABCMeta, False),
    ("_SectionPrototype2D", ("_SectionPrototype", abc.ABC), abc.ABCMeta, True),
    ("Member", (object,), type, True),
    ("Beam", ("Member",), type, True),
    ("CompressionMember", ("Member",), type, True),
    ("OneWaySlab", ("Member",), type, True),
    ("Model", ("_Model",), type, False),
])
def test_class_statements(name, bases, meta, documented):
    cls = getattr(kx, name)
    assert cls.__bases__ == tuple(getattr(kx, b) if isinstance(b, str) else b for b in bases)
    assert type(cls) is meta
    assert (cls.__module__, cls.__qualname__) == ("ostrel.external.kelda_xsc.kelda_xsc", name)
    assert (cls.__doc__ is not None) == documented


def test_member_kinds_add_nothing_and_class_docs_name_their_factory():
    for kind, factory in [(kx.Beam, "create_beam"), (kx.CompressionMember, "create_compression_member"),
                          (kx.OneWaySlab, "create_one_way_slab")]:
        assert kind.__init__ is kx.Member.__init__
        assert set(vars(kind)) == {"__module__", "__doc__"}
        assert f"Model.{factory}" in kind.__doc__
    assert kx.Member.__doc__ == "Base class of all member types."
    assert kx._SectionPrototype.__doc__ == "Abstract base class of all section prototypes."
    assert kx.SectionPrototype1D.__doc__ == "Abstract base class of all 1D (beam-like) section prototypes."
    assert kx._SectionPrototype2D.__doc__ == "Abstract base class of all 2D (plate-like) section prototypes."


@pytest.mark.skipif(len(READERS) < 2, reason="the result readers are not part of this build")
def test_star_import_binds_the_public_classes_only():
    out = run_python("""
        before = set(globals())
        from ostrel.external.kelda_xsc.kelda_xsc import *
        print(sorted(set(globals()) - before - {'before'}))
    """)
    assert out.strip() == repr(sorted(PUBLIC))


@pytest.mark.parametrize("breakage, expected", [
    ("del objects.FatigueLoading", "ImportError: cannot import name FatigueLoading"),
    ("del objects.ConcreteMaterial", "ImportError: cannot import name ConcreteMaterial"),
    ("del errors.ParsingError", "ImportError: cannot import name ParsingError"),
    ("del external_program._JobContent", "ImportError: cannot import name _JobContent"),
    ("objects.ConcCementClass = enum.Enum('ConcCementClass', 'N')",
     "AttributeError: R"),
    ("objects.ReinfDiagramType = enum.Enum('ReinfDiagramType', 'LINEAR')",
     "AttributeError: BILINEAR_INCLINED"),
])
def test_failed_load_stops_at_the_failing_step_and_can_be_retried(breakage, expected):
    out = run_python(f"""
        import enum, sys
        from ostrel import errors
        from ostrel.external import external_program
        from ostrel.external.kelda_xsc import objects
        saved = dict(vars(objects)), dict(vars(errors)), dict(vars(external_program))
        {breakage}
        try:
            import ostrel.external.kelda_xsc.kelda_xsc
        except (ImportError, AttributeError) as error:
            what = error.name if isinstance(error, AttributeError) else str(error).split(' from ')[0]
            print(type(error).__name__ + ': ' + what)
        print('ostrel.external.kelda_xsc.kelda_xsc' in sys.modules)
        for module, values in zip((objects, errors, external_program), saved):
            vars(module).update(values)
        from ostrel.external.kelda_xsc.kelda_xsc import Model
        print(Model.__name__)
    """)
    assert out.splitlines() == [expected, "False", "Model"]


def test_loading_twice_gives_the_same_module():
    out = run_python("""
        import sys
        import ostrel.external.kelda_xsc.kelda_xsc as first
        del sys.modules['ostrel.external.kelda_xsc.kelda_xsc']
        import ostrel.external.kelda_xsc.kelda_xsc as second
        print(first is second, first.Model is second.Model)
    """)
    assert out.split() == ["True", "True"]
