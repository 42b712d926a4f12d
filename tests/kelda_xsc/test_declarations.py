"""Declared members of the cross-section classes: order, kinds, signatures, annotations, defaults, docs."""
import inspect

import pytest

from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc.objects import (BarSurface, ConcAggregateType, ConcCementClass, ConcDiagramType,
                                               ReinfClass, ReinfDiagramType, ReinfFabrication, ReinfType)

R, Q, P = ConcCementClass.R, ConcAggregateType.QUARTZITE, ConcDiagramType.PARABOLIC
CONCRETE = ("e_modulus: 'float' = 32800, g_modulus: 'float' = 13667, poisson: 'float' = 0.2, "
            "unit_mass: 'float' = 2500, specific_heat: 'float' = 0.6, thermal_expansion: 'float' = 1e-05, "
            "thermal_conductivity: 'float' = 45, is_default: 'bool' = False, order_in_code: 'int' = 1, "
            "thermal_state: 'ThermalState' = None, fck_28: 'float' = None, stone_diameter: 'float' = 0.016, "
            f"cement_class: 'ConcCementClass' = {R!r}, aggregate_type: 'ConcAggregateType' = {Q!r}, "
            f"diagram_type: 'ConcDiagramType' = {P!r}, silica_fume: 'bool' = False, "
            "plain_concrete_diagram: 'bool' = False, dep_params: 'ConcDependentParams' = None")
REINFORCEMENT = ("e_modulus: 'float' = 200000, g_modulus: 'float' = 83333, poisson: 'float' = 0.2, "
                 "unit_mass: 'float' = 7850, specific_heat: 'float' = 0.6, thermal_expansion: 'float' = 1e-05, "
                 "thermal_conductivity: 'float' = 45, is_default: 'bool' = False, order_in_code: 'int' = 1, "
                 f"thermal_state: 'ThermalState' = None, bar_surface: 'BarSurface' = {BarSurface.RIBBED!r}, "
                 "fyk: 'float' = None, ftk_by_fyk: 'float' = None, epsuk: 'float' = None, ftk: 'float' = None, "
                 f"class_: 'ReinfClass' = {ReinfClass.B!r}, type_: 'ReinfType' = {ReinfType.BARS!r}, "
                 f"fabrication: 'ReinfFabrication' = {ReinfFabrication.HOT_ROLLED!r}, "
                 f"diagram_type: 'ReinfDiagramType' = {ReinfDiagramType.BILINEAR_INCLINED!r}")
MEMBER_OPTIONS = ("calculation_control: 'CalculationSetup' = None, name: 'str' = None, xsc_name: 'str' = None, "
                  "design_member_name: 'str' = None, exposure_classes: 'ExposureClassesDataEc2' = None, "
                  "coeff_kx: 'float' = None, creep_coefficient: 'float' = None, relative_humidity: 'float' = None")
MEMBER_DATA = ("calculation_setup: 'CalculationSetup' = None, coeff_kx_for_wmax: 'float' = None, "
               "exposure_class_data: 'ExposureClassesDataEc2' = None, creep_coefficient: 'float' = None, "
               "relative_humidity: 'float' = None")
SECTION_PARAMETER = ("(self, cross_section_type: 'CrossSectionType', material: 'MatConcrete', name: 'str' = None, "
                     "**parameters: 'Any') -> 'CrossSectionParameter'")
CHECK_SECTION = ("(self, check_member: 'CheckMember', reinf_section: 'ReinforcedCrossSection', "
                 "description: 'str' = None) -> 'CheckSection'")
ABSTRACT = [("__init__", "abstract", "(self) -> 'None'"), ("_type", "abstract property", "-> 'CrossSectionType'"),
            ("_parameters", "abstract property", "-> 'dict'")]

