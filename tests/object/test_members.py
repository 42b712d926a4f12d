"""Nodes, beams, cross links, arbitrary profiles, beam hinges, rigid arms and sections on beams."""
import enum
import inspect

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising
from subprocess_run import run_python

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
HELP = "https://help.strux.example/haunch-alignment"

Freedom = so.HingeOnBeam.Freedom
Position = so.HingeOnBeam.Position
TypeOfCss = so.ArbitraryProfileSpan.TypeOfCss
Alignment = so.ArbitraryProfileSpan.Alignment


class Ref:
    """Stands for any referenced model object: only its number is read."""

    def __init__(self, object_id):
        self.object_id = object_id


# ---- declarations ---------------------------------------------------------------------------------

SIGNATURES = {
    so.Node: "(self, object_id: 'int', name: 'str', x: 'float', y: 'float', z: 'float')",
    so.Beam: ("(self, object_id: 'int', name: 'str', begin_node: 'Node', end_node: 'Node', "
              "cross_section: 'CrossSection', ez: 'float' = None, lcs_rotation: 'float' = None, "
              "layer: 'Layer' = None)"),
    so.CrossLink: "(self, object_id: 'int', name: 'str', beam_1: 'Beam', beam_2: 'Beam')",
    so.ArbitraryProfileSpan: ("(self, length: 'float', type_of_css: 'TypeOfCss', "
                              "cross_section_start: 'CrossSection', cross_section_end: 'CrossSection', "
                              "alignment: 'Alignment')"),
    so.ArbitraryProfile: ("(self, object_id: 'int', name: 'str', beam: 'Beam', c_def: 'CDef', "
                          "cross_section: 'CrossSection', spans: 'List[ArbitraryProfileSpan]')"),
    so.HingeOnBeam: ("(self, object_id: 'int', name: 'str', beam: 'Beam', position: 'Position', "
                     + ", ".join(f"freedom_{d}: 'Freedom' = <Freedom.FREE: 0>" for d in
                                 ("ux", "uy", "uz", "fix", "fiy", "fiz")) + ", "
                     + ", ".join(f"stiffness_{d}: 'float' = 0" for d in ("ux", "uy", "uz", "fix", "fiy", "fiz"))
                     + ")"),
    so.RigidArm: ("(self, object_id: 'int', name: 'str', master_node: 'Node', slave_node: 'Node', "
                  "hinge_on_master: 'bool', hinge_on_slave: 'bool')"),
    so.SectionOnBeam: ("(self, object_id: 'int', name: 'str', beam: 'Beam', c_def: 'CDef', position_x: 'float', "
                       "origin: 'Origin', repeat: 'int', delta_x: 'float')"),
}

# Class, its base, its members in definition order, and the factory its constructor names.
CLASSES = [
    (so.Node, so.StruxObject, ["__init__", "_serialize_properties"], "create_node"),
    (so.Beam, so.StruxObject,
     ["__init__", "begin_node", "end_node", "cross_section", "ez", "_serialize_properties"], "create_beam"),
    (so.CrossLink, so.StruxObject, ["__init__", "_serialize_properties"], "create_cross_link"),
    (so.ArbitraryProfileSpan, object,
     ["TypeOfCss", "Alignment", "__init__", "cross_section_start", "cross_section_end", "_serialize"],
     "create_arbitrary_profile_span"),
    (so.ArbitraryProfile, so.StruxObject,
     ["CDef", "__init__", "beam", "cross_section", "spans", "_serialize_properties"], "create_arbitrary_profile"),
    (so.HingeOnBeam, so.StruxObject,
     ["Position", "Freedom", "__init__", "beam", "freedom", "stiffness", "_serialize_properties"], None),
    (so.RigidArm, so.StruxObject, ["__init__", "master_node", "slave_node", "_serialize_properties"],
     "create_rigid_arm"),
    (so.SectionOnBeam, so.StruxObject, ["CDef", "Origin", "__init__", "beam", "_serialize_properties"],
     "create_section_on_beam"),
]


