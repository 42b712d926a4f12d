"""Collections, numbering, default names, read-only views and the membership checks of the model."""
import copy
from unittest import mock

import pytest

from ostrel.external.strux import object as so
from ostrel.external.strux import strux
from ostrel.external.strux.strux import Model
from leakcheck import assert_no_leak, raising

MAT = so.Material(1, "C30/37")


@pytest.fixture
def model():
    return Model()


def frame(model, nodes=2):
    """`nodes` nodes, a cross section and a beam between the first two."""
    ns = [model.create_node(f"K{i}", i, 0, 0) for i in range(nodes)]
    cs = model.create_rectangular_cross_section("R", MAT, 0.2, 0.4)
    return ns, cs, model.create_beam(ns[0], ns[1], cs)


LIST_VIEWS = [
    "concrete_materials", "nonlinear_functions", "subsoils", "orthotropy_objects", "selections", "cross_sections",
    "nodes", "beams", "cross_links", "arbitrary_profiles", "hinges_on_beam", "hinges_on_plane", "sections_on_beam",
    "sections_on_plane", "planes", "open_slabs", "internal_edges", "rigid_arms", "point_supports",
    "point_supports_line", "line_supports_line", "line_supports_surface", "surface_supports", "load_cases",
    "load_groups", "load_combinations", "nonlinear_load_combinations", "result_classes", "point_loads_node",
    "point_loads", "point_moments_node", "line_loads", "line_moments_on_beam", "line_moments_on_plane",
    "line_force_surface_list", "surface_loads", "thermal_loads", "thermal_surface_loads", "free_surface_loads",
    "free_line_loads", "free_point_loads", "integration_strips", "averaging_strips",
]

PRIVATE = [
    "_layers", "_cross_sections", "_general_cross_section_elements", "_concrete_materials", "_subsoils",
    "_nonlinear_functions", "_orthotropy_objects", "_selections", "_nodes", "_beams", "_cross_links",
    "_arbitrary_profile_spans", "_arbitrary_profiles", "_hinges_on_beam", "_hinges_on_plane", "_sections_on_beam",
    "_planes", "_open_slabs", "_internal_edges", "_rigid_arms", "_point_supports", "_point_supports_line",
    "_line_supports_line", "_line_supports_surface", "_surface_supports", "_load_cases", "_load_groups",
    "_load_combinations", "_nonlinear_load_combinations", "_result_classes", "_point_loads", "_point_loads_node",
    "_point_moments_node", "_line_loads", "_line_moments_on_beam", "_line_moments_on_plane",
    "_line_force_surface_list", "_surface_loads", "_thermal_loads", "_thermal_surface_loads",
    "_free_surface_loads", "_free_line_loads", "_free_point_loads", "_integration_strips", "_averaging_strips",
    "_sections_on_plane", "_mesh_setup", "_solver_setup", "_project_data",
]


def test_new_model_has_its_attributes_in_order_and_empty_views(model):
    assert list(vars(model)) == PRIVATE
    assert model._layers == {} and all(getattr(model, a) == [] for a in PRIVATE[1:46])
    assert len({id(getattr(model, a)) for a in PRIVATE[:46]}) == 46
    assert model.layers == () and all(getattr(model, v) == () for v in LIST_VIEWS)
    assert type(model.mesh_setup) is so.MeshSetup and type(model.solver_setup) is so.SolverSetup
    assert type(model.project_data) is so.ProjectData
    assert model.mesh_setup is not Model().mesh_setup


def test_settings_are_taken_when_true_and_shared():
    mesh, solver, project = so.MeshSetup(), so.SolverSetup(), so.ProjectData()
    a = Model(mesh_setup=mesh, solver_setup=solver, project_data=project)
    b = Model(mesh_setup=mesh)
    assert (a.mesh_setup, a.solver_setup, a.project_data) == (mesh, solver, project)
    assert b.mesh_setup is mesh and b.solver_setup is not solver
    for false in (None, 0, ""):
        assert type(Model(mesh_setup=false).mesh_setup) is so.MeshSetup


