"""A small model with what the support, hinge and load factories attach to."""
from types import SimpleNamespace

from ostrel.external.strux import object as so
from ostrel.external.strux.strux import Model

LT = so.LoadCase
VARIABLE = (LT.Specification.STANDARD, LT.Duration.SHORT)
NF = so.NonLinearFunction


def frame(model=None):
    """Four nodes, a beam, a square plane with an internal edge, a subsoil and a nonlinear function,
    a load group with a permanent and a variable load case, and one linear and one nonlinear combination."""
    m = model or Model()
    material = so.Material(1, "C30/37")
    nodes = [m.create_node(f"K{i}", x, y, 0.0) for i, (x, y) in enumerate([(0, 0), (4, 0), (4, 4), (0, 4)], 1)]
    section = m.create_rectangular_cross_section("R", material, 0.3, 0.5)
    beam = m.create_beam(nodes[0], nodes[1], section)
    plane = m.create_plane(nodes, 0.2, material=material)
    edge = m.create_internal_edge(plane, nodes[0], nodes[2])
    function = m.create_nonlinear_function("NLF", NF.Type.TRANSLATION, NF.Support.RIGID, NF.Support.RIGID,
                                           [(0.0, 0.0), (1.0, 1.0)])
    subsoil = m.create_subsoil("Soil", stiffness=1e7)
    group = m.create_load_group("LG", so.LoadGroup.LoadOption.PERMANENT)
    permanent = m.create_permanent_load_case("LC1", "dead", group, LT.PermanentLoadType.STANDARD)
    variable = m.create_variable_load_case("LC2", "live", group, LT.VariableLoadType.STATIC, *VARIABLE)
    combination = m.create_load_combination("C1", so.LoadCombination.Type.ENVELOPE_ULTIMATE, {permanent: 1.35})
    nonlinear = m.create_nonlinear_load_combination(so.NonLinearLoadCombination.Type.ULTIMATE, {variable: 1.5})
    return SimpleNamespace(model=m, nodes=nodes, node=nodes[0], beam=beam, plane=plane, edge=edge,
                           function=function, subsoil=subsoil, group=group, load_case=permanent,
                           permanent=permanent, variable=variable, combination=combination, nonlinear=nonlinear)