@pytest.mark.parametrize("cls, base, members, factory", CLASSES, ids=lambda v: getattr(v, "__name__", None))
def test_class_declaration(cls, base, members, factory):
    assert cls.__bases__ == (base,) and cls.__doc__ is None
    assert cls.__module__ == "ostrel.external.strux.object"
    own = [k for k in vars(cls) if k == "__init__" or not (k.startswith("__") or k == "_abc_impl")]
    assert own == members
    init = cls.__init__
    assert str(inspect.signature(init)) == SIGNATURES[cls]
    assert init.__qualname__ == f"{cls.__name__}.__init__" and init.__kwdefaults__ is None
    assert "return" not in init.__annotations__
    if factory:
        assert init.__doc__ == FACTORY.format(factory)
    if base is object:
        assert type(cls) is type and not issubclass(cls, so.StruxObject)
        assert not hasattr(cls, "_serialize_properties")
    else:
        assert not cls.__abstractmethods__
    for name in members:
        value = vars(cls)[name]
        if isinstance(value, property):
            assert value.fset is None and value.fdel is None
            assert list(inspect.signature(value.fget).parameters) == ["self"]
        elif name.startswith("_serialize"):
            assert value.__annotations__ == {"return": "dict"} and value.__doc__ is None


def test_defaults():
    for cls in (so.Node, so.CrossLink, so.ArbitraryProfileSpan, so.ArbitraryProfile, so.RigidArm,
                so.SectionOnBeam):
        assert cls.__init__.__defaults__ is None
    assert so.Beam.__init__.__defaults__ == (None, None, None)
    defaults = so.HingeOnBeam.__init__.__defaults__
    assert len(defaults) == 12
    assert all(d is Freedom.FREE for d in defaults[:6])
    assert all(d == 0 and type(d) is int for d in defaults[6:])


def test_hinge_on_beam_declaration():
    init = so.HingeOnBeam.__init__
    assert init.__doc__ == (
        "\n        Do not use this __init__ directly, but create the object by "
        ":meth:`~.strux.Model.create_hinge_on_beam`.\n        ")
    directions = ("ux", "uy", "uz", "fix", "fiy", "fiz")
    assert list(init.__annotations__.items()) == (
        [("object_id", "int"), ("name", "str"), ("beam", "Beam"), ("position", "Position")]
        + [(f"freedom_{d}", "Freedom") for d in directions] + [(f"stiffness_{d}", "float") for d in directions])
    freedom, stiffness = so.HingeOnBeam.freedom, so.HingeOnBeam.stiffness
    assert freedom.__doc__ == stiffness.__doc__ == " ux, uy, uz, fix, fiy, fiz "
    assert freedom.fget.__annotations__ == {
        "return": "Tuple[" + ", ".join(["'HingeOnBeam.Freedom'"] * 6) + "]"}
    assert stiffness.fget.__annotations__ == {"return": "Tuple[float, float, float, float, float, float]"}
    assert so.HingeOnBeam.beam.__doc__ is None


@pytest.mark.parametrize("prop, annotation", [
    (so.Beam.begin_node, "Node"), (so.Beam.end_node, "Node"), (so.Beam.cross_section, "CrossSection"),
    (so.Beam.ez, "float"),
    (so.ArbitraryProfileSpan.cross_section_start, "CrossSection"),
    (so.ArbitraryProfileSpan.cross_section_end, "CrossSection"),
    (so.ArbitraryProfile.beam, "Beam"), (so.ArbitraryProfile.cross_section, "CrossSection"),
    (so.ArbitraryProfile.spans, "List[ArbitraryProfileSpan]"),
    (so.HingeOnBeam.beam, "Beam"), (so.RigidArm.master_node, "Node"), (so.RigidArm.slave_node, "Node"),
    (so.SectionOnBeam.beam, "Beam"),
])
def test_property_annotations(prop, annotation):
    assert prop.fget.__annotations__ == {"return": annotation}
    assert prop.__doc__ is None


def member_lines(*pairs):
    return "\n" + "".join(f"        - **{name}** - {text}\n" for name, text in pairs) + "        "