def test_views_are_snapshots_and_read_only(model):
    ns, _, _ = frame(model)
    before = model.nodes
    extra = model.create_node("K9", 9, 9, 9)
    assert before == tuple(ns) and model.nodes == (*ns, extra)
    assert model.nodes is not model.nodes
    with pytest.raises(AttributeError):
        model.nodes = ()
    with pytest.raises(AttributeError):
        del model.mesh_setup


def test_numbering_per_collection_and_shared_collections(model):
    ns, cs, beam = frame(model, nodes=3)
    assert [n.object_id for n in ns] == [1, 2, 3] and (beam.object_id, beam.name) == (1, "B1")
    num = model.create_numerical_cross_section("N", MAT)
    lib = model.create_library_cross_section(so.LibraryCrossSection.Section.I, "IPE200", MAT)
    gen_el = model.create_general_cross_section_element("P", so.GeneralCrossSectionElement.Type.POLYGON,
                                                        [(0, 0), (1, 0), (1, 1)], material=MAT)
    gen = model.create_general_cross_section([gen_el], name="")
    assert [c.object_id for c in model.cross_sections] == [1, 2, 3, 4]
    assert (num.name, lib.name, gen.name) == ("N", "CS3", "CS4")
    plane = model.create_plane(ns, 0.2, material=MAT)
    circle = model.create_circular_plane(ns[0], 2, 0.2, material=MAT)
    assert (plane.name, circle.name, circle.object_id) == ("S1", "S2", 2)
    assert model.nodes[-1].object_id == 4


@pytest.mark.parametrize("name, expected", [(None, "B2"), ("", "B2"), ("Girder", "Girder"), (0, "B2"), (7, 7)])
def test_default_names_follow_the_truth_of_the_name(model, name, expected):
    ns, cs, _ = frame(model)
    assert model.create_beam(ns[0], ns[1], cs, name=name).name == expected


@pytest.mark.parametrize("make, name", [
    (lambda m, ns, cs, b: m.create_cross_link(b, b), "CL1"),
    (lambda m, ns, cs, b: m.create_section_on_plane((0, 0, 0), (1, 0, 0), name=None), "SE1"),
    (lambda m, ns, cs, b: m.create_internal_edge(m.create_plane(ns, 0.1, material=MAT), ns[0], ns[1]), "ES1"),
    (lambda m, ns, cs, b: m.create_integration_strip(m.create_plane(ns, 0.1, material=MAT), (0, 0, 0),
                                                     (1, 0, 0), 0.5), "CM1"),
    (lambda m, ns, cs, b: m.create_averaging_strip(m.create_plane(ns, 0.1, material=MAT),
                                                   strip_type=so.AveragingStrip.Type.POINT, point_1=(0, 0, 0),
                                                   width=1, length=1, angle=0,
                                                   direction=so.AveragingStrip.Direction.LONGITUDINAL), "RS1"),
    (lambda m, ns, cs, b: m.create_layer(), "Layer1"),
])
def test_prefixes(model, make, name):
    ns, cs, beam = frame(model)
    assert make(model, ns, cs, beam).name == name


def test_required_names_are_passed_unchanged(model):
    assert model.create_node(None, 0, 0, 0).name is None
    assert model.create_rectangular_cross_section("", MAT, 1, 1).name == ""


