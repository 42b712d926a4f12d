"""Planes, hinges along plane edges, openings in planes and internal edges."""
import collections
import inspect
import math

import pytest

from ostrel.external.strux import object as so
from leakcheck import assert_no_leak, raising

FACTORY = "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.{}`\n        "
EDGE_MESSAGE = "edge must be between 1 and number of edges on plane ({})."

Plane, HingeOnPlane, OpenSlab, InternalEdge = so.Plane, so.HingeOnPlane, so.OpenSlab, so.InternalEdge
Freedom, CDef, Origin = HingeOnPlane.Freedom, HingeOnPlane.CDef, HingeOnPlane.Origin


class Node:
    """Stands in for a node: only its number is read."""

    def __init__(self, object_id):
        self.object_id = object_id

    def __repr__(self):
        return f"Node({self.object_id})"


class Ref:
    """Stands in for any referenced object (orthotropy ...)."""

    def __init__(self, object_id):
        self.object_id = object_id


MATERIAL = so.Material(3, "C30/37")


def square(object_id=1, corners=4, internals=0):
    return Plane(object_id, f"P{object_id}", 0.2, MATERIAL,
                 corner_nodes=[Node(10 + i) for i in range(corners)],
                 internal_nodes=[Node(50 + i) for i in range(internals)])


def circular(object_id=2):
    return Plane(object_id, "C", 0.3, MATERIAL, center_node=Node(1), vertex_node=Node(2), axis=(0, 0, 1),
                 internal_nodes=[Node(60), Node(61)])


CIRCLE = circular()


# ---- declarations ----------------------------------------------------------------------------------

@pytest.mark.parametrize("cls, signature, doc", [
    (HingeOnPlane,
     "(self, object_id: 'int', name: 'str', edge: \"Union[Tuple['Plane', int], 'InternalEdge']\", "
     "ux: 'Freedom' = None, stiffness_ux: 'float' = None, uy: 'Freedom' = None, stiffness_uy: 'float' = None, "
     "uz: 'Freedom' = None, stiffness_uz: 'float' = None, fix: 'Freedom' = None, stiffness_fix: 'float' = None, "
     "c_def: 'CDef' = None, position_x1: 'float' = None, position_x2: 'float' = None, origin: 'Origin' = None)",
     "\n        Do not use this __init__ directly, but create the object by "
     ":meth:`~.strux.Model.create_hinge_on_plane`.\n        "),
    (Plane,
     "(self, object_id: 'int', name: 'str', thickness: 'float', material: 'Material', *, "
     "plane_type: 'Type' = None, layer: 'Layer' = None, corner_nodes: 'List[Node]' = None, "
     "internal_nodes: 'List[Node]' = None, swap_orientation: 'bool' = None, lcs_rotation: 'float' = None, "
     "fem_model: 'FEMModel' = None, orthotropy: \"'Orthotropy'\" = None, center_node: 'Node' = None, "
     "vertex_node: 'Node' = None, axis: 'Tuple[float, float, float]' = None)",
     "\n        Do not use this __init__ directly, but create the object by :meth:`~.strux.Model.create_plane` or"
     "\n        :meth:`~.strux.Model.create_circular_plane`\n        "),
    (OpenSlab, "(self, object_id: 'int', name: 'str', plane: 'Plane', corner_nodes: 'List[Node]')",
     FACTORY.format("create_open_slab")),
    (InternalEdge, "(self, object_id: 'int', name: 'str', plane: 'Plane', node_1: 'Node', node_2: 'Node')",
     FACTORY.format("create_internal_edge")),
])
def test_constructor_declarations(cls, signature, doc):
    init = cls.__init__
    assert str(inspect.signature(init)) == signature
    assert init.__doc__ == doc
    assert init.__qualname__ == f"{cls.__name__}.__init__"
    assert cls.__bases__ == (so.StruxObject,) and cls.__doc__ is None and not cls.__abstractmethods__


def test_default_records():
    assert HingeOnPlane.__init__.__defaults__ == (None,) * 12 and HingeOnPlane.__init__.__kwdefaults__ is None
    assert Plane.__init__.__defaults__ is None
    assert Plane.__init__.__kwdefaults__ == dict.fromkeys(
        ["plane_type", "layer", "corner_nodes", "internal_nodes", "swap_orientation", "lcs_rotation", "fem_model",
         "orthotropy", "center_node", "vertex_node", "axis"])
    with pytest.raises(TypeError):
        Plane(1, "p", 0.2, MATERIAL, Plane.Type.PLATE)


