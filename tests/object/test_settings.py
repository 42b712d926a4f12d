"""Project data, mesh setup, solver setup and concrete material updates."""
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "

PROJECT_DATA_DOC = (
    " ::version(v13.1.0)\n"
    "\n"
    "        Basic project data.\n"
    "\n"
    "        :param name: Project name (default: as defined in ESA model)\n"
    "        :param part: Project part name (default: as defined in ESA model)\n"
    "        :param description: Project description (default: as defined in ESA model)\n"
    "        :param author: Name of the author (default: as defined in ESA model)\n"
    "        :param date: Date of the last modification (default: as defined in ESA model)\n"
    "        ")
MESH_SETUP_DOC = (
    " Mesh settings parameters.\n"
    "\n"
    "        :param average_1d: Average size of cables, tendons, elements on subsoil, nonlinear soil spring [m]"
    " (default: 1.0).\n"
    "        :param average_2d: Average size of 2d element/curved element [m] (default: 1.0).\n"
    "        :param division_2d_1d: Division for 2D-1D upgrade (default: 50).\n"
    "        ")
SOLVER_SETUP_DOC = (
    " ::version(v13.1.0)\n"
    "\n"
    "        Solver setup.\n"
    "\n"
    "        :param neglect_shear_force_deformation: Neglect shear force deformation (default: as defined in ESA model)\n"
    "        :param bending_theory: Bending theory of plate/shell analysis ('mindlin' | 'kirchhoff')"
    " (default: as defined in ESA model)\n"
    "        :param solver_type: Type of solver ('direct' | 'iterative') (default: as defined in ESA model)\n"
    "        :param number_of_sections: Number of sections on average member (default: as defined in ESA model)\n"
    "        :param reinforcement_coefficient: Coefficient for reinforcement (default: as defined in ESA model)\n"
    "        ")

BENDING_MESSAGE = "'bending_theory' should be one of 'mindlin' | 'kirchhoff'"
SOLVER_MESSAGE = "'solver_type' should be one of 'direct' | 'iterative'"


@pytest.mark.parametrize("cls, signature, doc, kwdefaults", [
    (so.ProjectData,
     "(self, *, name: 'str' = None, part: 'str' = None, description: 'str' = None, author: 'str' = None, "
     "date: 'str' = None)",
     PROJECT_DATA_DOC,
     {"name": None, "part": None, "description": None, "author": None, "date": None}),
    (so.MeshSetup,
     "(self, *, average_1d: 'float' = 1.0, average_2d: 'float' = 1.0, division_2d_1d: 'int' = 50)",
     MESH_SETUP_DOC,
     {"average_1d": 1.0, "average_2d": 1.0, "division_2d_1d": 50}),
    (so.SolverSetup,
     "(self, *, neglect_shear_force_deformation: 'bool' = None, bending_theory: 'str' = None, "
     "solver_type: 'str' = None, number_of_sections: 'float' = None, reinforcement_coefficient: 'float' = None)",
     SOLVER_SETUP_DOC,
     {"neglect_shear_force_deformation": None, "bending_theory": None, "solver_type": None,
      "number_of_sections": None, "reinforcement_coefficient": None}),
    (so.Concrete,
     "(self, object_id: 'int', name: 'str', part: 'ECPart', thermal_expansion: 'float' = None, "
     "unit_mass: 'float' = None, wet_density: 'float' = None, e_modulus: 'float' = None, poisson: 'float' = None, "
     "g_modulus: 'float' = None, log_decrement: 'float' = None, specific_heat: 'float' = None, "
     "thermal_conductivity: 'float' = None, *, fck: 'float' = None)",
     FACTORY.format("update_concrete_material"),
     {"fck": None}),
])
def test_declarations(cls, signature, doc, kwdefaults):
    init = cls.__init__
    assert cls.__bases__ == (so.StruxObject,) and cls.__doc__ is None
    assert cls.__abstractmethods__ == frozenset()
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == doc
    assert init.__kwdefaults__ == kwdefaults and list(init.__kwdefaults__) == list(kwdefaults)
    assert "return" not in init.__annotations__
    assert cls._serialize_properties.__annotations__ == {"return": "dict"}
    assert cls._serialize_properties.__doc__ is None