ENUMERATIONS = [
    (TypeOfCss, "ArbitraryProfileSpan.TypeOfCss", {"PRISMATIC": 0, "PARAM_HAUNCH": 1, "TWO_CSS": 2},
     member_lines(("PRISMATIC", "The cross-section of the span is constant."),
                  ("PARAM_HAUNCH", "A standard haunch is inserted into the span."),
                  ("TWO_CSS", "Two cross-sections corresponding to the two end-points of the span are defined.\n"
                              "          The cross-section varies over the span from one section to the other."))),
    (Alignment, "ArbitraryProfileSpan.Alignment",
     {"DEFAULT": 0, "CENTER_LINE": 1, "TOP_SURFACE": 2, "BOTTOM_SURFACE": 3, "LEFT_SURFACE": 4,
      "RIGHT_SURFACE": 5, "TOP_LEFT": 6, "TOP_RIGHT": 7, "BOTTOM_LEFT": 8, "BOTTOM_RIGHT": 9},
     "\n" + "".join(f'        - **{name}** - see "{label}" at {HELP}\n' for name, label in [
         ("DEFAULT", "Default"), ("CENTER_LINE", "Centre line"), ("TOP_SURFACE", "Top surface"),
         ("BOTTOM_SURFACE", "Bottom surface"), ("LEFT_SURFACE", "Left surface"),
         ("RIGHT_SURFACE", "Right surface")])
     + "".join(f"        - **{name}** -\n" for name in ("TOP_LEFT", "TOP_RIGHT", "BOTTOM_LEFT", "BOTTOM_RIGHT"))
     + "        "),
    (so.ArbitraryProfile.CDef, "ArbitraryProfile.CDef", {"ABSOLUTE": 0, "RELATIVE": 1},
     member_lines(("ABSOLUTE", "absolute"), ("RELATIVE", "relative"))),
    (Position, "HingeOnBeam.Position", {"BEGIN": 0, "END": 1, "BOTH": 2}, None),
    (Freedom, "HingeOnBeam.Freedom", {"FREE": 0, "RIGID": 1, "FLEXIBLE": 2},
     member_lines(
         ("FREE", "The support is free in the specified direction. That is it imposes no constraint in the direction."),
         ("RIGID", "The support in fully rigid in the specified direction."),
         ("FLEXIBLE", "The support is flexible (elastic) in the specified direction. The user has to define the\n"
                      "          required stiffness of the support."))),
    (so.SectionOnBeam.CDef, "SectionOnBeam.CDef", {"ABSOLUTE": 0, "RELATIVE": 1},
     member_lines(("ABSOLUTE", "absolute, where the coordinate must lie between 0 and the length of the beam"),
                  ("RELATIVE", "relative, where the coordinate must lie between 0 and 1"))),
    (so.SectionOnBeam.Origin, "SectionOnBeam.Origin", {"FROM_START": 0, "FROM_END": 1},
     member_lines(("FROM_START", "position is measured from the beginning of the beam"),
                  ("FROM_END", "position is measured from the end of the beam"))),
]


@pytest.mark.parametrize("enumeration, qualname, members, doc", ENUMERATIONS, ids=lambda v: getattr(v, "__name__", None))
def test_enumerations(enumeration, qualname, members, doc):
    assert enumeration.__bases__ == (enum.Enum,) and enumeration.__qualname__ == qualname
    assert enumeration.__module__ == "ostrel.external.strux.object"
    assert {m.name: m.value for m in enumeration} == members and [m.name for m in enumeration] == list(members)
    assert enumeration.__annotations__ == {name: f"'{qualname}'" for name in members}
    assert list(enumeration.__annotations__) == list(members)
    assert enumeration.__doc__ == doc
    assert not hasattr(so, enumeration.__name__)


def test_like_named_enumerations_are_distinct():
    assert so.ArbitraryProfile.CDef is not so.SectionOnBeam.CDef
    assert so.ArbitraryProfile.CDef.ABSOLUTE != so.SectionOnBeam.CDef.ABSOLUTE
    assert so.ArbitraryProfile.CDef.ABSOLUTE.value == so.SectionOnBeam.CDef.ABSOLUTE.value == 0


@pytest.mark.parametrize("cls, count", [(so.Node, 3), (so.Beam, 3), (so.HingeOnBeam, 3), (so.SectionOnBeam, 7)])
def test_missing_arguments_are_refused(cls, count):
    with pytest.raises(TypeError, match="missing"):
        cls(*range(count))


