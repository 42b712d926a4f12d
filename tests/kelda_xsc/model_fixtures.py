"""Helpers of the cross-section model tests: base materials and a recorder of object-module calls."""
import pytest

from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc.objects import ConcreteMaterial, CrossSectionType, ReinforcementMaterial

C30 = ConcreteMaterial.C30_37
B500 = ReinforcementMaterial.B_500B
RECT = CrossSectionType.RECT


class Recorder:
    """Stands for an object class of the cross-section object module: keeps the arguments of each call."""

    def __init__(self, name="Made"):
        self.calls = []
        self.name = name

    def __call__(self, *args, **kwargs):
        made = type(self.name, (), {"args": args, "kwargs": kwargs, "id": args[0] if args else None})()
        self.calls.append(made)
        return made


@pytest.fixture
def recorder(monkeypatch):
    """Replaces a class of the module namespace by a Recorder and returns it."""
    def replace(name):
        fake = Recorder(name)
        monkeypatch.setattr(kx, name, fake)
        return fake
    return replace