@pytest.mark.parametrize("cls, members", [
    (HingeOnPlane, ["CDef", "Freedom", "Origin", "__init__", "plane", "_serialize_properties"]),
    (Plane, ["FEMModel", "Type", "__init__", "corner_nodes", "internal_nodes", "swap_orientation", "lcs_rotation",
             "_serialize_properties"]),
    (OpenSlab, ["__init__", "plane", "corner_nodes", "_serialize_properties"]),
    (InternalEdge, ["__init__", "plane", "node_1", "node_2", "_serialize_properties"]),
])
def test_members_in_order(cls, members):
    names = [n for n in vars(cls) if not n.startswith("__") or n == "__init__"]
    assert names[:len(members)] == members and all(n.startswith("_abc") for n in names[len(members):])


@pytest.mark.parametrize("getter, annotation", [
    (HingeOnPlane.plane, "'Plane'"),
    (Plane.corner_nodes, "List[Node]"),
    (Plane.internal_nodes, "List[Node]"),
    (Plane.swap_orientation, "bool"),
    (Plane.lcs_rotation, "float"),
    (OpenSlab.plane, "Plane"),
    (OpenSlab.corner_nodes, "List[Node]"),
    (InternalEdge.plane, "Plane"),
    (InternalEdge.node_1, "Node"),
    (InternalEdge.node_2, "Node"),
])
def test_read_only_properties(getter, annotation):
    assert isinstance(getter, property) and getter.fset is None and getter.__doc__ is None
    assert getter.fget.__annotations__ == {"return": annotation}
    assert str(inspect.signature(getter.fget)) == f"(self) -> {annotation!r}"


@pytest.mark.parametrize("cls", [HingeOnPlane, Plane, OpenSlab, InternalEdge])
def test_serializers_are_declared_returning_dict(cls):
    method = cls._serialize_properties
    assert method.__annotations__ == {"return": "dict"} and method.__doc__ is None


@pytest.mark.parametrize("enum, members, doc", [
    (CDef, [("ABSOLUTE", 0), ("RELATIVE", 1)],
     "\n        - **ABSOLUTE** - absolute, where the coordinate must lie between 0 and the length of the plane edge\n"
     "        - **RELATIVE** - relative, where the coordinate must lie between 0 and 1\n        "),
    (Freedom, [("FREE", 0), ("RIGID", 1), ("FLEXIBLE", 2)],
     "\n        - **FREE** - The support is free in the specified direction. That is it imposes no constraint in the"
     " direction.\n"
     "        - **RIGID** - The support in fully rigid in the specified direction.\n"
     "        - **FLEXIBLE** - The support is flexible (elastic) in the specified direction. The user has to define"
     " the\n          required stiffness of the support.\n        "),
    (Origin, [("FROM_START", 0), ("FROM_END", 1)],
     "\n        - **FROM_START** - position is measured from the beginning of the plane edge\n"
     "        - **FROM_END** - position is measured from the end of the plane edge\n        "),
    (Plane.FEMModel, [("ISOTROPIC", 0), ("ORTHOTROPIC", 1)], None),
    (Plane.Type, [("PLATE", 0), ("WALL", 1), ("SHELL", 2)],
     "\n        - **PLATE** - A standard plate is a planar 2D member with an arbitrary number of edges that may be"
     " straight or curved.\n"
     "        - **WALL** - A wall is a vertical 2D member whose base is either straight or curved.\n"
     "        - **SHELL** - Shells are defined by border lines (i.e. border curves). The shape of the shell can be"
     " defined\n          by four, three or two curves / straight lines.\n        "),
])
def test_enumerations(enum, members, doc):
    owner = HingeOnPlane if enum in (CDef, Freedom, Origin) else Plane
    qualname = f"{owner.__name__}.{enum.__name__}"
    assert enum.__qualname__ == qualname and enum.__module__ == so.__name__ and enum.__bases__ == (so.Enum,)
    assert [(m.name, m.value) for m in enum] == members
    assert enum.__annotations__ == {name: f"'{qualname}'" for name, _ in members}
    assert vars(enum).get("__doc__") == doc
    assert enum.__name__ not in vars(so) and vars(owner)[enum.__name__] is enum


