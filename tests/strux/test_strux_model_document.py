"""The model document and the exchange with the template service."""
import base64
import enum
import gzip
import io
import json
import math
import time
import types
from unittest import mock

import pytest

from ostrel.core import File
from ostrel.errors import InternalError
from ostrel.external.external_program import _StreamedDict
from ostrel.external.strux import object as so
from ostrel.external.strux import strux
from ostrel.external.strux.strux import Model
from leakcheck import assert_no_leak, raising

MAT = so.Material(1, "C30/37")
KEYS = [
    "concrete_en1992_1_1", "concrete_en1992_2", "layers", "nonlinear_functions", "subsoils", "orthotropy_objects",
    "selections", "cross_sections", "numerical_cross_sections", "nodes", "beams", "cross_links",
    "arbitrary_profiles", "hinges_on_beam", "sections_on_beam", "planes", "open_slabs", "internal_edges",
    "rigid_arms", "point_supports", "point_supports_line", "line_supports_line", "line_supports_surface",
    "surface_supports", "hinges_on_plane", "load_cases", "load_groups", "load_combinations",
    "nonlinear_load_combinations", "result_classes", "point_loads_node", "point_loads", "point_moments_node",
    "line_loads", "line_moments_on_beam", "line_moments_on_plane", "line_force_surface_list", "surface_loads",
    "thermal_loads", "thermal_surface_loads", "free_surface_loads", "free_line_loads", "free_point_loads",
    "integration_strips", "averaging_strips", "sections_on_plane", "mesh_setup", "solver_setup", "project_data",
]


class Written:
    """An object of the document that writes itself as `form`."""

    log = None  # a list while `written_by` runs: the objects written, in order

    def __init__(self, form):
        self.form = form
        self.calls = 0

    def _serialize(self):
        self.calls += 1
        if Written.log is not None:
            Written.log.append(self)
        return self.form


def written_by(operation):
    """What `operation` returns, and the objects that it wrote, in order."""
    Written.log = []
    try:
        return operation(), Written.log
    finally:
        Written.log = None


class Service:
    """Records the requests; answers with two files."""

    def __init__(self, input_file=b"<xml/>", def_file=b"def"):
        self.requests = []
        self.files = input_file, def_file

    def __call__(self, *args, **kwargs):
        self.requests.append((args, kwargs))
        pack = lambda data: base64.b64encode(gzip.compress(data)).decode()
        return {"input_file": pack(self.files[0]), "def_file": pack(self.files[1])}

    def json_text(self, i=-1):
        return gzip.decompress(base64.b64decode(self.requests[i][0][1]["input"])).decode()


def small_model():
    m = Model()
    a, b, c = (m.create_node(f"K{i}", i, 0, 0) for i in range(3))
    rect = m.create_rectangular_cross_section("R", MAT, 0.2, 0.4)
    num = m.create_numerical_cross_section("N", MAT, A=0.1)
    lib = m.create_library_cross_section(so.LibraryCrossSection.Section.I, "IPE200", MAT)
    span = m.create_arbitrary_profile_span(1.0, so.ArbitraryProfileSpan.TypeOfCss.PRISMATIC, rect, lib,
                                           so.ArbitraryProfileSpan.Alignment.DEFAULT)
    poly = m.create_general_cross_section_element("P", so.GeneralCrossSectionElement.Type.POLYGON,
                                                  [(0, 0), (1, 0), (0, 1)], material=MAT)
    m.create_general_cross_section([poly])
    m.create_layer("Top")
    m.create_layer()
    beam = m.create_beam(a, b, rect)
    m.create_arbitrary_profile("AP", beam, so.ArbitraryProfile.CDef.ABSOLUTE, rect, [span])
    m.create_plane([a, b, c], 0.2, material=MAT)
    return m


def test_empty_model_document():
    doc = Model()._serialize()
    assert list(doc) == KEYS
    assert all(doc[k] == [] for k in KEYS[:46])
    assert doc["mesh_setup"] == {"MeshSetup": {"object_id": 1, "name": "", "division_2d_1d": 50, "average_2d": 1.0,
                                               "average_1d": 1.0}}
    assert doc["solver_setup"] == {"SolverSetup": {"object_id": 1, "name": ""}}
    assert doc["project_data"] == {"ProjectData": {"object_id": 1, "name": ""}}


