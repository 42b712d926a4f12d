"""Stand-in for the kit's Kelda XSC object module.

Only what the cross-section module calls: the object classes with their
constructors (arguments in the program's order), `id`, the reinforcement and
extreme collections with their `create_*` methods, `_serialize()`, the
reference element, the enumeration members used as values or defaults and the
two base-material tables. Every object writes its own attributes as they are
(nested objects and enumeration members included): the module's encoder turns
them into JSON.
"""

from enum import Enum


class _OpenObject:
    def _serialize(self) -> dict:
        return dict(vars(self))


def _store(obj, arguments):
    """Keeps a constructor's arguments as attributes of the same names (`id_` as `id`)."""
    for name, value in arguments.items():
        if name != "self":
            setattr(obj, "id" if name == "id_" else name, value)


class _ReferenceElement(_OpenObject):
    def __init__(self, id_, type_):
        self.id = id_
        self.type = type_


# ---- enumerations -------------------------------------------------------------------------------

class ConcreteMaterial(Enum):
    C12_15 = "C12/15"
    C30_37 = "C30/37"


class ReinforcementMaterial(Enum):
    B_400A = "B 400A"
    B_500B = "B 500B"


class BarSurface(Enum):
    RIBBED = "Ribbed"


class ReinfClass(Enum):
    B = "B"


class ReinfType(Enum):
    BARS = "Bars"


class ReinfDiagramType(Enum):
    BILINEAR_INCLINED = "BilinearInclined"


class ReinfFabrication(Enum):
    HOT_ROLLED = "HotRolled"


class ConcDiagramType(Enum):
    PARABOLIC = "Parabolic"


class ConcAggregateType(Enum):
    QUARTZITE = "Quartzite"


class ConcCementClass(Enum):
    R = "R"


class CrossSectionType(Enum):
    RECT = "Rect"
    GENERAL = "General"


class MemberType(Enum):
    BEAM = "Beam"
    COLUMN = "Column"
    BEAM_SLAB = "BeamSlab"


class TwoWaySlabType(Enum):
    SLAB = "Slab"


# The base materials: default names, strengths in MPa, epsuk in units of 1e-4.
_MATERIAL_NAMES = {
    ConcreteMaterial.C12_15: {"name": "C12/15"},
    ConcreteMaterial.C30_37: {"name": "C30/37"},
    ReinforcementMaterial.B_400A: {"name": "B 400A"},
    ReinforcementMaterial.B_500B: {"name": "B 500B"},
}

_MATERIAL_PROPERTIES = {
    ConcreteMaterial.C12_15: {"fck": 12},
    ConcreteMaterial.C30_37: {"fck": 30},
    ReinforcementMaterial.B_400A: {"fyk": 400, "ftk_by_fyk": 1.05, "epsuk": 25},
    ReinforcementMaterial.B_500B: {"fyk": 500, "ftk_by_fyk": 1.08, "epsuk": 50},
}


# ---- settings and data --------------------------------------------------------------------------

class ThermalState(_OpenObject):
    pass


class ProjectData(_OpenObject):
    pass


class CodeSettings(_OpenObject):
    pass


class ConcDependentParams(_OpenObject):
    pass


class CalculationSetup(_OpenObject):
    pass


class ExposureClassesDataEc2(_OpenObject):
    pass


class LoadingSLS(_OpenObject):
    pass


class LoadingULS(_OpenObject):
    pass


class FatigueLoading(_OpenObject):
    pass


# ---- materials ----------------------------------------------------------------------------------

class MatConcrete(_OpenObject):
    pass


class MatConcreteEc2(MatConcrete):
    def __init__(self, id_, name, e_modulus, g_modulus, poisson, unit_mass, specific_heat, thermal_expansion,
                 thermal_conductivity, is_default, order_in_code, thermal_state, fck, stone_diameter, cement_class,
                 aggregate_type, diagram_type, silica_fume, plain_concrete_diagram, dep_params):
        _store(self, locals())