# class: [(member, kind, signature (for a property: its return annotation), documented)]
MEMBERS = {
    "KeldaXscAnalysis": [
        ("__init__", "method", "(self, input_file: 'Union[BytesIO, File]', *, return_result_xml: 'bool' = None, "
                               "return_xsc_file: 'bool' = None)", True),
        ("_handle_execution_error", "method", "(self, message: 'str') -> 'None'", False),
        ("_generate_job_content", "method", "(self) -> '_JobContent'", False),
        ("get_output_file", "method", "(self, *, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'", True),
        ("get_kelda_xsc_file", "method", "(self, *, as_file: 'bool' = False) -> 'Optional[Union[BytesIO, File]]'",
         True),
    ],
    "_Model": [
        ("__init__", "method", "(self, project_data: 'ProjectData' = None, code_settings: 'CodeSettings' = None) "
                               "-> 'None'", False),
        ("project_data", "property", "-> 'ProjectData'", False),
        ("code_settings", "property", "-> 'CodeSettings'", False),
        ("_create_matconcrete_ec2", "method", f"(self, base_material: 'ConcreteMaterial', name: 'str' = None, "
                                              f"{CONCRETE}) -> 'MatConcreteEc2'", False),
        ("_create_matreinforcement_ec2", "method", f"(self, base_material: 'ReinforcementMaterial', name: 'str' = "
                                                   f"None, {REINFORCEMENT}) -> 'MatReinforcementEc2'", False),
        ("_create_cross_section_component", "method", "(self, name: 'str' = None) -> 'CrossSectionComponent'",
         False),
        ("_create_cross_section_parameter", "method", SECTION_PARAMETER, False),
        ("_create_reinforced_cross_section", "method", "(self, cross_section: 'CrossSection', name: 'str' = None) "
                                                       "-> 'ReinforcedCrossSection'", False),
        ("_create_check_member1d", "method", "(self, name: 'str' = None) -> 'CheckMember1D'", False),
        ("_add_check_section", "method", CHECK_SECTION, False),
        ("_add_member_data_ec2", "method", f"(self, member: 'CheckMember', member_type: 'MemberType', "
                                           f"two_way_slab_type: 'TwoWaySlabType', {MEMBER_DATA}) -> 'None'", False),
        ("generate_xml_input", "method", "(self, *, as_file: 'bool' = False) -> 'Union[BytesIO, File]'", True),
        ("_serialize", "method", "(self) -> 'Dict[str, Tuple[str, dict]]'", False),
    ],
    "_EnumEncoder": [("default", "method", "(self, o: 'Any') -> 'Any'", False)],
    "OpenModel": [
        ("__init__", "method", "(self, *, project_data: 'ProjectData' = None, code_settings: 'CodeSettings' = "
                               "None) -> 'None'", True),
        ("create_matconcrete_ec2", "method", f"(self, base_material: 'ConcreteMaterial', name: 'str' = None, *, "
                                             f"{CONCRETE}) -> 'MatConcreteEc2'", True),
        ("create_matreinforcement_ec2", "method", f"(self, base_material: 'ReinforcementMaterial', name: 'str' = "
                                                  f"None, *, {REINFORCEMENT}) -> 'MatReinforcementEc2'", True),
        ("create_cross_section_component", "method", "(self, name: 'str' = None) -> 'CrossSectionComponent'", True),
        ("create_cross_section_parameter", "method", SECTION_PARAMETER, True),
        ("create_reinforced_cross_section", "method", "(self, cross_section: 'CrossSection', name: 'str' = None) "
                                                      "-> 'ReinforcedCrossSection'", True),
        ("create_check_member1d", "method", "(self, name: 'str' = None) -> 'CheckMember1D'", True),
        ("add_check_section", "method", CHECK_SECTION, True),
        ("add_member_data_ec2", "method", f"(self, member: 'CheckMember', member_type: 'MemberType', "
                                          f"two_way_slab_type: 'TwoWaySlabType', *, {MEMBER_DATA}) -> 'None'", True),
    ],
    "_SectionPrototype": [(*m, False) for m in ABSTRACT],
    "SectionPrototype1D": [(*m, False) for m in ABSTRACT],
    "RectSection": [
        ("__init__", "method", "(self, width: 'float', height: 'float')", True),
        ("_type", "property", "-> 'CrossSectionType'", False),
        ("_parameters", "property", "-> 'dict'", False),
    ],
    "GeneralShape": [
        ("__init__", "method", "(self, outline: 'Sequence[Tuple[float, float]]', *, "
                               "openings: 'Sequence[Sequence[Tuple[float, float]]]' = None)", True),
        ("_type", "property", "-> 'CrossSectionType'", False),
        ("_parameters", "property", "-> 'dict'", False),
    ],
    "_SectionPrototype2D": [("__init__", "abstract", "(self, thickness: 'float')", False),
                            *[(*m, False) for m in ABSTRACT[1:]]],
    "Member": [
        ("__init__", "method", "(self, xsc: 'ReinforcedCrossSection', check_section: 'CheckSection')", False),
        ("bars", "property", "-> 'List[ReinforcedBar]'", False),
        ("stirrups", "property", "-> 'List[Stirrup]'", False),
        ("extremes", "property", "-> 'List[CheckSectionExtreme]'", False),
        ("create_bar", "method", "(self, coordinates: 'Tuple[float, float]', diameter: 'float', "
                                 "material: 'MatReinforcement') -> 'None'", True),
        ("create_bar_layer", "method", "(self, *, origin: 'Tuple[float, float]', diameter: 'float', "
                                       "material: 'MatReinforcement', number_of_bars: 'int', delta_y: 'float' = None, "
                                       "delta_z: 'float' = None) -> 'None'", True),
        ("create_stirrup", "method", "(self, points: 'Sequence[Union[Tuple[float, float], Tuple[Tuple[float, float], "
                                     "Tuple[float, float]]]]', diameter: 'float', material: 'MatReinforcement', "
                                     "distance: 'float', shear_check: 'bool' = None, torsion_check: 'bool' = None, "
                                     "mandrel_diameter_factor: 'float' = None, anchorage_length: 'float' = None) "
                                     "-> 'None'", True),
        ("create_extreme", "method", "(self, *, description: 'str' = None, accidental: 'LoadingULS' = None, "
                                     "fatigue: 'FatigueLoading' = None, frequent: 'LoadingSLS' = None, "
                                     "fundamental: 'LoadingULS' = None, characteristic: 'LoadingSLS' = None, "
                                     "quasi_permanent: 'LoadingSLS' = None) -> 'None'", True),
    ],
    "Model": [
        ("__init__", "method", "(self, *, project_data: 'ProjectData' = None, code_settings: 'CodeSettings' = "
                               "None) -> 'None'", True),
        ("create_concrete_material", "method",
         f"(self, base_material: 'ConcreteMaterial', name: 'str' = None, *, unit_mass: 'float' = 2500, "
         f"fck: 'float' = None, stone_diameter: 'float' = 0.016, cement_class: 'ConcCementClass' = {R!r}, "
         f"aggregate_type: 'ConcAggregateType' = {Q!r}, diagram_type: 'ConcDiagramType' = {P!r}, "
         "silica_fume: 'bool' = False, plain_concrete_diagram: 'bool' = False, "
         "dep_params: 'ConcDependentParams' = None) -> 'MatConcreteEc2'", True),
        ("create_reinforcement_material", "method",
         "(self, base_material: 'ReinforcementMaterial', name: 'str' = None, *, unit_mass: 'float' = 7850, "
         "e_modulus: 'float' = 200000, fyk: 'float' = None, ftk_by_fyk: 'float' = None, epsuk: 'float' = None, "
         f"type_: 'ReinfType' = {ReinfType.BARS!r}, bar_surface: 'BarSurface' = {BarSurface.RIBBED!r}, "
         f"class_: 'ReinfClass' = {ReinfClass.B!r}, fabrication: 'ReinfFabrication' = "
         f"{ReinfFabrication.HOT_ROLLED!r}, diagram_type: 'ReinfDiagramType' = "
         f"{ReinfDiagramType.BILINEAR_INCLINED!r}) -> 'MatReinforcementEc2'", True),
        ("_create_1d_section", "method",
         "(self, member_type: 'MemberType', cs: 'SectionPrototype1D', material: 'MatConcrete', "
         "calculation_control: 'CalculationSetup' = None, name: 'str' = None, xsc_name: 'str' = None, "
         "exposure_classes: 'ExposureClassesDataEc2' = None, coeff_kx: 'float' = None, "
         "creep_coefficient: 'float' = None, relative_humidity: 'float' = None, *, "
         "design_member_name: 'str' = None) -> 'Tuple[ReinforcedCrossSection, CheckSection]'", False),
        ("create_beam", "method", f"(self, cs: 'SectionPrototype1D', material: 'MatConcrete', *, {MEMBER_OPTIONS}) "
                                  "-> 'Beam'", True),
        ("create_compression_member", "method", f"(self, cs: 'SectionPrototype1D', material: 'MatConcrete', *, "
                                                f"{MEMBER_OPTIONS}) -> 'CompressionMember'", True),
        ("create_one_way_slab", "method", f"(self, cs: 'SectionPrototype1D', material: 'MatConcrete', *, "
                                          f"{MEMBER_OPTIONS}) -> 'OneWaySlab'", True),
    ],
}