def test_document_is_the_json_round_trip_of_the_collections():
    m = small_model()
    doc = m._serialize()
    assert [next(iter(d)) for d in doc["cross_sections"]] == ["RectangularCrossSection", "LibraryCrossSection",
                                                             "GeneralCrossSection"]
    assert [d["RectangularCrossSection" if i == 0 else next(iter(d))]["object_id"]
            for i, d in enumerate(doc["cross_sections"])] == [1, 3, 4]
    assert [d["NumericalCrossSection"]["object_id"] for d in doc["numerical_cross_sections"]] == [2]
    assert [d["Layer"]["name"] for d in doc["layers"]] == ["Top", "Layer2"]
    assert doc["arbitrary_profiles"][0]["ArbitraryProfile"]["spans"] == [
        json.loads(json.dumps(span._serialize())) for span in m._arbitrary_profile_spans]
    expected = {k: json.loads(json.dumps(v, default=lambda o: o._serialize())) for k, v in [
        ("nodes", m._nodes), ("beams", m._beams), ("planes", m._planes), ("layers", list(m.layers))]}
    assert {k: doc[k] for k in expected} == expected
    assert "elements" in json.dumps(doc["cross_sections"][2])
    text = json.dumps(doc)
    assert "ArbitraryProfileSpan" not in text and '"GeneralCrossSectionElement"' not in text


def test_concrete_updates_are_filed_by_part():
    m = Model()
    g1 = m.update_concrete_material(1, "A", so.Concrete.ECPart.GENERAL)
    m.update_concrete_material(2, "B", so.Concrete.ECPart.BRIDGES)
    m.update_concrete_material(3, "C", so.Concrete.ECPart.GENERAL)
    m.update_concrete_material(4, "D", None)
    doc = m._serialize()
    assert [d["Concrete"]["object_id"] for d in doc["concrete_en1992_1_1"]] == [1, 3]
    assert [d["Concrete"]["object_id"] for d in doc["concrete_en1992_2"]] == [2]
    assert doc["concrete_en1992_1_1"][0] == json.loads(json.dumps(g1._serialize()))


def test_document_is_plain_data_independent_of_the_model():
    m = small_model()
    doc = m._serialize()
    m.create_node("late", 0, 0, 0)
    m._nodes[0]._name = "changed"
    assert len(doc["nodes"]) == 3 and doc["nodes"][0]["Node"]["name"] == "K0"

    def plain(v):
        if isinstance(v, dict):
            return type(v) is dict and all(type(k) is str and plain(x) for k, x in v.items())
        if isinstance(v, list):
            return type(v) is list and all(plain(x) for x in v)
        return v is None or type(v) in (str, int, float, bool)
    assert plain(doc)


class Level(enum.IntEnum):
    HIGH = 3


class Text(str):
    pass


class Real(float):
    pass


class Mapping(dict):
    pass


class Renamed(dict):
    def items(self):
        return [("b", 2)]


class Listed(list):
    def __iter__(self):
        return iter(["from iteration"])


class Broken(dict):
    def items(self):
        return [(1, 2, 3)]


def nested(depth):
    value = ["bottom"]
    for _ in range(depth):
        value = [value]
    return value


NAN = float("nan")
# Written forms that the JSON writer meets, and the document entry that its round trip gives.
FORMS = [
    ({"a": (1, [2, (3,)]), "b": None, "c": True}, {"a": [1, [2, [3]]], "b": None, "c": True}),
    ({2: "two", 2.5: "x", None: "n", True: "t", False: "f"}, {"2": "two", "2.5": "x", "null": "n", "true": "t",
                                                             "false": "f"}),
    ({1: "int", "1": "text"}, {"1": "text"}),
    ({"e": "K\u00e9\U0001F600\"\\\n\x7f\x00"}, {"e": "K\u00e9\U0001F600\"\\\n\x7f\x00"}),
    ({"\U0001F600": "first", "x": 1, "\ud83d\ude00": "last"}, {"\U0001F600": "last", "x": 1}),
    ({"inf": math.inf, "ninf": -math.inf, "z": -0.0, "big": 10 ** 30, "small": 1.5e-7}, None),
    ({"level": Level.HIGH, "text": Text("t"), "real": Real(2.5), Text("k"): 1}, {"level": 3, "text": "t", "real": 2.5,
                                                                             "k": 1}),
    ({"nested": Written({"deep": Written([1, 2])})}, {"nested": {"deep": [1, 2]}}),
    (Mapping(a=1), {"a": 1}),
    ({"r": Renamed(a=1), "empty": Renamed()}, {"r": {"b": 2}, "empty": {}}),
    ({"l": Listed([1, 2]), "empty": Listed()}, {"l": ["from iteration"], "empty": ["from iteration"]}),
    (nested(200), None),
    ([Written("x"), Written(1)], ["x", 1]),
]