# Factories with checks: the call, then the message of each failing argument, in check order.
def check_cases():
    foreign = Model()
    fns, fcs, fbeam = frame(foreign)
    fplane = foreign.create_plane(fns, 0.1, material=MAT)
    flayer = foreign.create_layer()
    fortho = foreign.create_orthotropy("O", MAT, 0.2)
    fspan = foreign.create_arbitrary_profile_span(1, so.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, fcs, fcs,
                                                  so.ArbitraryProfileSpan.Alignment.DEFAULT)
    fel = foreign.create_general_cross_section_element("P", so.GeneralCrossSectionElement.Type.POLYGON,
                                                       [(0, 0)], material=MAT)
    ffun = foreign.create_nonlinear_function("F", so.NonLinearFunction.Type.TRANSLATION,
                                             so.NonLinearFunction.Support.RIGID, so.NonLinearFunction.Support.RIGID,
                                             [(0, 0)])
    CDef = so.ArbitraryProfile.CDef
    return [
        ("create_beam", lambda m, n, c, b, p, s: m.create_beam(fns[0], n[1], c), "Begin node"),
        ("create_beam", lambda m, n, c, b, p, s: m.create_beam(n[0], fns[1], fcs), "End node"),
        ("create_beam", lambda m, n, c, b, p, s: m.create_beam(n[0], n[1], fcs, layer=flayer), "Cross-section"),
        ("create_beam", lambda m, n, c, b, p, s: m.create_beam(n[0], n[1], c, layer=flayer), "Layer"),
        ("create_cross_link", lambda m, n, c, b, p, s: m.create_cross_link(fbeam, fbeam), "Beam 1"),
        ("create_cross_link", lambda m, n, c, b, p, s: m.create_cross_link(b, fbeam), "Beam 2"),
        ("create_arbitrary_profile", lambda m, n, c, b, p, s: m.create_arbitrary_profile("A", fbeam, CDef.ABSOLUTE,
                                                                                        fcs, [fspan]), "Beam"),
        ("create_arbitrary_profile", lambda m, n, c, b, p, s: m.create_arbitrary_profile("A", b, CDef.ABSOLUTE,
                                                                                        fcs, [fspan]),
         "Cross-section"),
        ("create_arbitrary_profile", lambda m, n, c, b, p, s: m.create_arbitrary_profile("A", b, CDef.ABSOLUTE, c,
                                                                                        [s, fspan]),
         "One or more spans"),
        ("create_section_on_beam", lambda m, n, c, b, p, s: m.create_section_on_beam(
            "S", fbeam, so.SectionOnBeam.CDef.RELATIVE, 0.5, so.SectionOnBeam.Origin.FROM_START, 1, 0), "Beam"),
        ("create_rigid_arm", lambda m, n, c, b, p, s: m.create_rigid_arm("R", fns[0], fns[1], True, False),
         "Master node"),
        ("create_rigid_arm", lambda m, n, c, b, p, s: m.create_rigid_arm("R", n[0], fns[1], True, False),
         "Slave node"),
        ("create_plane", lambda m, n, c, b, p, s: m.create_plane([n[0], fns[1]], 0.1, material=MAT,
                                                                internal_nodes=[fns[0]]),
         "One or more corner nodes"),
        ("create_plane", lambda m, n, c, b, p, s: m.create_plane(n, 0.1, material=MAT, internal_nodes=[fns[0]],
                                                                layer=flayer), "One or more internal nodes"),
        ("create_plane", lambda m, n, c, b, p, s: m.create_plane(n, 0.1, material=MAT, layer=flayer,
                                                                orthotropy=fortho), "Layer"),
        ("create_plane", lambda m, n, c, b, p, s: m.create_plane(n, 0.1, material=MAT, orthotropy=fortho),
         "Orthotropy"),
        ("create_circular_plane", lambda m, n, c, b, p, s: m.create_circular_plane(fns[0], 1, 0.1, material=MAT,
                                                                                  internal_nodes=[fns[0]]),
         "Center node"),
        ("create_circular_plane", lambda m, n, c, b, p, s: m.create_circular_plane(n[0], 1, 0.1, material=MAT,
                                                                                  internal_nodes=[fns[0]]),
         "One or more internal nodes"),
        ("create_circular_plane", lambda m, n, c, b, p, s: m.create_circular_plane(n[0], 1, 0.1, material=MAT,
                                                                                  layer=flayer), "Layer"),
        ("create_circular_plane", lambda m, n, c, b, p, s: m.create_circular_plane(n[0], 1, 0.1, material=MAT,
                                                                                  orthotropy=fortho),
         "Orthotropy"),
        ("create_open_slab", lambda m, n, c, b, p, s: m.create_open_slab("O", fplane, [fns[0]]), "Plane"),
        ("create_open_slab", lambda m, n, c, b, p, s: m.create_open_slab("O", p, [n[0], fns[0]]),
         "One or more corner nodes"),
        ("create_internal_edge", lambda m, n, c, b, p, s: m.create_internal_edge(fplane, fns[0], fns[1]), "Plane"),
        ("create_internal_edge", lambda m, n, c, b, p, s: m.create_internal_edge(p, fns[0], fns[1]), "Node 1"),
        ("create_internal_edge", lambda m, n, c, b, p, s: m.create_internal_edge(p, n[0], fns[1]), "Node 2"),
        ("create_integration_strip", lambda m, n, c, b, p, s: m.create_integration_strip(fplane, (0, 0, 0),
                                                                                        (1, 0, 0), 1), "Plane"),
        ("create_averaging_strip", lambda m, n, c, b, p, s: m.create_averaging_strip(
            fplane, strip_type=None, point_1=None, width=1, length=1, angle=0, direction=None), "Plane"),
        ("create_subsoil", lambda m, n, c, b, p, s: m.create_subsoil("S", stiffness=1, nonlinear_function=ffun),
         "Non-linear function"),
        ("create_arbitrary_profile_span", lambda m, n, c, b, p, s: m.create_arbitrary_profile_span(
            1, None, None, fcs, None), "Cross-section start"),
        ("create_arbitrary_profile_span", lambda m, n, c, b, p, s: m.create_arbitrary_profile_span(
            1, None, c, fcs, None), "Cross-section end"),
        ("create_general_cross_section", lambda m, n, c, b, p, s: m.create_general_cross_section([fel]),
         "One or more elements"),
    ]