def test_constructors_take_keywords():
    hinge = so.HingeOnBeam(position=Position.END, beam=Ref(1), name="h", object_id=2, stiffness_fiz=5)
    assert (hinge.object_id, hinge.name, hinge.position, hinge.stiffness[5]) == (2, "h", Position.END, 5)
    with pytest.raises(TypeError, match="unexpected keyword argument 'stiffness'"):
        so.HingeOnBeam(1, "h", Ref(1), Position.END, stiffness=1)
    with pytest.raises(TypeError):
        so.HingeOnBeam(*range(17))


# ---- nodes, beams and cross links -----------------------------------------------------------------

def test_node():
    node = so.Node(3, "N3", 1, 2.5, -0.0)
    assert vars(node) == {"_object_id": 3, "_name": "N3", "x": 1, "y": 2.5, "z": -0.0}
    result = node._serialize()
    assert result == {"Node": {"object_id": 3, "name": "N3", "x": 1, "y": 2.5, "z": -0.0}}
    assert type(result["Node"]["x"]) is int and type(result["Node"]["y"]) is float
    node.x = 7.0
    assert node._serialize_properties() == {"x": 7.0, "y": 2.5, "z": -0.0}


@pytest.mark.parametrize("extra, expected", [
    ((), []),
    ((0, 0.0), [("ez", 0), ("lcs_rotation", 0.0)]),
    ((0.1, None, Ref(4)), [("ez", 0.1), ("layer", 4)]),
    ((None, 90, Ref(4)), [("lcs_rotation", 90), ("layer", 4)]),
    ((-0.2, 45.0, Ref(5)), [("ez", -0.2), ("lcs_rotation", 45.0), ("layer", 5)]),
])
def test_beam_serialisation(extra, expected):
    beam = so.Beam(1, "B1", Ref(10), Ref(11), Ref(12), *extra)
    properties = beam._serialize_properties()
    assert list(properties.items()) == [("begin_node", 10), ("end_node", 11), ("cross_section", 12)] + expected
    assert list(beam._serialize()["Beam"]) == ["object_id", "name"] + list(properties)


def test_beam_keeps_references():
    nodes, section, layer = (Ref(1), Ref(2)), Ref(3), Ref(4)
    beam = so.Beam(1, "B", *nodes, section, 0.5, 30, layer)
    assert (beam.begin_node, beam.end_node, beam.cross_section) == (*nodes, section)
    assert beam.begin_node is nodes[0] and beam.cross_section is section
    assert vars(beam) == {"_object_id": 1, "_name": "B", "_begin_node": nodes[0], "_end_node": nodes[1],
                          "_cross_section": section, "_ez": 0.5, "lcs_rotation": 30, "_layer": layer}
    with pytest.raises(AttributeError):
        beam.ez = 1


@pytest.mark.parametrize("ez, reads", [(None, 0.0), (0, 0.0), (0.0, 0.0), (2, 2), (-0.3, -0.3), ("", 0.0)])
def test_beam_ez_reads_zero_when_not_set(ez, reads):
    beam = so.Beam(1, "B", Ref(1), Ref(2), Ref(3), ez)
    assert beam.ez == reads and type(beam.ez) is type(reads)
    assert beam._serialize_properties().get("ez", "absent") == ("absent" if ez is None else ez)


def test_cross_link():
    beams = Ref(5), Ref(6)
    link = so.CrossLink(1, "CL1", *beams)
    assert (link.beam_1, link.beam_2) == beams
    assert link._serialize() == {"CrossLink": {"object_id": 1, "name": "CL1", "beam_1": 5, "beam_2": 6}}
    link.beam_2 = Ref(9)
    assert link._serialize_properties() == {"beam_1": 5, "beam_2": 9}


# ---- arbitrary profiles ---------------------------------------------------------------------------

def test_span():
    start, end = Ref(7), Ref(8)
    span = so.ArbitraryProfileSpan(2.5, TypeOfCss.TWO_CSS, start, end, Alignment.TOP_LEFT)
    assert span.cross_section_start is start and span.cross_section_end is end
    assert vars(span) == {"length": 2.5, "type_of_css": TypeOfCss.TWO_CSS, "_cross_section_start": start,
                          "_cross_section_end": end, "alignment": Alignment.TOP_LEFT}
    assert list(span._serialize().items()) == [
        ("length", 2.5), ("type_of_css", 2), ("cross_section_start", 7), ("cross_section_end", 8),
        ("alignment", 6)]
    assert span._serialize() is not span._serialize()