@pytest.mark.parametrize("form, entry", FORMS)
def test_written_forms_come_back_as_json_reads_them(form, entry):
    m = Model()
    m._nodes.append(Written(form))
    service = Service()
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        m.generate_xml_input()
    doc = m._serialize()
    expected = json.loads(json.dumps(form, default=lambda o: o._serialize()))
    assert doc["nodes"] == [expected if entry is None else entry]
    assert service.json_text() == json.dumps(doc)


def test_nan_is_written_and_read_back():
    m = Model()
    m._nodes.append(Written({"v": NAN, "k": {NAN: 1}, "all": [Real(NAN), math.inf, Real(-math.inf)]}))
    entry = m._serialize()["nodes"][0]
    # the decoder's own objects, as reading back gives them: documents holding NaN compare equal
    assert entry["v"] is json.loads("NaN") and entry["k"] == {"NaN": 1}
    assert entry["all"] == json.loads("[NaN, Infinity, -Infinity]")
    service = Service()
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        m.generate_xml_input()
    assert '[{"v": NaN, "k": {"NaN": 1}, "all": [NaN, Infinity, -Infinity]}]' in service.json_text()


class Whole(int):
    pass


class Pair(tuple):
    pass


def identical(a, b):
    """Equal, with the same types throughout, keys in the same order, floats with the same repr (NaN, -0.0)."""
    if type(a) is not type(b):
        return False
    if type(a) is float:
        return repr(a) == repr(b)
    if type(a) is dict:
        return list(a) == list(b) and all(identical(a[k], b[k]) for k in a)
    if type(a) is list:
        return len(a) == len(b) and all(map(identical, a, b))
    return a == b


# Values whose round trip changes them or keeps them only just; keys likewise, with keys that collide once written.
ODD_VALUES = [
    "plain", "", "K\u00e9\U0001F600", "\ud83d\ude00", "x\ud800y", Text("sub"), Text("\ud83d\ude00"), 7, -1, True,
    False, None, 2 ** 63, -(10 ** 40), Whole(5), Whole(10 ** 30), Level.HIGH, 0.1, -0.0, NAN, math.inf, -math.inf,
    1e300, Real(1.5), Real(NAN), Real(-math.inf),
]
ODD_KEYS = ["1", 1, Whole(1), "true", True, False, "false", None, "null", 2.5, "2.5", NAN, "NaN", math.inf,
            -math.inf, "-Infinity", -0.0, "-0.0", 10 ** 30, Text("t"), "\ud83d\ude00", Text("\ud83d\ude00"),
            "\U0001F600", "x\ud83d\ude00"]


def random_form(rng, depth=0):
    pick = rng.randrange(9 if depth < 4 else 1)
    if pick == 0:
        return rng.choice(ODD_VALUES)
    items = [random_form(rng, depth + 1) for _ in range(rng.randrange(4))]
    if pick in (1, 2):
        return {rng.choice(ODD_KEYS): item for item in items}
    if pick == 3:
        return dict(zip(rng.sample(ODD_KEYS, len(items)), items))
    return [items, tuple(items), Pair(items), Listed(items), Written(items), Mapping(a=items)][pick - 4]


@pytest.mark.parametrize("deep", [False, True], ids=["direct", "nested deeply at the end"])
def test_document_is_exactly_what_json_reads_back(deep):
    import random
    rng = random.Random(20261214)
    m = Model()
    forms = [{"fixed": (ODD_VALUES, {k: i for i, k in enumerate(ODD_KEYS)}, Written({Text("in"): Written(Pair("ab"))}),
                        {k: i for i, k in enumerate(ODD_KEYS) if type(k) is str})}]
    forms += [random_form(rng) for _ in range(300)]
    if deep:
        forms.append([Written(random_form(rng)), {0: Written(random_form(rng)), "deep": nested(100)},
                      Written(random_form(rng))])
    m._nodes.extend(map(Written, forms))
    doc, ours = written_by(m._serialize)
    expected, theirs = written_by(lambda: json.loads(json.dumps(m._nodes, default=lambda o: o._serialize())))
    assert identical(doc["nodes"], expected) and doc["nodes"] == expected
    assert ours == theirs
    service = Service()
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        _, sent = written_by(m.generate_xml_input)
    assert service.json_text() == json.dumps(doc)
    assert sent == theirs
    assert_no_leak(m._serialize, per_round=5)
    if deep:
        with mock.patch.object(strux, "_post_on_addon_endpoint", lambda *a, **k: Service()(*a, **k)):
            assert_no_leak(m.generate_xml_input, per_round=5)