@pytest.mark.parametrize("factory, make, subject", check_cases(), ids=lambda v: v if isinstance(v, str) else "")
def test_checks_refuse_objects_of_other_models(model, factory, make, subject):
    ns, cs, beam = frame(model, nodes=3)
    plane = model.create_plane(ns, 0.1, material=MAT)
    span = model.create_arbitrary_profile_span(1, so.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, cs, cs,
                                               so.ArbitraryProfileSpan.Alignment.DEFAULT)
    before = {k: list(v) if isinstance(v, list) else dict(v) for k, v in vars(model).items() if k != "_mesh_setup"
              and k != "_solver_setup" and k != "_project_data"}
    with pytest.raises(ValueError) as error:
        make(model, ns, cs, beam, plane, span)
    assert str(error.value) == f"{subject} not defined in current model"
    after = {k: list(v) if isinstance(v, list) else dict(v) for k, v in vars(model).items() if k in before}
    assert after == before


class Same:
    """Equal to everything: what `in` finds in any list."""

    def __eq__(self, other):
        return True

    __hash__ = object.__hash__


class Raising:
    def __eq__(self, other):
        raise RuntimeError("no comparison")

    __hash__ = object.__hash__


def hand_append(m, x):
    m._nodes.append(x)


def hand_replace(m, x):
    m._nodes[m._nodes.index(x)] = so.Node(1, "other", 0, 0, 0)


def hand_reassign(m, x):
    m._nodes = []
    m._nodes = [Raising(), x]  # a new list, usually made in the place of the freed one


# The membership test answers what `x in model._nodes` answers, whatever happened to the list.
MEMBERSHIP = [
    ("made here", lambda m, ns: ns[1], None, True),
    ("made by another model", lambda m, ns: Model().create_node("K", 0, 0, 0), None, False),
    ("equal copy", lambda m, ns: copy.copy(ns[1]), None, False),
    ("object that compares equal", lambda m, ns: Same(), None, True),
    ("object whose comparison raises", lambda m, ns: Raising(), None, RuntimeError),
    ("appended by hand", lambda m, ns: so.Node(9, "x", 0, 0, 0), hand_append, True),
    ("replaced by hand", lambda m, ns: ns[0], hand_replace, False),
    ("after an item inserted by hand", lambda m, ns: ns[1], lambda m, x: m._nodes.insert(0, Raising()),
     RuntimeError),
    ("list reversed by hand", lambda m, ns: ns[0], lambda m, x: m._nodes.reverse(), True),
    ("removed by hand", lambda m, ns: ns[1], lambda m, x: m._nodes.remove(x), False),
    ("list replaced by a tuple", lambda m, ns: ns[1], lambda m, x: setattr(m, "_nodes", tuple(m._nodes)), True),
    ("list replaced twice", lambda m, ns: ns[1], hand_reassign, RuntimeError),
    ("list deleted and set again", lambda m, ns: ns[1],
     lambda m, x: (delattr(m, "_nodes"), m.__dict__.__setitem__("_nodes", [Raising(), x])), RuntimeError),
    ("attributes replaced", lambda m, ns: ns[1], lambda m, x: setattr(m, "__dict__", {**vars(m), "_nodes": [x]}),
     True),
    ("list emptied", lambda m, ns: ns[0], lambda m, x: m._nodes.clear(), False),
]