def test_profile():
    spans = [so.ArbitraryProfileSpan(1, TypeOfCss.PRISMATIC, Ref(3), Ref(3), Alignment.DEFAULT)]
    beam, section = Ref(2), Ref(3)
    profile = so.ArbitraryProfile(1, "AP1", beam, so.ArbitraryProfile.CDef.RELATIVE, section, spans)
    assert profile.beam is beam and profile.cross_section is section
    assert profile.c_def is so.ArbitraryProfile.CDef.RELATIVE
    read = profile.spans
    assert read == spans and read is not spans and read is not profile.spans and read[0] is spans[0]
    read.clear()
    assert len(profile.spans) == 1

    properties = profile._serialize_properties()
    assert list(properties) == ["beam", "spans", "c_def", "cross_section"]
    assert properties["spans"] is spans and properties["spans"][0] is spans[0]
    assert (properties["beam"], properties["c_def"], properties["cross_section"]) == (2, 1, 3)
    spans.append("later")
    assert profile._serialize_properties()["spans"] == [spans[0], "later"]


def test_profile_takes_any_sequence_of_spans():
    profile = so.ArbitraryProfile(1, "AP", Ref(1), so.ArbitraryProfile.CDef.ABSOLUTE, Ref(2), ())
    assert profile.spans == [] and profile._serialize_properties()["spans"] == ()


# ---- beam hinges ----------------------------------------------------------------------------------

def test_hinge_defaults():
    hinge = so.HingeOnBeam(1, "H1", Ref(4), Position.BOTH)
    assert hinge.freedom == (Freedom.FREE,) * 6 and all(f is Freedom.FREE for f in hinge.freedom)
    assert hinge.stiffness == (0,) * 6 and all(type(s) is int for s in hinge.stiffness)
    assert hinge._serialize() == {"HingeOnBeam": {
        "object_id": 1, "name": "H1", "beam": 4, "position": 2, "freedom": [0] * 6, "stiffness": [0] * 6}}


def test_hinge_keeps_directions_in_order():
    hinge = so.HingeOnBeam(1, "H", Ref(4), Position.END,
                           freedom_fiz=Freedom.RIGID, freedom_ux=Freedom.FLEXIBLE, freedom_fiy=Freedom.FLEXIBLE,
                           stiffness_fiz=6.0, stiffness_ux=1, stiffness_fiy=0)
    assert hinge.freedom == (Freedom.FLEXIBLE, Freedom.FREE, Freedom.FREE, Freedom.FREE, Freedom.FLEXIBLE,
                             Freedom.RIGID)
    assert hinge.stiffness == (1, 0, 0, 0, 0, 6.0)
    properties = hinge._serialize_properties()
    assert list(properties.items()) == [
        ("beam", 4), ("position", 1), ("freedom", [2, 0, 0, 0, 2, 1]), ("stiffness", [1, 0, 0, 0, 0, 6.0])]


def test_hinge_collections():
    hinge = so.HingeOnBeam(1, "H", Ref(4), Position.BEGIN, *[Freedom.RIGID] * 6, *range(6))
    stored_freedom, stored_stiffness = hinge._freedom, hinge._stiffness
    assert type(stored_freedom) is list and type(stored_stiffness) is list
    assert isinstance(hinge.freedom, tuple) and hinge.freedom is not hinge.freedom
    properties = hinge._serialize_properties()
    assert properties["stiffness"] is stored_stiffness
    assert properties["freedom"] == [1] * 6 and properties["freedom"] is not stored_freedom
    assert properties["freedom"] is not hinge._serialize_properties()["freedom"]
    assert vars(hinge) == {"_object_id": 1, "_name": "H", "_beam": hinge.beam, "position": Position.BEGIN,
                           "_freedom": [Freedom.RIGID] * 6, "_stiffness": [0, 1, 2, 3, 4, 5]}


