"""Reference counting on the main paths of the cross-section module."""
from io import BytesIO

import pytest

from model_fixtures import B500, C30
from leakcheck import assert_no_leak, raising
from ostrel.errors import InternalError
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc.objects import LoadingULS


def build_and_generate():
    model = kx.Model()
    concrete = model.create_concrete_material(C30, fck=35)
    steel = model.create_reinforcement_material(B500)
    beam = model.create_beam(kx.RectSection(0.3, 0.6), concrete, name="mid")
    beam.create_bar_layer(origin=(-0.1, -0.25), diameter=0.016, material=steel, number_of_bars=3, delta_y=0.2)
    beam.create_stirrup([(0, 0), (0.2, 0)], 0.008, steel, 0.15)
    beam.create_extreme(fundamental=LoadingULS())
    model.create_one_way_slab(kx.GeneralShape([(0, 0), (1, 0), (0, 1)]), concrete)
    beam.bars, beam.extremes
    model.generate_xml_input(as_file=True)


def test_model_paths_do_not_leak():
    assert_no_leak(build_and_generate, per_round=50)


def test_failure_paths_do_not_leak(monkeypatch):
    model = kx.OpenModel()
    assert_no_leak(raising(lambda: model._create_matconcrete_ec2("unknown"), KeyError))
    assert_no_leak(raising(lambda: kx._EnumEncoder().default(object()), AttributeError))

    def unavailable(path, body, timeout):
        raise InternalError("down")

    monkeypatch.setattr(kx, "_post_on_addon_endpoint", unavailable)
    assert_no_leak(raising(model.generate_xml_input), per_round=100)


@pytest.mark.parametrize("message", ["Missing input", "other"])
def test_analysis_paths_do_not_leak(message):
    analysis = kx.KeldaXscAnalysis(BytesIO(b"<input/>"), return_xsc_file=True)
    assert_no_leak(analysis._generate_job_content)
    assert_no_leak(raising(lambda: analysis._handle_execution_error(message)))
    assert_no_leak(lambda: kx.KeldaXscAnalysis(BytesIO(), return_result_xml=False))
