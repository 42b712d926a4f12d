"""The model document, its encoder and the exchange with the template service."""
import base64
import enum
import gzip
import json
from io import BytesIO

import pytest

from model_fixtures import C30, RECT
from ostrel import errors
from ostrel.core import File
from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.external.kelda_xsc.objects import ConcCementClass, MemberType, TwoWaySlabType


class Written:
    """An object of the model whose written form is given."""

    def __init__(self, form):
        self.form = form

    def _serialize(self):
        return self.form


class Colour(enum.Enum):
    RED = "red"


def pack(data: bytes) -> str:
    return base64.b64encode(gzip.compress(data)).decode()


@pytest.fixture
def service(monkeypatch):
    """The template service, replaced: records each request and replies with a fixed input file."""
    requests = []

    def post(path, body, **kwargs):
        requests.append((path, body, kwargs))
        return {"input_file": pack(b"<xml/>")}

    monkeypatch.setattr(kx, "_post_on_addon_endpoint", post)
    return requests


def test_empty_model_document():
    model = kx.Model(project_data=Written({"name": "p"}), code_settings=Written([1, 2]))
    assert list(model._serialize().items()) == [
        ("mat_concrete_list", []), ("mat_reinforcement_list", []), ("cross_section_list", []),
        ("reinforced_cross_section_list", []), ("check_member_list", []), ("check_section_list", []),
        ("attribute_list", []), ("project_data", {"name": "p"}), ("code_settings", [1, 2])]


def test_document_holds_plain_data_in_model_order():
    model = kx.OpenModel()
    concrete = model.create_matconcrete_ec2(C30)
    model.create_cross_section_parameter(RECT, concrete, Width=0.3)
    model.create_cross_section_component("c")
    member = model.create_check_member1d()
    model.add_member_data_ec2(member, MemberType.BEAM, TwoWaySlabType.SLAB)
    document = model._serialize()
    assert [pair[0] for pair in document["cross_section_list"]] == ["CrossSectionParameter", "CrossSectionComponent"]
    name, written = document["mat_concrete_list"][0]
    assert (name, written["id"], written["cement_class"], written["thermal_state"]) == ("MatConcreteEc2", 1, "R", {})
    assert document["cross_section_list"][0][1]["material"] == {"id": 1, "type": "MatConcrete"}
    assert document["attribute_list"] == [["ConcreteMemberDataEc2", {
        "member": {"id": 1, "type": "CheckMember"}, "member_type": "Beam", "two_way_slab_type": "Slab",
        "calculation_setup": None, "coeff_kx_for_wmax": None, "exposure_class_data": None,
        "creep_coefficient": None, "relative_humidity": None}]]
    concrete.name = "changed"
    assert written["name"] == "C30/37"


def test_written_forms_nested_enumerations_and_keys():
    model = kx.OpenModel(code_settings=Written({1: Colour.RED, "deep": [Written({"c": (Colour.RED, "é")})]}))
    settings = model._serialize()["code_settings"]
    assert settings == {"1": "red", "deep": [{"c": ["red", "é"]}]}
    assert kx._EnumEncoder().default(ConcCementClass.R) == "R"
    with pytest.raises(AttributeError) as caught:
        kx._EnumEncoder().default(object())
    assert isinstance(caught.value.__context__, TypeError)
    model = kx.OpenModel(code_settings=object())
    with pytest.raises(AttributeError, match="_serialize"):
        model._serialize()


def test_request_and_reply(service):
    model = kx.OpenModel(code_settings=Written({"text": "é", "nan": float("nan")}))
    model.create_matconcrete_ec2(C30)
    result = model.generate_xml_input()
    ((path, body, kwargs),) = service
    assert (path, list(body), kwargs) == ("fillkeldaxsctemplate/v3/jobs/", ["input"], {"timeout": 60})
    sent = gzip.decompress(base64.b64decode(body["input"], validate=True))
    assert sent == json.dumps(model._serialize()).encode()
    assert b'"text": "\\u00e9"' in sent and b'"nan": NaN' in sent
    assert type(result) is BytesIO and result.tell() == 0 and result.read() == b"<xml/>"


@pytest.mark.parametrize("as_file, kind", [(True, File), (1, File), ("yes", File), (False, BytesIO),
                                           (None, BytesIO), (0, BytesIO)])
def test_as_file_chooses_the_result_by_truth(service, as_file, kind):
    result = kx.Model().generate_xml_input(as_file=as_file)
    assert type(result) is kind
    assert (result.getvalue_binary() if kind is File else result.getvalue()) == b"<xml/>"


def test_as_file_is_keyword_only():
    with pytest.raises(TypeError):
        kx.Model().generate_xml_input(True)


def test_service_failure_becomes_a_plain_exception(monkeypatch):
    class Unavailable(errors.InternalError):
        pass

    def post(path, body, timeout):
        raise Unavailable("down")

    monkeypatch.setattr(kx, "_post_on_addon_endpoint", post)
    with pytest.raises(Exception) as caught:
        kx.Model().generate_xml_input()
    assert type(caught.value) is Exception
    assert str(caught.value) == "Input file could not be generated, please check your model"
    assert isinstance(caught.value.__cause__, Unavailable) and caught.value.__suppress_context__


@pytest.mark.parametrize("reply, error", [
    (ConnectionError("lost"), ConnectionError),
    ({}, KeyError),
    ({"input_file": "not base64!"}, Exception),
    ({"input_file": base64.b64encode(b"not gzip")}, gzip.BadGzipFile),
])
def test_other_failures_pass_unchanged(monkeypatch, reply, error):
    def post(path, body, timeout):
        if isinstance(reply, Exception):
            raise reply
        return reply

    monkeypatch.setattr(kx, "_post_on_addon_endpoint", post)
    with pytest.raises(error) as caught:
        kx.Model().generate_xml_input()
    assert caught.value.__cause__ is None
    assert "could not be generated" not in str(caught.value)


def test_stand_in_service_round_trip():
    model = kx.Model()
    model.create_concrete_material(C30)
    data = model.generate_xml_input().getvalue()
    assert json.loads(data) == model._serialize()