@pytest.mark.parametrize("cls, args, expected", [
    (so.HingeOnBeam, (1, "h", Ref(1), Position.END), ((), {"object_id": 1, "name": "h"})),
    (so.SectionOnBeam, (2, "s", Ref(1), None, 0, None, 1, None), ((), {"object_id": 2, "name": "s"})),
    (so.RigidArm, (3, None, Ref(1), Ref(2), 0, 0), ((3, "N3"), {})),
    (so.Node, (4, "n", 0, 0, 0), ((4, "n"), {})),
    (so.Beam, (5, "b", Ref(1), Ref(2), Ref(3)), ((5, "b"), {})),
    (so.CrossLink, (6, "c", Ref(1), Ref(2)), ((6, "c"), {})),
    (so.ArbitraryProfile, (7, "p", Ref(1), None, Ref(2), []), ((7, "p"), {})),
])
def test_base_constructor_call(cls, args, expected):
    seen = []

    class Spy(so.StruxObject):
        def __init__(self, *args, **kwargs):
            seen.append((args, kwargs))
            super().__init__(*args, **kwargs)

    probe = type("Probe", (cls, Spy), {})(*args)
    assert seen == [expected]
    assert probe.object_id == args[0] and probe._name == (expected[0] or args)[1]


# ---- rigid arms -----------------------------------------------------------------------------------

@pytest.mark.parametrize("object_id, name, expected", [
    (12, None, "N12"),
    (7, "", ""),
    (7, "arm", "arm"),
    ("x", None, "Nx"),
    (1.5, None, "N1.5"),
    (None, None, "NNone"),
    (Freedom.RIGID, None, "NFreedom.RIGID"),
])
def test_rigid_arm_name(object_id, name, expected):
    arm = so.RigidArm(object_id, name, Ref(1), Ref(2), True, False)
    assert arm.name == expected and arm.object_id is object_id
    assert arm._serialize()["RigidArm"]["name"] == expected


def test_rigid_arm():
    master, slave = Ref(3), Ref(4)
    arm = so.RigidArm(1, "R", master, slave, 1, False)
    assert arm.master_node is master and arm.slave_node is slave
    properties = arm._serialize_properties()
    assert list(properties.items()) == [("master_node", 3), ("slave_node", 4), ("hinge_on_master", 1),
                                        ("hinge_on_slave", False)]
    assert type(properties["hinge_on_master"]) is int
    arm.hinge_on_slave = True
    assert arm._serialize_properties()["hinge_on_slave"] is True


def test_rigid_arm_name_errors_pass_out():
    class Unprintable:
        def __format__(self, spec):
            raise RuntimeError("no text")

    with pytest.raises(RuntimeError, match="no text"):
        so.RigidArm(Unprintable(), None, Ref(1), Ref(2), True, True)


# ---- sections on beams ----------------------------------------------------------------------------

def test_section_on_beam():
    beam = Ref(9)
    section = so.SectionOnBeam(1, "S1", beam, so.SectionOnBeam.CDef.RELATIVE, 0.5,
                               so.SectionOnBeam.Origin.FROM_END, 1, None)
    assert section.beam is beam
    assert vars(section) == {"_object_id": 1, "_name": "S1", "_beam": beam, "c_def": so.SectionOnBeam.CDef.RELATIVE,
                             "position_x": 0.5, "origin": so.SectionOnBeam.Origin.FROM_END, "repeat": 1,
                             "delta_x": None}
    assert section._serialize() == {"SectionOnBeam": {
        "object_id": 1, "name": "S1", "beam": 9, "c_def": 1, "position_x": 0.5, "origin": 1, "repeat": 1,
        "delta_x": None}}
    section.repeat, section.delta_x = 3, 0.25
    assert list(section._serialize_properties().items())[-2:] == [("repeat", 3), ("delta_x", 0.25)]


# ---- values of the wrong kind surface when written ------------------------------------------------

def span(**changes):
    args = dict(length=1, type_of_css=TypeOfCss.PRISMATIC, cross_section_start=Ref(1), cross_section_end=Ref(1),
                alignment=Alignment.DEFAULT)
    args.update(changes)
    return so.ArbitraryProfileSpan(**args)