# ---- Plane ---------------------------------------------------------------------------------------------

def test_minimal_plane():
    plane = Plane(1, "P", 0.25, MATERIAL)
    assert (plane.corner_nodes, plane.internal_nodes, plane.swap_orientation, plane.lcs_rotation) == ([], [], False, 0.0)
    assert type(plane.lcs_rotation) is float
    result = plane._serialize()["Plane"]
    assert list(result.items()) == [("object_id", 1), ("name", "P"), ("material", MATERIAL), ("thickness", 0.25),
                                    ("corner_nodes", []), ("internal_nodes", [])]
    assert result["material"] is MATERIAL
    assert vars(plane) == {
        "_object_id": 1, "_name": "P", "_layer": None, "material": MATERIAL, "plane_type": None, "thickness": 0.25,
        "_corner_nodes": [], "_internal_nodes": [], "_swap_orientation": None, "_lcs_rotation": None,
        "_fem_model": None, "_orthotropy": None, "_center_node": None, "_vertex_node": None, "_axis": None}
    assert list(vars(plane)) == [
        "_object_id", "_name", "_layer", "material", "plane_type", "thickness", "_corner_nodes", "_internal_nodes",
        "_swap_orientation", "_lcs_rotation", "_fem_model", "_orthotropy", "_center_node", "_vertex_node", "_axis"]


def test_full_plane_serialises_every_option_in_order():
    corners, internals = [Node(1), Node(2), Node(3)], [Node(4)]
    axis = (0.0, 0.0, 1.0)
    plane = Plane(5, "P", 0.3, MATERIAL, plane_type=Plane.Type.SHELL, layer=so.Layer(7, "L"), corner_nodes=corners,
                  internal_nodes=internals, swap_orientation=True, lcs_rotation=30.0,
                  fem_model=Plane.FEMModel.ORTHOTROPIC, orthotropy=Ref(8), center_node=Node(9), vertex_node=Node(10),
                  axis=axis)
    assert plane._serialize_properties() == {
        "material": MATERIAL, "thickness": 0.3, "corner_nodes": [1, 2, 3], "internal_nodes": [4], "layer": 7,
        "plane_type": 2, "swap_orientation": True, "lcs_rotation": 30.0, "fem_model": 1, "orthotropy": 8,
        "center_node": 9, "vertex_node": 10, "axis": [0.0, 0.0, 1.0]}
    assert list(plane._serialize_properties()) == [
        "material", "thickness", "corner_nodes", "internal_nodes", "layer", "plane_type", "swap_orientation",
        "lcs_rotation", "fem_model", "orthotropy", "center_node", "vertex_node", "axis"]
    assert plane._axis is axis and type(plane._serialize_properties()["axis"]) is list
    assert (plane.swap_orientation, plane.lcs_rotation) == (True, 30.0)


@pytest.mark.parametrize("swap, rotation, read", [
    (False, 0, (False, 0.0)),
    (0, 0.0, (False, 0.0)),
    ("", -0.0, (False, 0.0)),
    ("yes", -15, ("yes", -15)),
])
def test_orientation_reads_default_but_writes_raw(swap, rotation, read):
    plane = Plane(1, "P", 0.2, MATERIAL, swap_orientation=swap, lcs_rotation=rotation)
    assert (plane.swap_orientation, plane.lcs_rotation) == read
    assert type(plane.lcs_rotation) is type(read[1])
    written = plane._serialize_properties()
    assert (written["swap_orientation"], written["lcs_rotation"]) == (swap, rotation)
    assert type(written["lcs_rotation"]) is type(rotation)