def test_a_replaced_json_reader_makes_the_document():
    service = Service()
    with mock.patch.object(json, "loads", lambda text: {"read": text[:26]}), \
            mock.patch.object(strux, "_post_on_addon_endpoint", service):
        assert Model()._serialize() == {"read": '{"concrete_en1992_1_1": []'}
        Model().generate_xml_input()
    assert service.json_text() == json.dumps({"read": '{"concrete_en1992_1_1": []'})


class Failing:
    calls = 0

    def _serialize(self):
        Failing.calls += 1
        raise KeyError("no form")


@pytest.mark.parametrize("form, error, message", [
    ({"e": so.Concrete.ECPart.GENERAL}, AttributeError, "has no attribute '_serialize'"),
    ({(1, 2): "pair"}, TypeError, r"^keys must be str, int, float, bool or None, not tuple$"),
    ({"b": Broken(a=1)}, ValueError, "^items must return 2-tuples$"),
    ([Failing()], KeyError, "no form"),
    (nested(100_000), RecursionError, "while encoding a JSON object"),
])
def test_values_that_cannot_be_written_fail_as_json_fails_before_any_request(form, error, message):
    m = Model()
    m._nodes.append(Written(form))
    service = Service()
    Failing.calls = 0
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        for operation in (m._serialize, m.generate_xml_input):
            with pytest.raises(error, match=message):
                operation()
            with pytest.raises(error, match=message):
                json.dumps(m._nodes, default=lambda o: o._serialize())
    assert service.requests == [] and Failing.calls in (0, 4)


def test_circular_written_forms_are_refused():
    looped = []
    looped.append(looped)
    m = Model()
    m._nodes.append(Written({"loop": looped}))
    for operation in (m._serialize, m.generate_xml_input):
        with pytest.raises(ValueError, match="Circular reference detected"):
            operation()


@pytest.mark.parametrize("depth", [3, 100])
def test_each_object_is_written_once_per_call(depth):
    m = Model()
    first, inner, after, last = Written({"a": 1}), Written("inner"), Written("after"), Written("last")
    middle = Written([inner, nested(depth), after])
    m._nodes.extend([first, middle, last])
    with mock.patch.object(strux, "_post_on_addon_endpoint", Service()):
        m.generate_xml_input()
    m._serialize()
    assert [o.calls for o in (first, middle, inner, after, last)] == [2, 2, 2, 2, 2]


def test_request_and_payload():
    m = small_model()
    service = Service()
    before = time.time()
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        m.generate_xml_input()
    (args, kwargs), = service.requests
    assert args[0] == "fillstruxtemplate/v10/jobs/" and list(args[1]) == ["input"] and kwargs == {"timeout": 60}
    payload = args[1]["input"]
    assert type(payload) is str and "\n" not in payload
    packed = base64.b64decode(payload, validate=True)
    assert packed[:4] == b"\x1f\x8b\x08\x00" and packed[8:10] == b"\x02\xff"
    assert abs(int.from_bytes(packed[4:8], "little") - before) <= 2
    assert gzip.decompress(packed).decode("ascii") == json.dumps(m._serialize())


def test_a_subclass_document_and_patched_library_modules_are_used():
    class Custom(Model):
        def _serialize(self):
            return {"custom": "\u00e9"}

    calls = []
    fake_json = types.SimpleNamespace(dumps=lambda doc, **kw: calls.append((doc, kw)) or json.dumps(doc, **kw),
                                      loads=json.loads)
    service = Service()
    with mock.patch.object(strux, "_post_on_addon_endpoint", service), mock.patch.object(strux, "json", fake_json):
        Custom().generate_xml_input()
        Model().generate_xml_input()
    assert calls[0] == ({"custom": "\u00e9"}, {}) and service.json_text(0) == '{"custom": "\\u00e9"}'
    (gathered, hooked), (document, plain) = calls[1:]
    assert list(gathered) == list(document) == KEYS and list(hooked) == ["default"] and plain == {}
    assert service.json_text(1) == json.dumps(document)


@pytest.mark.parametrize("as_file", [None, False, 0, "", []])
def test_reply_as_streams(as_file):
    service = Service(b"<input/>", b"definition")
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        result = Model().generate_xml_input(as_file) if as_file is not None else Model().generate_xml_input()
    assert type(result) is tuple and [type(f) for f in result] == [io.BytesIO, io.BytesIO]
    assert [f.tell() for f in result] == [0, 0] and [f.read() for f in result] == [b"<input/>", b"definition"]


