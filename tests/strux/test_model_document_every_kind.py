"""A model with objects of every kind, written out and sent through the template service."""
import json
from xml.etree import ElementTree

from ostrel.external.strux import object as so
from ostrel.external.strux.strux import OutputFileParser, StruxAnalysis
from load_model import frame
from test_strux_model_document import KEYS


def every_kind():
    fx = frame()
    m, mat = fx.model, so.Material(1, "C30/37")
    n1, n2, n3, n4 = fx.nodes
    m.update_concrete_material(3, "C30/37", so.Concrete.ECPart.GENERAL, e_modulus=33e9)
    m.update_concrete_material(4, "C35/45", so.Concrete.ECPart.BRIDGES, fck=35e6)
    layer = m.create_layer(comment="all")
    m.create_orthotropy("O", mat, 0.2, D11=1.0)
    circular = m.create_circular_cross_section("C", mat, 0.3)
    m.create_circular_hollow_cross_section("CH", mat, 0.3, 0.01)
    m.create_circular_composed_cross_section("CC", mat, mat, 0.3, 0.01)
    m.create_numerical_cross_section("N", mat, A=0.1)
    m.create_library_cross_section(so.LibraryCrossSection.Section.I, "IPE200", mat)
    element = m.create_general_cross_section_element("E", so.GeneralCrossSectionElement.Type.POLYGON,
                                                     [(0, 0), (1, 0), (1, 1)], material=mat)
    m.create_general_cross_section([element])
    second = m.create_beam(n2, n3, circular, layer=layer)
    m.create_cross_link(fx.beam, second)
    span = m.create_arbitrary_profile_span(4.0, so.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, circular, circular,
                                           so.ArbitraryProfileSpan.Alignment.DEFAULT)
    m.create_arbitrary_profile("AP", second, so.ArbitraryProfile.CDef.RELATIVE, circular, [span])
    m.create_section_on_beam("SB", fx.beam, so.SectionOnBeam.CDef.RELATIVE, 0.5, so.SectionOnBeam.Origin.FROM_START,
                             1, 0.0)
    m.create_section_on_plane((0, 0, 0), (4, 4, 0), name="SP")
    m.create_rigid_arm("RA", n1, n3, True, False)
    m.create_selection("Sel", [fx.beam, n1])
    m.create_circular_plane(n3, 2.0, 0.2, material=mat, axis=(0, 0, 1))
    m.create_open_slab("OS", fx.plane, [n1, n2, n3])
    m.create_integration_strip(fx.plane, (0, 2, 0), (4, 2, 0), 1.0)
    m.create_averaging_strip(fx.plane, strip_type=so.AveragingStrip.Type.POINT, point_1=(2, 2, 0), width=1.0,
                             length=1.0, angle=0.0, direction=so.AveragingStrip.Direction.BOTH)

    ps, psl, ls, hp = so.PointSupport, so.PointSupportLine, so.LineSupport, so.HingeOnPlane
    m.create_hinge_on_beam(fx.beam, so.HingeOnBeam.Position.END, freedom_fiz=so.HingeOnBeam.Freedom.FREE)
    m.create_point_support("PS", n1, ps.Type.STANDARD, (ps.Freedom.RIGID,) * 6, (0,) * 6, ps.CSys.GLOBAL,
                           angle=(0, 0, 90))
    m.create_point_support_on_beam(fx.beam, z=psl.Freedom.FLEXIBLE, stiffness_z=1e6, c_def=psl.CDef.RELATIVE,
                                   position_x=0.5)
    m.create_line_support_on_beam(second, z=ls.Freedom.NONLINEAR, stiffness_z=1e6, function_z=fx.function)
    m.create_line_support_on_plane((fx.plane, 2), z=ls.Freedom.RIGID)
    m.create_line_support_on_plane(fx.edge, x=ls.Freedom.RIGID)
    m.create_surface_support(fx.plane, fx.subsoil)
    m.create_hinge_on_plane((fx.plane, 3), ux=hp.Freedom.FREE)
    m.create_result_class("RC", [fx.combination], [fx.nonlinear])
    m.create_point_load_node(n2, fx.load_case, -1e3, direction=so.PointLoadNode.Direction.Z, angle=(1, 2, 3))
    m.create_point_load("P", fx.variable, fx.beam, so.PointLoad.Direction.Z, so.PointLoad.Type.FORCE, -2e3,
                        c_def=so.PointLoad.CDef.RELATIVE, position_x=0.25, angle=(0, 0, 0))
    m.create_point_moment_node(n3, fx.load_case, 5.0, so.PointMomentNode.Direction.X)
    ll = so.LineLoad
    m.create_line_load("LL", fx.load_case, fx.beam, ll.Type.FORCE, ll.Distribution.UNIFORM, -1e3, -1e3,
                       ll.Direction.Z, 0.0, 1.0, ll.CDef.RELATIVE, ll.CSys.GLOBAL, ll.Origin.FROM_START, 0.0, 0.0)
    m.create_line_moment_on_beam(fx.beam, fx.load_case, 2.0)
    m.create_line_moment_on_plane((fx.plane, 1), 3.0, load_case=fx.load_case)
    m.create_line_load_on_plane(fx.edge, 4.0, 5.0, load_case=fx.variable)
    sl = so.SurfaceLoad
    m.create_surface_load("SL", fx.load_case, fx.plane, sl.Direction.Z, sl.Type.FORCE, -5e3, sl.CSys.GLOBAL,
                          sl.Location.LENGTH)
    tl = so.ThermalLoad
    m.create_thermal_load("TL", fx.load_case, fx.beam, tl.Distribution.CONSTANT, 10.0, None, None, None, None,
                          0.0, 1.0, tl.CDef.RELATIVE, tl.Origin.FROM_START)
    m.create_thermal_surface_load("TS", fx.load_case, fx.plane, top_delta=5.0, bottom_delta=-5.0)
    m.create_free_surface_load("FS", fx.load_case, so.FreeLoad.Direction.Z, -1.0,
                               points=[(0, 0), (2, 0), (2, 2)], selection=[fx.plane],
                               distribution=so.FreeSurfaceLoad.Distribution.UNIFORM)
    m.create_free_line_load("FL", fx.variable, (0, 0), (1, 1), so.FreeLoad.Direction.Z, -1.0, -2.0)
    m.create_free_point_load("FP", fx.variable, so.FreeLoad.Direction.Z, -3.0, (1, 1))
    return m