def test_node_collections():
    corners, internals = (Node(1), Node(2), Node(3)), [Node(4)]
    plane = Plane(1, "P", 0.2, MATERIAL, corner_nodes=corners, internal_nodes=internals)
    assert plane._corner_nodes is corners and plane._internal_nodes is internals
    assert plane.corner_nodes == list(corners) and plane.corner_nodes is not plane.corner_nodes
    plane.corner_nodes.clear()
    internals.append(Node(5))  # the caller's list is shared
    assert plane._serialize_properties()["corner_nodes"] == [1, 2, 3]
    assert plane.internal_nodes == internals and plane._serialize_properties()["internal_nodes"] == [4, 5]

    empty = []
    plane = Plane(1, "P", 0.2, MATERIAL, corner_nodes=empty, internal_nodes=())
    assert plane._corner_nodes == [] and plane._corner_nodes is not empty and plane._internal_nodes == []
    other = Plane(2, "Q", 0.2, MATERIAL)
    assert other._corner_nodes is not plane._corner_nodes


@pytest.mark.parametrize("fem_model, orthotropy", [
    (None, None), (Plane.FEMModel.ISOTROPIC, None), (Plane.FEMModel.ORTHOTROPIC, Ref(4)),
    (Plane.FEMModel.ISOTROPIC, Ref(4)), (None, Ref(4)),
])
def test_orthotropy_rule_accepts(fem_model, orthotropy):
    written = Plane(1, "P", 0.2, MATERIAL, fem_model=fem_model, orthotropy=orthotropy)._serialize_properties()
    assert written.get("orthotropy") == (None if orthotropy is None else 4)


def test_orthotropy_rule_refuses_orthotropic_plane_without_orthotropy():
    with pytest.raises(ValueError) as error:
        Plane(1, "P", 0.2, MATERIAL, fem_model=Plane.FEMModel.ORTHOTROPIC)
    assert str(error.value) == "orthotropy must be defined when fem_model = FEMModel.ORTHOTROPIC"
    assert Plane(1, "P", 0.2, MATERIAL, fem_model=1)._fem_model == 1  # a bare value is no member

    class Loose:
        """Equal to anything, printed by its format."""

        def __eq__(self, other):
            return True

        def __format__(self, spec):
            return "loose"

    with pytest.raises(ValueError, match="^orthotropy must be defined when fem_model = loose$"):
        Plane(1, "P", 0.2, MATERIAL, fem_model=Loose())

    class Untouchable:
        def __eq__(self, other):
            raise AssertionError("compared although orthotropy was given")

    Plane(1, "P", 0.2, MATERIAL, fem_model=Untouchable(), orthotropy=Ref(1))


@pytest.mark.parametrize("options, error", [
    ({"plane_type": 0}, AttributeError),
    ({"layer": "L"}, AttributeError),
    ({"corner_nodes": [1]}, AttributeError),
    ({"axis": 5}, TypeError),
])
def test_plane_values_of_wrong_kind_fail_when_written(options, error):
    plane = Plane(1, "P", 0.2, MATERIAL, **options)
    with pytest.raises(error):
        plane._serialize()


# ---- HingeOnPlane: the plane edge reference --------------------------------------------------------------

EdgePair = collections.namedtuple("EdgePair", "plane number")


@pytest.mark.parametrize("number", [1, 2, 4, True, 0.5, 3.99, 4.0])
def test_edge_numbers_in_range_are_kept_as_passed(number):
    plane = square(corners=4)
    hinge = HingeOnPlane(1, "H", (plane, number))
    assert hinge.plane is plane and hinge._edge[1] is number
    edge = hinge._serialize_properties()["edge"]
    assert edge == (1, number) and type(edge) is tuple and edge[1] is number


@pytest.mark.parametrize("number", [0, 5, -1, False, 4.5, 0.0, -0.5, math.nan, math.inf, 10**30])
def test_edge_numbers_out_of_range_are_refused(number):
    with pytest.raises(ValueError) as error:
        HingeOnPlane(1, "H", (square(corners=4), number))
    assert str(error.value) == EDGE_MESSAGE.format(4)


@pytest.mark.parametrize("number", [1, 0, 3])
def test_pairs_on_a_plane_without_corner_nodes_are_refused(number):
    with pytest.raises(ValueError) as error:
        HingeOnPlane(1, "H", (circular(), number))
    assert str(error.value) == EDGE_MESSAGE.format(0)