def test_declaration_details():
    assert [type(v) for v in so.MeshSetup.__init__.__kwdefaults__.values()] == [float, float, int]
    for cls in (so.ProjectData, so.MeshSetup, so.SolverSetup):
        assert cls.__init__.__defaults__ is None
        assert list(vars(cls))[:3] == ["__module__", "__init__", "_serialize_properties"]
    assert so.Concrete.__init__.__defaults__ == (None,) * 9
    assert list(vars(so.Concrete))[:5] == ["__module__", "ECPart", "__init__", "ec_part", "_serialize_properties"]
    part = so.Concrete.ECPart
    assert part.__qualname__ == "Concrete.ECPart" and not hasattr(so, "ECPart")
    assert [(m.name, m.value) for m in part] == [("GENERAL", 0), ("BRIDGES", 1)]
    assert part.__annotations__ == {"GENERAL": "'Concrete.ECPart'", "BRIDGES": "'Concrete.ECPart'"}
    assert part.__doc__ == ("\n        - **GENERAL** - concrete EN 1992-1-1\n"
                            "        - **BRIDGES** - concrete EN 1992-2\n        ")
    ec_part = so.Concrete.ec_part
    assert isinstance(ec_part, property) and ec_part.fset is None and ec_part.__doc__ is None
    assert ec_part.fget.__annotations__ == {"return": "'Concrete.ECPart'"}


@pytest.mark.parametrize("make", [
    lambda: so.ProjectData(1),
    lambda: so.MeshSetup(1.0),
    lambda: so.SolverSetup(True),
    lambda: so.MeshSetup(average=2.0),
    lambda: so.Concrete(1, "C"),
    lambda: so.Concrete(1, "C", so.Concrete.ECPart.GENERAL, *range(10)),
])
def test_argument_errors(make):
    with pytest.raises(TypeError):
        make()


@pytest.mark.parametrize("cls", [so.ProjectData, so.MeshSetup, so.SolverSetup])
def test_settings_carry_number_one_and_empty_name(cls):
    first, second = cls(), cls()
    assert (first.object_id, first.name) == (1, "") == (second._object_id, second._name)
    assert list(first._serialize()[cls.__name__])[:2] == ["object_id", "name"]


def test_project_data():
    assert so.ProjectData()._serialize() == {"ProjectData": {"object_id": 1, "name": ""}}
    data = so.ProjectData(name="Bridge", description="", date="yesterday")
    assert data.name == "" and data.name_ == "Bridge"
    assert vars(data) == {"_object_id": 1, "_name": "", "name_": "Bridge", "part": None, "description": "",
                          "author": None, "date": "yesterday"}
    assert list(data._serialize()["ProjectData"].items()) == [
        ("object_id", 1), ("name", ""), ("name_", "Bridge"), ("description", ""), ("date", "yesterday")]
    full = so.ProjectData(date=0, author="A", part="P", description="D", name="N")
    assert list(full._serialize_properties()) == ["name_", "part", "description", "author", "date"]


def test_mesh_setup():
    assert list(so.MeshSetup()._serialize_properties().items()) == [
        ("division_2d_1d", 50), ("average_2d", 1.0), ("average_1d", 1.0)]
    mesh = so.MeshSetup(average_1d=None, division_2d_1d="many")
    assert list(vars(mesh)) == ["_object_id", "_name", "average_1d", "average_2d", "division_2d_1d"]
    assert mesh._serialize_properties() == {"division_2d_1d": "many", "average_2d": 1.0, "average_1d": None}
    mesh.average_2d = 0.25
    assert mesh._serialize_properties()["average_2d"] == 0.25