@pytest.mark.parametrize("make, serialize", [
    (lambda: so.Beam(1, "B", None, Ref(2), Ref(3)), "_serialize"),
    (lambda: so.Beam(1, "B", Ref(1), Ref(2), Ref(3), layer=5), "_serialize"),
    (lambda: so.CrossLink(1, "C", Ref(1), None), "_serialize"),
    (lambda: span(cross_section_end=None), "_serialize"),
    (lambda: span(type_of_css=0), "_serialize"),
    (lambda: span(alignment=3), "_serialize"),
    (lambda: so.ArbitraryProfile(1, "P", Ref(1), 0, Ref(2), []), "_serialize"),
    (lambda: so.ArbitraryProfile(1, "P", Ref(1), so.ArbitraryProfile.CDef.ABSOLUTE, None, []), "_serialize"),
    (lambda: so.HingeOnBeam(1, "H", None, Position.END), "_serialize"),
    (lambda: so.HingeOnBeam(1, "H", Ref(1), 1), "_serialize"),
    (lambda: so.HingeOnBeam(1, "H", Ref(1), Position.END, freedom_fiy=2), "_serialize"),
    (lambda: so.RigidArm(1, "R", Ref(1), None, True, True), "_serialize"),
    (lambda: so.SectionOnBeam(1, "S", None, so.SectionOnBeam.CDef.ABSOLUTE, 0,
                              so.SectionOnBeam.Origin.FROM_START, 1, 0), "_serialize"),
    (lambda: so.SectionOnBeam(1, "S", Ref(1), so.SectionOnBeam.CDef.ABSOLUTE, 0, 0, 1, 0), "_serialize"),
])
def test_wrong_values_raise_attribute_error_when_written(make, serialize):
    obj = make()
    with pytest.raises(AttributeError):
        getattr(obj, serialize)()


def test_stored_collections_replaced_by_caller():
    hinge = so.HingeOnBeam(1, "H", Ref(1), Position.END)
    hinge._freedom = [Freedom.RIGID] * 5
    with pytest.raises(IndexError):
        hinge.freedom
    assert hinge._serialize_properties()["freedom"] == [1] * 5
    profile = so.ArbitraryProfile(1, "P", Ref(1), so.ArbitraryProfile.CDef.ABSOLUTE, Ref(2), 5)
    with pytest.raises(TypeError):
        profile.spans


def test_hinge_tuples_are_never_seen_half_built():
    # Reading a stored item may run app code; a walk over the collector's objects must then
    # find no tuple with empty places (the interpreter would crash on it).
    out = run_python("""
        import gc
        from ostrel.external.strux import object as so

        class Items:
            def __getitem__(self, i):
                for o in gc.get_objects():
                    if type(o) is tuple and len(o) == 6:
                        list(o)
                return i

        hinge = so.HingeOnBeam(1, "H", None, so.HingeOnBeam.Position.END)
        hinge._freedom = hinge._stiffness = Items()
        print(hinge.freedom, hinge.stiffness)
    """)
    assert out == "(0, 1, 2, 3, 4, 5) (0, 1, 2, 3, 4, 5)\n"


def test_no_leaks():
    beam = so.Beam(1, "B", Ref(1), Ref(2), Ref(3), 0.5, 10, Ref(4))
    assert_no_leak(lambda: so.Beam(1, "B", Ref(1), Ref(2), Ref(3), 0.5, 10, Ref(4))._serialize())
    assert_no_leak(lambda: (beam.ez, beam.begin_node, so.Node(1, "n", 1, 2, 3)._serialize()))
    assert_no_leak(lambda: so.HingeOnBeam(1, "H", beam, Position.END, stiffness_ux=1.5)._serialize())
    hinge = so.HingeOnBeam(1, "H", beam, Position.END)
    assert_no_leak(lambda: (hinge.freedom, hinge.stiffness))
    assert_no_leak(lambda: so.RigidArm(12, None, Ref(1), Ref(2), True, False)._serialize())
    assert_no_leak(lambda: so.ArbitraryProfile(1, "P", beam, so.ArbitraryProfile.CDef.ABSOLUTE, Ref(2),
                                               [span()])._serialize()["ArbitraryProfile"]["spans"][0]._serialize())
    assert_no_leak(lambda: so.SectionOnBeam(1, "S", beam, so.SectionOnBeam.CDef.ABSOLUTE, 0,
                                            so.SectionOnBeam.Origin.FROM_END, 2, 0.5)._serialize())
    assert_no_leak(raising(so.HingeOnBeam(1, "H", beam, Position.END, freedom_uz=2)._serialize, AttributeError))
    short = so.HingeOnBeam(1, "H", beam, Position.END)
    short._stiffness = [1, 2]
    assert_no_leak(raising(lambda: short.stiffness, IndexError))