@pytest.mark.parametrize("case, subject, change, expected", MEMBERSHIP, ids=[c[0] for c in MEMBERSHIP])
def test_membership_is_the_in_operator(model, case, subject, change, expected):
    ns, cs, _ = frame(model)
    model.create_beam(ns[0], ns[1], cs)  # the index is in use before the change
    x = subject(model, ns)
    if change:
        change(model, x)
    if isinstance(expected, type):
        with pytest.raises(expected):
            model.create_beam(x, x, cs)
        return
    if expected:
        assert model.create_beam(x, x, cs).begin_node is x
    else:
        with pytest.raises(ValueError, match="Begin node"):
            model.create_beam(x, x, cs)


def test_membership_with_a_patched_class_that_defines_equality(model):
    class Everything(so.Node):
        def __eq__(self, other):
            return True

        __hash__ = object.__hash__

    with mock.patch("ostrel.external.strux.strux.Node", Everything):
        a = model.create_node("A", 0, 0, 0)
        assert type(a) is Everything
    cs = model.create_rectangular_cross_section("R", MAT, 1, 1)
    stranger = Model().create_node("B", 0, 0, 0)
    assert model.create_beam(stranger, a, cs).begin_node is stranger
    # the class changes after the objects were made: the test sees it at once
    Everything.__eq__ = lambda self, other: NotImplemented
    with pytest.raises(ValueError, match="Begin node"):
        model.create_beam(stranger, a, cs)


def test_objects_keep_working_after_their_model_is_gone():
    m = Model()
    ns, cs, _ = frame(m)
    nodes, sections = m._nodes, m._cross_sections
    del m
    again = Model()
    again._nodes, again._cross_sections = nodes, sections  # lists that another model filled
    assert again.create_beam(ns[0], ns[1], cs).object_id == 1


def test_a_copied_model_shares_its_lists(model):
    ns, cs, _ = frame(model)
    twin = copy.copy(model)
    n = twin.create_node("T", 0, 0, 0)
    assert model.create_beam(n, ns[0], cs).begin_node is n
    assert twin.create_beam(ns[1], n, cs).object_id == 3


def test_layers(model):
    first = model.create_layer("Layer2")
    with pytest.raises(ValueError) as error:
        model.create_layer()
    assert str(error.value) == "Layer 'Layer2' already exists in current model."
    with pytest.raises(ValueError, match="Layer 'Layer2' already"):
        model.create_layer("")
    second = model.create_layer("Top", comment="c", structural_model_only=True, current_used_activity=False)
    assert model.layers == (first, second) and second.object_id == 2
    model._layers[3] = "x"
    with pytest.raises(ValueError, match="^Layer '3' already exists in current model.$"):
        model.create_layer(3)
    ns, cs, _ = frame(model)
    assert model.create_beam(ns[0], ns[1], cs, layer=second).name == "B2"


def test_concrete_updates_are_kept_as_given(model):
    a = model.update_concrete_material(5, "C30/37", so.Concrete.ECPart.GENERAL, fck=30e6)
    b = model.update_concrete_material(5, "C30/37", so.Concrete.ECPart.BRIDGES)
    assert model.concrete_materials == (a, b) and a.object_id == b.object_id == 5


def test_selection_records_its_members_whatever_model_made_them(model):
    other = Model()
    other.create_node("A", 0, 0, 0)
    other.create_node("B", 0, 0, 0)
    node = other.create_node("C", 0, 0, 0)
    ns, cs, beam = frame(model)
    sel = model.create_selection("Sel", iter([node, beam]))
    assert sel._objects == [{"id": 3, "name": "C", "type": "Node"}, {"id": 1, "name": "B1", "type": "Beam"}]
    with pytest.raises(ValueError, match="Selection must have at least 1 object"):
        model.create_selection("Empty", [])
    assert model.create_selection("S2", [beam]).object_id == 2
    with pytest.raises(AttributeError):
        model.create_selection("Bad", [object()])