def test_tuple_subclasses_and_longer_tuples_are_pairs():
    plane = square(object_id=6, corners=3)
    for edge in (EdgePair(plane, 3), (plane, 2, "ignored", None)):
        hinge = HingeOnPlane(1, "H", edge)
        assert hinge._edge is edge and hinge.plane is plane
        assert hinge._serialize_properties() == {"edge": (6, edge[1])}
        assert type(hinge._serialize_properties()["edge"]) is tuple
    with pytest.raises(ValueError, match=r"\(3\)\.$"):
        HingeOnPlane(1, "H", EdgePair(plane, 4))


def test_corner_count_is_read_through_the_property():
    class Outline:
        """A plane whose outline is only known through its property."""
        object_id = 9
        corner_nodes = (Node(1), Node(2))

    assert HingeOnPlane(1, "H", (Outline(), 2))._serialize_properties() == {"edge": (9, 2)}
    with pytest.raises(ValueError, match=r"\(2\)\.$"):
        HingeOnPlane(1, "H", (Outline(), 3))


def test_internal_edges_are_not_range_checked():
    plane = circular(object_id=4)
    edge = InternalEdge(12, "E", plane, plane.internal_nodes[0], plane.internal_nodes[1])
    hinge = HingeOnPlane(1, "H", edge)
    assert hinge.plane is plane and hinge._edge is edge
    assert hinge._serialize_properties() == {"edge": 12}

    # anything that is no tuple is taken for an internal edge
    hinge = HingeOnPlane(1, "H", [plane, 99])
    with pytest.raises(AttributeError):
        hinge.plane
    with pytest.raises(AttributeError):
        hinge._serialize()


@pytest.mark.parametrize("edge, error", [
    ((square(), "2"), TypeError),
    ((square(),), IndexError),
    ((), IndexError),
    (("not a plane", 1), AttributeError),
    ((Ref(1), 0), AttributeError),
])
def test_malformed_pairs_raise_the_interpreter_errors(edge, error):
    with pytest.raises(error):
        HingeOnPlane(1, "H", edge)


# ---- HingeOnPlane: positions and serialisation ---------------------------------------------------------------

@pytest.mark.parametrize("c_def, x1, x2", [
    (CDef.ABSOLUTE, None, None), (CDef.ABSOLUTE, 0.5, None), (CDef.ABSOLUTE, None, 0.5),
])
def test_absolute_positions_must_both_be_set(c_def, x1, x2):
    with pytest.raises(ValueError) as error:
        HingeOnPlane(1, "H", (square(), 1), c_def=c_def, position_x1=x1, position_x2=x2)
    assert str(error.value) == "position_x1 and position_x2 must be set if c_def = CDef.ABSOLUTE"


@pytest.mark.parametrize("c_def, x1, x2", [
    (CDef.ABSOLUTE, 0, 0.0), (CDef.RELATIVE, None, None), (None, 0.5, None), (0, None, None),
    (CDef.RELATIVE, 2.0, -1.0),
])
def test_positions_otherwise_optional_and_unchecked(c_def, x1, x2):
    hinge = HingeOnPlane(1, "H", (square(), 1), c_def=c_def, position_x1=x1, position_x2=x2)
    assert (hinge._c_def, hinge._position_x1, hinge._position_x2) == (c_def, x1, x2)


def test_edge_is_checked_before_positions():
    with pytest.raises(ValueError, match="^edge must be between"):
        HingeOnPlane(1, "H", (square(), 9), c_def=CDef.ABSOLUTE)


def test_hinge_with_edge_alone_writes_edge_alone():
    hinge = HingeOnPlane(3, "H", (square(object_id=2), 1))
    assert hinge._serialize() == {"HingeOnPlane": {"object_id": 3, "name": "H", "edge": (2, 1)}}
    assert list(vars(hinge)) == [
        "_object_id", "_name", "_edge", "_ux", "_uy", "_uz", "_fix", "_stiffness_ux", "_stiffness_uy",
        "_stiffness_uz", "_stiffness_fix", "_c_def", "_position_x1", "_position_x2", "_origin"]