def collection(model, key):
    if key in ("concrete_en1992_1_1", "concrete_en1992_2"):
        part = so.Concrete.ECPart.GENERAL if key.endswith("1_1") else so.Concrete.ECPart.BRIDGES
        return [c for c in model.concrete_materials if c.ec_part == part]
    if key in ("cross_sections", "numerical_cross_sections"):
        numerical = key.startswith("numerical")
        return [c for c in model.cross_sections if isinstance(c, so.NumericalCrossSection) == numerical]
    return getattr(model, key)


def written(objects):
    return json.loads(json.dumps(objects, default=lambda o: o._serialize()))


def test_every_object_is_written_under_its_key():
    model = every_kind()
    xml, definition = model.generate_xml_input()
    # The stand-in service puts the document it was sent into its input file, which names its definition file.
    assert StruxAnalysis.get_xml_def_name(xml) == "strux_input.def"
    document = json.loads(ElementTree.parse(xml).getroot().find("strux:model", OutputFileParser._NS).text)
    assert list(document) == KEYS and document == model._serialize()
    for key in KEYS:
        objects = collection(model, key)
        if key in ("mesh_setup", "solver_setup", "project_data"):
            assert document[key] == written(objects)
            continue
        assert objects, f"no object under {key}"
        assert document[key] == written(list(objects))
    assert ElementTree.parse(definition).getroot().tag == f"{{{OutputFileParser._NS['strux']}}}definition"