def test_general_cross_section(model):
    Type = so.GeneralCrossSectionElement.Type
    polygon = model.create_general_cross_section_element("P", Type.POLYGON, [(0, 0), (1, 0), (0, 1)], material=MAT)
    hole = model.create_general_cross_section_element("O", Type.OPENING, [(0.1, 0.1)])
    gcs = model.create_general_cross_section([hole, polygon])
    assert (gcs.object_id, gcs.name) == (1, "CS1")
    for elements in ([], [hole], [polygon, polygon], iter([polygon])):
        with pytest.raises(ValueError, match=r"^GeneralCrossSection should contain \(only\) one element of type "
                                             r"POLYGON$"):
            model.create_general_cross_section(elements)
    assert model._general_cross_section_elements == [polygon, hole]


def test_circular_plane_geometry(model):
    center = model.create_node("N1", 1, 2, 3)
    other = model.create_node("N2", 0, 0, 0)
    plane = model.create_circular_plane(center, 4, 0.2, material=MAT)
    vertex = model.nodes[-1]
    assert (vertex.object_id, vertex.name, (vertex.x, vertex.y, vertex.z)) == (3, "N1_vertex", (1, 4.0, 3))
    assert plane._center_node is center and plane._vertex_node is vertex and plane._corner_nodes == []
    for axis, position in [((0, 1, 0), (1, 2, 1.0)), ((1, 0, 0), (1, 4.0, 3)), ((-3, 0, 0), (1, 4.0, 3)),
                           ((0, 0, 2), (1, 4.0, 3))]:
        model.create_circular_plane(center, 4, 0.2, material=MAT, axis=axis)
        v = model.nodes[-1]
        assert (v.x, v.y, v.z) == position
    assert other.object_id == 2


def test_failed_circular_plane_leaves_the_model_as_it_was(model):
    center = model.create_node("N1", 0, 0, 0)
    with pytest.raises(ValueError):
        model.create_circular_plane(center, 1, 0.2, material=MAT, fem_model=so.Plane.FEMModel.ORTHOTROPIC)
    assert model.nodes == (center,) and model.planes == ()
    assert model.create_node("N2", 0, 0, 0).object_id == 2
    nameless = model.create_node(None, 0, 0, 0)
    with pytest.raises(TypeError):
        model.create_circular_plane(nameless, 1, 0.2, material=MAT)
    assert len(model.nodes) == 3


def test_factories_do_not_leak():
    def build():
        m = Model()
        ns, cs, beam = frame(m)
        m.create_circular_plane(ns[0], 1, 0.1, material=MAT)
        m.create_cross_link(beam, beam)
    assert_no_leak(build, per_round=100)
    m = Model()
    ns, cs, beam = frame(m)
    stranger = Model().create_node("x", 0, 0, 0)
    assert_no_leak(raising(lambda: m.create_beam(stranger, ns[0], cs), ValueError))
    assert_no_leak(raising(lambda: m.create_circular_plane(ns[0], 1, 0.1, material=MAT,
                                                           fem_model=so.Plane.FEMModel.ORTHOTROPIC), ValueError))


def test_a_model_and_its_objects_go_when_the_app_drops_them():
    import gc
    import weakref
    m = Model()
    ns, cs, beam = frame(m)
    m.create_cross_link(beam, beam)
    watched = [weakref.ref(o) for o in (m, ns[0], cs, beam)]
    del m, ns, cs, beam
    gc.collect()
    assert [w() for w in watched] == [None] * 4


class Owner:
    """An app object that keeps its model."""

    def __init__(self, model):
        self.model = model


def test_models_in_a_cycle_with_their_objects_are_collected():
    import gc
    import weakref
    watched = []
    for _ in range(20):
        m = Model()
        ns, cs, beam = frame(m)  # the membership of the nodes and sections has been checked
        ns[0].owner = Owner(m)
        watched.append(weakref.ref(m))
    del m, ns, cs, beam
    gc.collect()
    assert [w() for w in watched] == [None] * 20


@pytest.mark.parametrize("let_go", [lambda m: setattr(m, "_nodes", []), lambda m: delattr(m, "_nodes"),
                                    lambda m: vars(m).clear()], ids=["replaced", "deleted", "all cleared"])
def test_a_list_that_the_model_lets_go_of_is_freed_at_once(model, let_go):
    import weakref

    class Kept:
        pass

    ns, cs, _ = frame(model)
    kept = Kept()
    model._nodes.append(kept)
    model.create_beam(ns[0], ns[1], cs)  # the list, with `kept`, is indexed
    gone = weakref.ref(kept)
    del kept
    let_go(model)
    assert gone() is None