def test_full_hinge_writes_every_value_in_order():
    hinge = HingeOnPlane(3, "H", (square(object_id=2), 4), Freedom.FLEXIBLE, 1e6, Freedom.RIGID, 0, Freedom.FREE,
                         0.0, Freedom.FLEXIBLE, 2e5, CDef.ABSOLUTE, 0, 1.5, Origin.FROM_END)
    assert list(hinge._serialize_properties().items()) == [
        ("edge", (2, 4)), ("ux", 2), ("stiffness_ux", 1e6), ("uy", 1), ("stiffness_uy", 0), ("uz", 0),
        ("stiffness_uz", 0.0), ("fix", 2), ("stiffness_fix", 2e5), ("c_def", 0), ("position_x1", 0),
        ("position_x2", 1.5), ("origin", 1)]
    partial = HingeOnPlane(3, "H", (square(), 1), uz=Freedom.RIGID, stiffness_fix=False, origin=Origin.FROM_START)
    assert list(partial._serialize_properties().items()) == [
        ("edge", (1, 1)), ("uz", 1), ("stiffness_fix", False), ("origin", 0)]
    with pytest.raises(AttributeError):
        HingeOnPlane(3, "H", (square(), 1), fix=2)._serialize()


class Recorder(so.StruxObject):
    """Placed after a class in the method order, it records how that class calls its base."""

    def __init__(self, *args, **kwargs):
        self.base_call = (args, kwargs)
        super().__init__(*args, **kwargs)

    def _serialize_properties(self):
        return {}


@pytest.mark.parametrize("cls, args, base_call", [
    (HingeOnPlane, (1, "H", (square(), 1)), ((), {"object_id": 1, "name": "H"})),
    (Plane, (2, "P", 0.2, MATERIAL), ((2, "P"), {})),
    (OpenSlab, (3, "O", square(), []), ((3, "O"), {})),
    (InternalEdge, (4, "E", CIRCLE, *CIRCLE.internal_nodes), ((4, "E"), {})),
])
def test_base_constructor_call(cls, args, base_call):
    recorded = type("Recorded", (cls, Recorder), {})
    assert recorded(*args).base_call == base_call


# ---- OpenSlab ------------------------------------------------------------------------------------------------

def test_open_slab_keeps_its_outline_unchecked_and_shared():
    plane = square(object_id=7)
    corners = [Node(90), Node(91), Node(92)]  # not nodes of the plane
    slab = OpenSlab(1, "O", plane, corners)
    assert slab.plane is plane and slab._corner_nodes is corners
    assert slab.corner_nodes == corners and slab.corner_nodes is not corners
    corners.append(Node(93))
    assert slab._serialize() == {"OpenSlab": {"object_id": 1, "name": "O", "plane": 7,
                                              "corner_nodes": [90, 91, 92, 93]}}
    empty = OpenSlab(2, "O", plane, ())
    assert empty._corner_nodes == () and empty.corner_nodes == []
    assert empty._serialize_properties() == {"plane": 7, "corner_nodes": []}


def test_open_slab_outline_that_cannot_be_iterated_fails_when_read():
    slab = OpenSlab(1, "O", square(), 5)
    with pytest.raises(TypeError):
        slab.corner_nodes
    with pytest.raises(TypeError):
        slab._serialize()


# ---- InternalEdge ----------------------------------------------------------------------------------------------

@pytest.mark.parametrize("ends", [(4, 0), (0, 1), (2, 2), (5, 4)])
def test_internal_edge_between_nodes_of_the_plane(ends):
    plane = square(object_id=3, corners=4, internals=2)
    nodes = plane.corner_nodes + plane.internal_nodes
    edge = InternalEdge(8, "E", plane, nodes[ends[0]], nodes[ends[1]])
    assert (edge.plane, edge.node_1, edge.node_2) == (plane, nodes[ends[0]], nodes[ends[1]])
    assert list(edge._serialize()["InternalEdge"].items()) == [
        ("object_id", 8), ("name", "E"), ("plane", 3), ("node_1", nodes[ends[0]].object_id),
        ("node_2", nodes[ends[1]].object_id)]


@pytest.mark.parametrize("which, message", [
    ("both", "Node 1 is not found as a corner or internal node of the plane"),
    ("first", "Node 1 is not found as a corner or internal node of the plane"),
    ("second", "Node 2 is not found as a corner or internal node of the plane"),
])
def test_internal_edge_refuses_foreign_nodes(which, message):
    plane = square(corners=3, internals=1)
    inside, outside = plane.internal_nodes[0], Node(plane.internal_nodes[0].object_id)  # same number, other node
    node_1 = outside if which in ("both", "first") else inside
    node_2 = outside if which in ("both", "second") else inside
    with pytest.raises(ValueError) as error:
        InternalEdge(1, "E", plane, node_1, node_2)
    assert str(error.value) == message


