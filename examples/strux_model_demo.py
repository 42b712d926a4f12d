"""Demonstration: a small structural model built through the factories of `Model`.

A portal frame with a roof slab: nodes, cross sections, beams, a plane with an
opening and an internal edge, a circular plate, result positions, supports,
load cases, loads and a combination. The model numbers and names its objects;
the demonstration prints a summary of its model document, the JSON data that
`generate_xml_input` sends to the template service, and the input files that
come back (from the platform's stand-in service, which fills no template: its
input file holds the model document). `strux_analysis_demo.py` runs them.
"""
from demo_support import print_summary
from ostrel.external.strux.strux import Model, StruxAnalysis
from ostrel.external.strux.object import (AveragingStrip, GeneralCrossSectionElement, LibraryCrossSection,
                                          LineLoad, LoadCase, LoadCombination, LoadGroup, Material, MeshSetup, Plane,
                                          PointSupport)


def build() -> Model:
    model = Model(mesh_setup=MeshSetup(average_1d=0.5, average_2d=0.5))
    concrete = Material(122, "C30/37")
    steel = Material(125, "S355")

    frame = model.create_layer("frame", comment="columns and girder")
    corners = [model.create_node(f"K{i + 1}", x, 0.0, z)
               for i, (x, z) in enumerate([(0.0, 0.0), (0.0, 4.0), (8.0, 4.0), (8.0, 0.0)])]
    column = model.create_rectangular_cross_section("column 300x300", concrete, 0.3, 0.3)
    girder = model.create_library_cross_section(LibraryCrossSection.Section.I, "IPE300", steel)
    outline = model.create_general_cross_section_element(
        "outline", GeneralCrossSectionElement.Type.POLYGON, [(0, 0), (0.4, 0), (0.4, 0.2), (0, 0.2)],
        material=concrete)
    model.create_general_cross_section([outline], name="edge beam")
    model.create_beam(corners[0], corners[1], column, layer=frame)
    girder_beam = model.create_beam(corners[1], corners[2], girder, layer=frame)
    model.create_beam(corners[3], corners[2], column, layer=frame)

    roof_corners = [model.create_node(f"R{i + 1}", x, y, 4.0)
                    for i, (x, y) in enumerate([(0.0, 0.0), (8.0, 0.0), (8.0, 6.0), (0.0, 6.0)])]
    roof = model.create_plane(roof_corners, 0.25, material=concrete, plane_type=Plane.Type.PLATE)
    hole = [model.create_node(f"H{i + 1}", x, y, 4.0)
            for i, (x, y) in enumerate([(3.0, 2.0), (5.0, 2.0), (5.0, 4.0), (3.0, 4.0)])]
    model.create_open_slab("skylight", roof, hole)
    model.create_internal_edge(roof, roof_corners[0], roof_corners[2])
    center = model.create_node("C", 12.0, 3.0, 0.0)
    model.create_circular_plane(center, 3.0, 0.2, material=concrete)

    model.create_integration_strip(roof, (0.0, 3.0, 4.0), (8.0, 3.0, 4.0), 1.0)
    model.create_averaging_strip(roof, strip_type=AveragingStrip.Type.POINT, point_1=(4.0, 1.0, 4.0), width=1.0,
                                 length=2.0, angle=0.0, direction=AveragingStrip.Direction.LONGITUDINAL)
    model.create_section_on_plane((0.0, 1.0, 4.0), (8.0, 1.0, 4.0), name=None)

    for i, foot in enumerate((corners[0], corners[3]), 1):
        model.create_point_support(f"S{i}", foot, PointSupport.Type.STANDARD, [PointSupport.Freedom.RIGID] * 6,
                                   [0.0] * 6, PointSupport.CSys.GLOBAL)
    permanent = model.create_load_group("permanent", LoadGroup.LoadOption.PERMANENT)
    dead = model.create_permanent_load_case("self weight", "self weight", permanent,
                                            LoadCase.PermanentLoadType.SELF_WEIGHT, LoadCase.Direction.NEG_Z)
    finishes = model.create_permanent_load_case("finishes", "finishes on the girder", permanent,
                                                LoadCase.PermanentLoadType.STANDARD)
    model.create_line_load("finishes", finishes, girder_beam, LineLoad.Type.FORCE, LineLoad.Distribution.UNIFORM,
                           -12.0e3, -12.0e3, LineLoad.Direction.Z, 0.0, 1.0, LineLoad.CDef.RELATIVE,
                           LineLoad.CSys.GLOBAL, LineLoad.Origin.FROM_START, 0.0, 0.0)
    model.create_point_load_node(corners[2], finishes, -25.0e3)
    model.create_load_combination("ULS", LoadCombination.Type.LINEAR_ULTIMATE, {dead: 1.35, finishes: 1.35})
    return model


def main() -> None:
    model = build()
    print("== The model's objects, numbered and named by its factories")
    for kind in ("layers", "nodes", "cross_sections", "beams", "planes", "open_slabs", "internal_edges",
                 "integration_strips", "averaging_strips", "sections_on_plane", "point_supports", "load_groups",
                 "load_cases", "line_loads", "point_loads_node", "load_combinations"):
        print(f"  {kind}: " + ", ".join(f"{o.object_id} {o.name}" for o in getattr(model, kind)))
    print("== The model document: what each key holds, and the first line load in full")
    print_summary(model._serialize(), "line_loads")
    print("== Its input files from the template service")
    input_file, definition_file = model.generate_xml_input()
    print(f"  input file: {len(input_file.getvalue())} bytes, naming the definition file "
          f"{StruxAnalysis.get_xml_def_name(input_file)!r} ({len(definition_file.getvalue())} bytes)")

if __name__ == "__main__":
    main()