# What each factory hands to its class: (class patched in the module, the call, its arguments after the
# number and the name, its keyword arguments).
def constructor_cases():
    A = object()  # stands for any value the factory passes on unchecked
    values = {name: object() for name in ("A", "Ay", "Az", "AL", "AD", "cYUCS", "cZUCS", "alpha", "Iy", "Iz", "Wely",
                                           "Welz", "Wply", "Wplz", "Mply_plus", "Mply_min", "Mplz_plus", "Mplz_min",
                                           "dy", "dz", "It", "Iw", "beta_y", "beta_z")}
    return [
        ("Node", lambda m, w: m.create_node("K", 1, 2, 3), (3, "K", 1, 2, 3), {}),
        ("Layer", lambda m, w: m.create_layer(None, comment=A, structural_model_only=True, current_used_activity=0),
         (1, "Layer1", A, True, 0), {}),
        ("Concrete", lambda m, w: m.update_concrete_material(7, "C", A, *range(9), fck=A),
         (7, "C", A, *range(9)), {"fck": A}),
        ("NonLinearFunction", lambda m, w: m.create_nonlinear_function("F", A, 1, 2, [A]), (1, "F", A, 1, 2, [A]), {}),
        ("Subsoil", lambda m, w: m.create_subsoil("S", stiffness=A, c2y=2, cu=3),
         (1, "S", A, None, None, None, None, None, 2, None, None, None, None, None, None, 3), {}),
        ("Orthotropy", lambda m, w: m.create_orthotropy("O", A, 0.2, 1, kyx=2),
         (1, "O", A, 0.2, 1, *[None] * 10, 2), {}),
        ("Selection", lambda m, w: m.create_selection("Sel", [w["node"]]),
         (1, "Sel", [{"id": 1, "name": "K0", "type": "Node"}]), {}),
        ("RectangularCrossSection", lambda m, w: m.create_rectangular_cross_section("R", A, 1, 2),
         (2, "R", A, 1, 2), {}),
        ("CircularCrossSection", lambda m, w: m.create_circular_cross_section("C", A, 1), (2, "C", A, 1), {}),
        ("CircularHollowCrossSection", lambda m, w: m.create_circular_hollow_cross_section("C", A, 1, 2),
         (2, "C", A, 1, 2), {}),
        ("CircularComposedCrossSection", lambda m, w: m.create_circular_composed_cross_section("C", A, 3, 1, 2),
         (2, "C", A, 3, 1, 2), {}),
        ("NumericalCrossSection", lambda m, w: m.create_numerical_cross_section("N", A, **values), (2, "N", A),
         values),
        ("NumericalCrossSection", lambda m, w: m.create_numerical_cross_section("N", A), (2, "N", A),
         dict.fromkeys(values)),
        ("LibraryCrossSection", lambda m, w: m.create_library_cross_section("I", "IPE", A), (2, "CS2", A, "I", "IPE"),
         {}),
        ("Beam", lambda m, w: m.create_beam(w["node"], w["node"], w["cs"], ez=1, lcs_rotation=2),
         (2, "B2", w_("node"), w_("node"), w_("cs"), 1, 2, None), {}),
        ("CrossLink", lambda m, w: m.create_cross_link(w["beam"], w["beam"], name="X"),
         (1, "X", w_("beam"), w_("beam")), {}),
        ("SectionOnBeam", lambda m, w: m.create_section_on_beam("S", w["beam"], A, 0.5, A, 2, 0.1),
         (1, "S", w_("beam"), A, 0.5, A, 2, 0.1), {}),
        ("SectionOnPlane", lambda m, w: m.create_section_on_plane((0, 0, 0), (1, 0, 0), name="", draw=A),
         (1, "SE1", (0, 0, 0), (1, 0, 0), A, None), {}),
        ("RigidArm", lambda m, w: m.create_rigid_arm(None, w["node"], w["node"], True, False),
         (1, None, w_("node"), w_("node"), True, False), {}),
        ("OpenSlab", lambda m, w: m.create_open_slab("O", w["plane"], []), (1, "O", w_("plane"), []), {}),
        ("InternalEdge", lambda m, w: m.create_internal_edge(w["plane"], w["node"], w["node"], name="E"),
         (1, "E", w_("plane"), w_("node"), w_("node")), {}),
        ("IntegrationStrip", lambda m, w: m.create_integration_strip(w["plane"], (0, 0, 0), (1, 0, 0), 2),
         (1, "CM1", w_("plane"), (0, 0, 0), (1, 0, 0), 2), {}),
        ("AveragingStrip", lambda m, w: m.create_averaging_strip(w["plane"], strip_type=A, point_1=(0, 0, 0), width=1,
                                                                 length=2, angle=3, direction=A),
         (1, "RS1", w_("plane"), A, (0, 0, 0), 1, 2, 3, A), {}),
        ("Plane", lambda m, w: m.create_plane([w["node"]], 0.2, material=A, plane_type=A, swap_orientation=False),
         (2, "S2", 0.2, A), {"plane_type": A, "corner_nodes": [w_("node")], "layer": None, "internal_nodes": [],
                             "swap_orientation": False, "lcs_rotation": None, "fem_model": None,
                             "orthotropy": None}),
    ]