class MatReinforcement(_OpenObject):
    pass


class MatReinforcementEc2(MatReinforcement):
    def __init__(self, id_, name, e_modulus, g_modulus, poisson, unit_mass, specific_heat, thermal_expansion,
                 thermal_conductivity, is_default, order_in_code, thermal_state, bar_surface, fyk, ftk_by_fyk,
                 epsuk, ftk, class_, type_, fabrication, diagram_type):
        _store(self, locals())


# ---- cross sections -----------------------------------------------------------------------------

class CrossSection(_OpenObject):
    pass


class CrossSectionComponent(CrossSection):
    def __init__(self, id_, name):
        _store(self, locals())
        self.components = []

    def create_component(self, outline, material, openings=None):
        component = {"outline": outline, "material": _ReferenceElement(material.id, "MatConcrete"),
                     "openings": openings}
        self.components.append(component)
        return component


class CrossSectionParameter(CrossSection):
    def __init__(self, id_, name, cross_section_type, material, **parameters):
        _store(self, locals())


class ReinforcedBar(_OpenObject):
    def __init__(self, coordinates, diameter, material):
        _store(self, locals())
        self.material = _ReferenceElement(material.id, "MatReinforcement")


class Stirrup(_OpenObject):
    def __init__(self, points, diameter, material, distance, shear_check, torsion_check, mandrel_diameter_factor,
                 anchorage_length):
        _store(self, locals())
        self.material = _ReferenceElement(material.id, "MatReinforcement")


class ReinforcedCrossSection(_OpenObject):
    def __init__(self, id_, name, cross_section):
        _store(self, locals())
        self.bars = []
        self.stirrups = []

    def create_bar(self, coordinates, diameter, material):
        bar = ReinforcedBar(coordinates, diameter, material)
        self.bars.append(bar)
        return bar

    def create_bar_layer(self, *, origin, diameter, material, number_of_bars, delta_y=None, delta_z=None):
        step_y = (delta_y or 0.0) / (number_of_bars - 1)
        step_z = (delta_z or 0.0) / (number_of_bars - 1)
        for i in range(number_of_bars):
            self.create_bar((origin[0] + i * step_y, origin[1] + i * step_z), diameter, material)

    def create_stirrup(self, points, diameter, material, distance, shear_check=None, torsion_check=None,
                       mandrel_diameter_factor=None, anchorage_length=None):
        stirrup = Stirrup(points, diameter, material, distance, shear_check, torsion_check, mandrel_diameter_factor,
                          anchorage_length)
        self.stirrups.append(stirrup)
        return stirrup


# ---- check members and sections -----------------------------------------------------------------

class CheckMember(_OpenObject):
    pass


class CheckMember1D(CheckMember):
    def __init__(self, id_, name):
        _store(self, locals())


class CheckSectionExtreme(_OpenObject):
    def __init__(self, description, accidental, fatigue, frequent, fundamental, characteristic, quasi_permanent):
        _store(self, locals())


class CheckSection(_OpenObject):
    pass


class StandardCheckSection(CheckSection):
    def __init__(self, id_, description, member, reinf_section):
        _store(self, locals())
        self.extremes = []

    def create_extreme(self, *, description=None, accidental=None, fatigue=None, frequent=None, fundamental=None,
                       characteristic=None, quasi_permanent=None):
        if not description:
            description = f"{self.description} - E {len(self.extremes) + 1}"
        extreme = CheckSectionExtreme(description, accidental, fatigue, frequent, fundamental, characteristic,
                                      quasi_permanent)
        self.extremes.append(extreme)
        return extreme


class ConcreteMemberDataEc2(_OpenObject):
    def __init__(self, member, member_type, two_way_slab_type, calculation_setup, coeff_kx_for_wmax,
                 exposure_class_data, creep_coefficient, relative_humidity):
        _store(self, locals())