def test_internal_edge_membership_is_the_interpreters():
    class Alike(Node):
        def __eq__(self, other):
            return isinstance(other, Node) and other.object_id == self.object_id

        __hash__ = object.__hash__

    plane = square(corners=3)
    edge = InternalEdge(1, "E", plane, Alike(10), Alike(12))
    assert type(edge.node_1) is Alike and edge.node_1.object_id == 10


def test_internal_edge_survives_an_eq_that_empties_the_candidates():
    kept = [Node(1), Node(2), Node(3)]

    class Collection:
        """A node collection whose sum is a list that the app keeps."""

        def __add__(self, other):
            kept.extend(other)
            return kept

    class Shared:
        corner_nodes = Collection()
        internal_nodes = [Node(4), Node(5)]

    class Vandal(Node):
        def __eq__(self, other):
            kept.clear()
            return False

        __hash__ = object.__hash__

    with pytest.raises(ValueError, match="^Node 1 "):
        InternalEdge(1, "E", Shared(), Vandal(9), Vandal(9))
    assert kept == []

    kept[:] = [Node(1)]
    with pytest.raises(ValueError, match="^Node 2 "):
        InternalEdge(1, "E", Shared(), Shared.internal_nodes[0], Vandal(9))


def test_internal_edge_errors_of_the_plane_pass_unchanged():
    with pytest.raises(AttributeError):
        InternalEdge(1, "E", Ref(1), Node(1), Node(2))

    class Mixed:
        corner_nodes = [Node(1)]
        internal_nodes = (Node(2),)

    with pytest.raises(TypeError):
        InternalEdge(1, "E", Mixed(), Node(1), Node(2))


# ---- leaks ---------------------------------------------------------------------------------------------------------

def test_construction_serialisation_and_refusals_do_not_leak():
    plane = square(corners=4, internals=1)
    nodes = plane.corner_nodes + plane.internal_nodes
    options = dict(plane_type=Plane.Type.PLATE, layer=so.Layer(1, "L"), corner_nodes=nodes[:4],
                   internal_nodes=nodes[4:], swap_orientation=True, lcs_rotation=0.0,
                   fem_model=Plane.FEMModel.ORTHOTROPIC, orthotropy=Ref(2), center_node=nodes[0],
                   vertex_node=nodes[1], axis=(0, 0, 1))
    assert_no_leak(lambda: Plane(1, "P", 0.2, MATERIAL, **options)._serialize())
    assert_no_leak(lambda: (Plane(1, "P", 0.2, MATERIAL).lcs_rotation, plane.corner_nodes, plane.swap_orientation))
    assert_no_leak(lambda: HingeOnPlane(1, "H", (plane, 2), Freedom.FLEXIBLE, 1.0, c_def=CDef.ABSOLUTE,
                                        position_x1=0, position_x2=1, origin=Origin.FROM_END)._serialize())
    assert_no_leak(lambda: InternalEdge(1, "E", plane, nodes[4], nodes[0])._serialize())
    assert_no_leak(lambda: OpenSlab(1, "O", plane, nodes)._serialize())
    assert_no_leak(raising(lambda: HingeOnPlane(1, "H", (plane, 9)), ValueError))
    assert_no_leak(raising(lambda: HingeOnPlane(1, "H", (plane, 1), c_def=CDef.ABSOLUTE), ValueError))
    assert_no_leak(raising(lambda: InternalEdge(1, "E", plane, nodes[0], Node(0)), ValueError))
    assert_no_leak(raising(lambda: Plane(1, "P", 0.2, MATERIAL, fem_model=Plane.FEMModel.ORTHOTROPIC), ValueError))


def test_message_keeps_any_printed_text():
    class Odd:
        def __eq__(self, other):
            return True

        def __format__(self, spec):
            return "\ud800"

    with pytest.raises(ValueError) as error:
        so.Plane(1, "p", 0.2, so.Material(1, "m"), fem_model=Odd())
    assert str(error.value) == "orthotropy must be defined when fem_model = \ud800"