class w_:
    """A world object named in a table row, resolved when the row runs."""

    def __init__(self, key):
        self.key = key


def resolve(value, world):
    if isinstance(value, w_):
        return world[value.key]
    if isinstance(value, list):
        return [resolve(v, world) for v in value]
    if isinstance(value, tuple):
        return tuple(resolve(v, world) for v in value)
    if isinstance(value, dict):
        return {k: resolve(v, world) for k, v in value.items()}
    return value


@pytest.mark.parametrize("cls, make, args, kwargs", constructor_cases(), ids=lambda v: v if isinstance(v, str) else "")
def test_constructor_calls(model, cls, make, args, kwargs):
    ns, cs, beam = frame(model)
    plane = model.create_plane(ns, 0.1, material=MAT)
    world = {"node": ns[0], "cs": cs, "beam": beam, "plane": plane}
    with mock.patch(f"ostrel.external.strux.strux.{cls}") as made:
        result = make(model, world)
    assert made.call_args == mock.call(*resolve(args, world), **resolve(kwargs, world))
    assert result is made.return_value


def test_circular_plane_hands_its_geometry_to_the_plane(model):
    center = model.create_node("N1", 1, 2, 3)
    with mock.patch("ostrel.external.strux.strux.Plane") as plane:
        model.create_circular_plane(center, 4, 0.2, material=MAT, axis=(0, 1, 0), name="P")
    vertex = model.nodes[-1]
    assert plane.call_args == mock.call(1, "P", 0.2, MAT, plane_type=None, layer=None, center_node=center,
                                        vertex_node=vertex, axis=(1, 3, 3), internal_nodes=[],
                                        swap_orientation=None, lcs_rotation=None, fem_model=None, orthotropy=None)


def test_membership_agrees_with_in_through_random_hand_changes():
    import random
    rng = random.Random(7)
    model, other = Model(), Model()
    cs = model.create_rectangular_cross_section("R", MAT, 1, 1)
    pool = [model.create_node(f"K{i}", i, 0, 0) for i in range(20)] + [other.create_node("O", 0, 0, 0)]
    hand_changes = [
        lambda nodes: nodes.append(rng.choice(pool)),
        lambda nodes: nodes.insert(rng.randrange(len(nodes) + 1), rng.choice(pool)),
        lambda nodes: nodes and nodes.pop(rng.randrange(len(nodes))),
        lambda nodes: nodes.reverse(),
        lambda nodes: nodes and nodes.__setitem__(rng.randrange(len(nodes)), rng.choice(pool)),
        lambda nodes: setattr(model, "_nodes", list(nodes)),
    ]
    for step in range(600):
        if rng.random() < 0.3:
            rng.choice(hand_changes)(model._nodes)
        elif rng.random() < 0.3:
            pool.append(model.create_node(f"N{step}", 0, 0, 0))
        begin, end = rng.choice(pool), rng.choice(pool)
        expected = begin in model._nodes and end in model._nodes
        try:
            model.create_beam(begin, end, cs)
            assert expected, step
        except ValueError:
            assert not expected, step
