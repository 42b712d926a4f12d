"""Designs a small reinforced concrete beam with the Kelda XSC design model and prints a summary of its model
document.

The beam is 300 mm wide and 500 mm high, in C30/37 concrete, with three bars of 16 mm at the bottom, two of
12 mm at the top and stirrups of 8 mm every 150 mm; one extreme is added for the ultimate limit state.
"""
from demo_support import print_summary
from ostrel.external.kelda_xsc.kelda_xsc import Model, RectSection
from ostrel.external.kelda_xsc.objects import ConcreteMaterial, LoadingULS, ReinforcementMaterial


def design_beam() -> Model:
    model = Model()
    concrete = model.create_concrete_material(ConcreteMaterial.C30_37)
    steel = model.create_reinforcement_material(ReinforcementMaterial.B_500B)
    beam = model.create_beam(RectSection(0.3, 0.5), concrete, name="Midspan", design_member_name="Beam 1")
    beam.create_bar_layer(origin=(-0.1, -0.2), diameter=0.016, material=steel, number_of_bars=3, delta_y=0.2)
    beam.create_bar((-0.1, 0.2), 0.012, steel)
    beam.create_bar((0.1, 0.2), 0.012, steel)
    beam.create_stirrup([(-0.12, -0.22), (0.12, -0.22), (0.12, 0.22), (-0.12, 0.22)], 0.008, steel, 0.15,
                        shear_check=True)
    beam.create_extreme(description="Midspan ULS", fundamental=LoadingULS())
    print(f"{len(beam.bars)} bars, {len(beam.stirrups)} stirrup, {len(beam.extremes)} extreme")
    return model


if __name__ == "__main__":
    model = design_beam()
    print("model document: what each key holds, and the check section in full")
    print_summary(model._serialize(), "check_section_list")
    print(f"input file: {len(model.generate_xml_input().getvalue())} bytes")