@pytest.mark.parametrize("as_file", [True, 1, "yes", [0]])
def test_reply_as_files(as_file):
    service = Service(b"<input/>", b"definition")
    with mock.patch.object(strux, "_post_on_addon_endpoint", service):
        result = Model().generate_xml_input(as_file=as_file)
    assert [type(f) for f in result] == [File, File]
    assert [f.getvalue_binary() for f in result] == [b"<input/>", b"definition"]


class Reply:
    def __init__(self, input_file, def_file):
        self.files = {"input_file": input_file, "def_file": def_file}
        self.asked = []

    def get_value_as_file(self, key, decompress=False):
        self.asked.append((key, decompress))
        value = self.files[key]
        if isinstance(value, Exception):
            raise value
        return value


@pytest.mark.parametrize("input_file, def_file, error", [
    (None, None, "Could not generate xml input file"),
    (None, File.from_data(b"d"), "Could not generate xml input file"),
    (File.from_data(b"i"), None, "Could not generate def-file"),
    (None, KeyError("def_file"), "def_file"),
])
def test_files_that_cannot_be_delivered(input_file, def_file, error):
    reply = Reply(input_file, def_file)
    with mock.patch.object(strux, "_post_on_addon_endpoint", Service()), \
            mock.patch.object(_StreamedDict, "from_dict", lambda r: reply):
        with pytest.raises((ValueError, KeyError), match=error):
            Model().generate_xml_input(True)
    assert reply.asked == [("input_file", True), ("def_file", True)]


@pytest.mark.parametrize("failure", [InternalError("down"), type("Sub", (InternalError,), {})("down")])
def test_service_failure_becomes_a_plain_exception(failure):
    m = small_model()
    before = m._serialize()
    with mock.patch.object(strux, "_post_on_addon_endpoint", side_effect=failure):
        with pytest.raises(Exception) as error:
            m.generate_xml_input()
    assert type(error.value) is Exception
    assert str(error.value) == "Input file could not be generated, please check your model"
    assert error.value.__cause__ is failure and error.value.__suppress_context__
    assert m._serialize() == before


@pytest.mark.parametrize("reply, error", [
    (ConnectionError("other"), ConnectionError),
    ({"input_file": base64.b64encode(gzip.compress(b"x")).decode()}, KeyError),
    ({"input_file": "abc", "def_file": "abc"}, Exception),
    ({"input_file": base64.b64encode(b"not gzip").decode(), "def_file": ""}, gzip.BadGzipFile),
])
def test_other_failures_pass_unchanged(reply, error):
    effect = {"side_effect": reply} if isinstance(reply, Exception) else {"return_value": reply}
    with mock.patch.object(strux, "_post_on_addon_endpoint", **effect):
        with pytest.raises(error) as raised:
            Model().generate_xml_input()
    assert str(raised.value) != "Input file could not be generated, please check your model"


def test_document_and_exchange_do_not_leak():
    m = small_model()
    pack = base64.b64encode(gzip.compress(b"x")).decode()
    with mock.patch.object(strux, "_post_on_addon_endpoint", lambda *a, **k: {"input_file": pack, "def_file": pack}):
        assert_no_leak(m.generate_xml_input, per_round=50)
        assert_no_leak(lambda: m.generate_xml_input(True), per_round=50)
    assert_no_leak(m._serialize, per_round=50)
    bad = Model()
    bad._nodes.append(Written({"e": so.Concrete.ECPart.GENERAL}))
    assert_no_leak(raising(bad.generate_xml_input, AttributeError), per_round=50)
    def down(*args, **kwargs):
        raise InternalError("down")
    with mock.patch.object(strux, "_post_on_addon_endpoint", down):
        assert_no_leak(raising(m.generate_xml_input), per_round=50)


def test_demonstration_runs(monkeypatch):
    import runpy
    import contextlib
    from pathlib import Path
    examples = Path(__file__).parents[2] / "examples"
    monkeypatch.syspath_prepend(str(examples))
    out = io.StringIO()
    with contextlib.redirect_stdout(out):
        runpy.run_path(str(examples / "strux_model_demo.py"), run_name="__main__")
    text = out.getvalue()
    assert "nodes: 1 K1" in text and "14 C_vertex" in text
    summary = text.split("== The model document: what each key holds, and the first line load in full\n")[1]
    assert summary.startswith("  layers: 1\n  cross_sections: 3\n  nodes: 14\n") and '"LineLoad": {' in summary
    assert "naming the definition file 'strux_input.def'" in summary
