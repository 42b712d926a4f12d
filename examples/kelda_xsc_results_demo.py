"""Demonstration: a cross-section check run on the (stand-in) worker, and its per-section results read
from its result file.

The beam of `kelda_xsc_demo.py` is checked at two sections, at midspan and at a support. No check program
runs here: the worker runs the stub `kelda_xsc_stub.py`, which calculates nothing and writes its result
file in the program's format (UTF-16 XML), one made-up result per extreme of each section of the model.
"""
from demo_support import stub, worker
from ostrel.errors import ParsingError
from ostrel.external.kelda_xsc.kelda_xsc import KeldaXscAnalysis, Model, OutputFileParser, RectSection, \
    XscOutputFileParser
from ostrel.external.kelda_xsc.objects import ConcreteMaterial, LoadingULS, ReinforcementMaterial


def beam_at_two_sections() -> Model:
    """The midspan section of the beam with one extreme, its support section with two."""
    model = Model()
    concrete = model.create_concrete_material(ConcreteMaterial.C30_37)
    steel = model.create_reinforcement_material(ReinforcementMaterial.B_500B)
    for name, extremes in [("Midspan", ["Midspan ULS"]), ("Support", ["Support ULS", "Support ULS, crane"])]:
        section = model.create_beam(RectSection(0.3, 0.5), concrete, name=name, design_member_name="Beam 1")
        section.create_bar_layer(origin=(-0.1, -0.2), diameter=0.016, material=steel, number_of_bars=3, delta_y=0.2)
        section.create_bar_layer(origin=(-0.1, 0.2), diameter=0.012, material=steel, number_of_bars=2, delta_y=0.2)
        section.create_stirrup([(-0.12, -0.22), (0.12, -0.22), (0.12, 0.22), (-0.12, 0.22)], 0.008, steel, 0.15,
                               shear_check=True)
        for description in extremes:
            section.create_extreme(description=description, fundamental=LoadingULS())
    return model


def main():
    analysis = KeldaXscAnalysis(beam_at_two_sections().generate_xml_input(), return_xsc_file=True)
    with worker(keldaxsc=stub("kelda_xsc_stub.py")):  # the (stand-in) worker runs only what it is configured to
        analysis.execute(timeout=60)
    result_file = analysis.get_output_file()
    print("== The check run on the worker by the stub, which calculates nothing: its result file in the")
    print(f"   program's format (UTF-16 XML), {len(result_file.getvalue())} bytes, and as the project file the")
    print(f"   input file handed back, {len(analysis.get_kelda_xsc_file().getvalue())} bytes")

    print("\n== Streaming reader: one section at a time")
    parser = XscOutputFileParser(result_file)
    for section in parser.section_results():
        print(f"section {section.id_}:")
        for i, extreme in enumerate(section.extremes(), 1):
            capacity, shear, crack = extreme["capacity"], extreme["shear"], extreme["crack_width"]
            print(f"  extreme {i}: capacity {capacity['CheckValue']:.2f} ({capacity['Result']}), "
                  f"forces {capacity['Fu']}")
            print(f"             shear {shear['CheckValue']:.2f} (Ved {shear['Ved']} <= Vrd {shear['Vrd']})"
                  + (f", long-term crack width {crack['long']['W']} mm" if crack else ""))
    print("section 2 looked up by id:", parser.section_result(2).capacity())
    try:
        parser.section_result(9)
    except ParsingError as error:
        print("section 9:", error)

    print("\n== Whole-document reader")
    parser = OutputFileParser(result_file)
    print("sections:", parser.section_ids)
    print("crack width of section 1:", parser.crack_width_results(1))
    for entry in parser.raw_results()["ConcreteCheckResults"]:
        (section_id, extremes) = entry["SectionConcreteCheckResult"]
        print(f"extremes of section {section_id['SectionId']}:",
              [extreme["ExtremeResult"][0]["Description"] for extreme in extremes["ExtremeResults"]])


if __name__ == "__main__":
    main()