@pytest.mark.parametrize("arguments, message", [
    ({"bending_theory": "Mindlin"}, BENDING_MESSAGE),
    ({"bending_theory": "mindlin "}, BENDING_MESSAGE),
    ({"bending_theory": 1}, BENDING_MESSAGE),
    ({"bending_theory": True, "solver_type": "none"}, BENDING_MESSAGE),
    ({"solver_type": "Direct"}, SOLVER_MESSAGE),
    ({"solver_type": ["direct"], "bending_theory": "kirchhoff"}, SOLVER_MESSAGE),
])
def test_solver_setup_refusals(arguments, message):
    with pytest.raises(ValueError) as error:
        so.SolverSetup(**arguments)
    assert str(error.value) == message


@pytest.mark.parametrize("arguments, written", [
    ({}, []),
    ({"bending_theory": "", "solver_type": 0}, [("bending_theory", ""), ("solver_type", 0)]),
    ({"neglect_shear_force_deformation": False}, [("neglect_shear_force_deformation", False)]),
    ({"number_of_sections": 10, "solver_type": "iterative"}, [("solver_type", "iterative"), ("number_of_sections", 10)]),
    ({"reinforcement_coefficient": 0.5, "bending_theory": "kirchhoff", "solver_type": "direct",
      "neglect_shear_force_deformation": True, "number_of_sections": 3.0},
     [("neglect_shear_force_deformation", True), ("bending_theory", "kirchhoff"), ("solver_type", "direct"),
      ("number_of_sections", 3.0), ("reinforcement_coefficient", 0.5)]),
])
def test_solver_setup_writes_what_is_set(arguments, written):
    solver = so.SolverSetup(**arguments)
    assert list(solver._serialize_properties().items()) == written
    assert solver._serialize() == {"SolverSetup": {"object_id": 1, "name": "", **dict(written)}}


def test_solver_setup_checks_only_when_made():
    solver = so.SolverSetup(bending_theory="mindlin")
    assert list(vars(solver)) == ["_object_id", "_name", "neglect_shear_force_deformation", "bending_theory",
                                  "solver_type", "number_of_sections", "reinforcement_coefficient"]
    solver.bending_theory = "Timoshenko"
    assert solver._serialize_properties() == {"bending_theory": "Timoshenko"}


def test_concrete():
    general = so.Concrete(3, "C30/37", so.Concrete.ECPart.GENERAL)
    assert general.ec_part is so.Concrete.ECPart.GENERAL and (general.object_id, general.name) == (3, "C30/37")
    keys = ["part", "thermal_expansion", "unit_mass", "wet_density", "e_modulus", "poisson", "g_modulus",
            "log_decrement", "specific_heat", "thermal_conductivity", "fck"]
    assert list(general._serialize_properties().items()) == [("part", 0)] + [(k, None) for k in keys[1:]]
    values = [1e-5, 2500, 2600, 33e9, 0.2, 14e9, 0.1, 900, 1.8]
    bridges = so.Concrete(4, "C40", so.Concrete.ECPart.BRIDGES, *values, fck=40e6)
    assert list(vars(bridges)) == ["_object_id", "_name", "_part"] + keys[1:]
    assert bridges._serialize() == {"Concrete": {"object_id": 4, "name": "C40",
                                                 **dict(zip(keys, [1] + values + [40e6]))}}
    with pytest.raises(AttributeError):
        bridges.ec_part = so.Concrete.ECPart.GENERAL


def test_concrete_part_is_read_when_serialised():
    concrete = so.Concrete(1, "C", None)
    assert concrete.ec_part is None
    with pytest.raises(AttributeError, match="value"):
        concrete._serialize()


def test_construction_and_serialisation_do_not_leak():
    assert_no_leak(lambda: so.ProjectData(name="n", date="d")._serialize())
    assert_no_leak(lambda: so.MeshSetup(average_1d=2.0)._serialize())
    assert_no_leak(lambda: so.SolverSetup(bending_theory="mindlin", number_of_sections=4)._serialize())
    assert_no_leak(lambda: so.Concrete(1, "C", so.Concrete.ECPart.BRIDGES, 1.0, fck=3.0)._serialize())
    assert_no_leak(raising(lambda: so.SolverSetup(solver_type="fast"), ValueError))
    assert_no_leak(raising(so.Concrete(1, "C", None)._serialize, AttributeError))