@pytest.mark.parametrize("class_name", MEMBERS)
def test_members_in_order_with_their_declarations(class_name):
    cls = getattr(kx, class_name)
    declared = [n for n in vars(cls) if (not n.startswith("__") or n == "__init__") and n != "_abc_impl"]
    assert declared == [m[0] for m in MEMBERS[class_name]]
    for name, kind, signature, documented in MEMBERS[class_name]:
        value = vars(cls)[name]
        if kind.endswith("property"):
            assert isinstance(value, property) and value.fset is None and value.fdel is None
            fn = value.fget
            assert f"-> {fn.__annotations__['return']!r}" == signature
            assert list(inspect.signature(fn).parameters) == ["self"]
        else:
            fn = value
            assert str(inspect.signature(fn)) == signature, name
        assert getattr(fn, "__isabstractmethod__", False) == kind.startswith("abstract"), name
        assert (fn.__doc__ is not None) == documented, name
        assert fn.__qualname__ == f"{class_name}.{name}"
        assert fn.__module__ == "ostrel.external.kelda_xsc.kelda_xsc"


def test_defaults_are_kept_as_declared_and_made_once():
    private = kx._Model._create_matconcrete_ec2
    assert private.__kwdefaults__ is None and len(private.__defaults__) == 19
    assert kx._Model._create_matreinforcement_ec2.__kwdefaults__ is None
    assert len(kx._Model._create_matreinforcement_ec2.__defaults__) == 20
    assert kx.OpenModel.create_matconcrete_ec2.__defaults__ == (None,)
    assert len(kx.OpenModel.create_matreinforcement_ec2.__kwdefaults__) == 19
    kwdefaults = kx.Model.create_concrete_material.__kwdefaults__
    assert kwdefaults["cement_class"] is ConcCementClass.R
    assert type(kwdefaults["unit_mass"]) is int and kwdefaults["unit_mass"] == 2500
    assert type(private.__defaults__[1]) is int
    assert kx.Model._create_1d_section.__defaults__ == (None,) * 7
    assert kx.Model._create_1d_section.__kwdefaults__ == {"design_member_name": None}
    assert kx.Model.create_beam.__defaults__ is None and kx.Model.create_beam.__kwdefaults__ == dict.fromkeys(
        ["calculation_control", "name", "xsc_name", "design_member_name", "exposure_classes", "coeff_kx",
         "creep_coefficient", "relative_humidity"])
    assert "return" not in kx.RectSection.__init__.__annotations__
    assert kx._Model.__init__.__annotations__["return"] == "None"


def test_rebinding_an_enumeration_leaves_the_defaults(monkeypatch):
    monkeypatch.setattr(kx, "ConcCementClass", None)
    assert kx.Model.create_concrete_material.__kwdefaults__["cement_class"] is ConcCementClass.R


def test_abstract_prototypes_cannot_be_made():
    for make in (kx._SectionPrototype, kx.SectionPrototype1D, lambda: kx._SectionPrototype2D(0.2)):
        with pytest.raises(TypeError, match="abstract"):
            make()
    assert kx._SectionPrototype.__abstractmethods__ == {"__init__", "_type", "_parameters"}
    assert kx.RectSection.__abstractmethods__ == frozenset()
