"""The section record: its extremes and the per-extreme results of each check."""
import math
import xml.etree.ElementTree as ET

import pytest

from ostrel.external.kelda_xsc import kelda_xsc as kx
from ostrel.errors import ParsingError
from leakcheck import assert_no_leak, raising
import result_files
from result_files import (CRACK, FORCES, INTERACTION, SHEAR, TORSION, block, check, extreme, parse, record,
                          section, tags)


@pytest.fixture(autouse=True, params=["accelerated elements", "python elements"])
def element_kind(request, monkeypatch):
    """Every case runs on both kinds of element tree."""
    monkeypatch.setattr(result_files, "python_elements", request.param == "python elements")
    return request.param

KINDS = ["capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation", "fatigue"]

CAPACITY = block(f"<Fu>{tags(N=1, Qy=2, Mz=3.5)}</Fu><Fu1/>", CheckValue=" 1e-1 ", Result="OK")


def test_record_keeps_its_id_and_element_and_reads_extremes_in_order():
    element = parse(section(7, extreme(check("Shear", block(**SHEAR))), extreme(), "<Other/>"))
    rec = kx.XscOutputFileParser.SectionResult(id_="seven", element=element)
    assert rec.id_ == "seven" and rec._element is element and rec._id == "seven"
    with pytest.raises(AttributeError):
        rec.id_ = 1
    extremes = rec._iter_extreme_results()
    element.find("ExtremeResults").append(element.makeelement("Late", {}))  # read lazily
    assert [e.tag for e in extremes] == ["Extreme", "Extreme", "Other", "Late"]
    assert [e is None for e in rec.shear()] == [False, True, True, True]


def test_accessors_read_the_element_as_it_stands_at_each_call():
    rec = record(extreme(check("Shear", block(**SHEAR))))
    assert rec.shear() == [SHEAR_VALUES]
    shear_block = rec._element.find(".//ConcreteCheckResultBase")
    shear_block.find("Ved").text = "9"
    assert rec.shear()[0]["Ved"] == 9.0
    shear_block.remove(shear_block.find("Result"))
    with pytest.raises(AttributeError):
        rec.shear()


@pytest.mark.parametrize("element", ["<S><SectionId>1</SectionId></S>", "<S><ExtremeResults/></S>",
                                     "<S><Other><ExtremeResults><E/></ExtremeResults></Other></S>"])
def test_section_without_extremes_gives_empty_lists(element):
    rec = kx.XscOutputFileParser.SectionResult(1, parse(element))
    assert [getattr(rec, kind)() for kind in KINDS] == [[]] * 8 and rec.extremes() == []


@pytest.mark.parametrize("content, expected", [
    (block(f"<Fu>{tags(N=1, Qy=2, Mz=3.5)}</Fu><Fu1/>", CheckValue=" 1e-1 ", Result="OK"),
     {"Fu": {"N": 1.0, "Qy": 2.0, "Mz": 3.5}, "Fu1": None, "Fu2": None, "CheckValue": 0.1, "Result": "OK"}),
    # a repeated component keeps its first place and its last value; Result without text is None
    (block(f"<Result/><Fu2>{tags(N=1, Qy=2)}<N>3</N></Fu2><CheckValue>inf</CheckValue>"),
     {"Fu": None, "Fu1": None, "Fu2": {"N": 3.0, "Qy": 2.0}, "CheckValue": math.inf, "Result": None}),
    (block(), None),
])
def test_capacity(content, expected):
    [entry] = record(extreme(check("Capacity", content))).capacity()
    assert entry == expected and (entry is None or list(entry) == list(expected))


@pytest.mark.parametrize("checks, expected", [
    ("", None),
    (check(" Capacity ", CAPACITY), None),                      # the whole text must be the name
    (check("capacity", CAPACITY), None),                        # letter case counts
    (check("Capa<i>ci</i>ty", CAPACITY), 0.1),                  # text of descendants counts
    (check("Capa&#99;ity", CAPACITY), 0.1),                     # text read in pieces
    (check("Capa<!-- note -->city", CAPACITY), 0.1),
    (check("Other", CAPACITY) + check("Capacity", block(CheckValue=2, Result="x")), 2.0),
    (check("Capacity", block(CheckValue=3, Result="x"), CAPACITY), 3.0),  # first block
    ("<Check><ResultType>Other</ResultType><ResultType>Capacity</ResultType><CheckResults>"
     f"{CAPACITY}</CheckResults></Check>", 0.1),                # any ResultType child may mark it
    (f"<Check><ResultType>Capacity</ResultType><CheckResults/></Check>{check('Capacity', CAPACITY)}", 0.1),
    (f"<Deep><Deeper>{check('Capacity', CAPACITY)}</Deeper></Deep>", 0.1),
])
def test_check_blocks_are_found_as_element_paths_find_them(checks, expected):
    [entry] = record(extreme(checks)).capacity()
    assert (entry and entry["CheckValue"]) == expected


def test_marker_on_the_extreme_itself_does_not_count():
    rec = record(f"<E><ResultType>Capacity</ResultType><CheckResults>{CAPACITY}</CheckResults></E>")
    assert rec.capacity() == [None]


@pytest.mark.parametrize("kind, name, values", [
    ("shear", "Shear", SHEAR),
    ("torsion", "Torsion", TORSION),
    ("interaction", "Interaction", INTERACTION),
])
def test_flat_checks_give_their_keys_in_fixed_order(kind, name, values):
    shuffled = dict(reversed(list(values.items())))
    [entry, missing] = getattr(record(extreme(check(name, block(**shuffled))), extreme()), kind)()
    assert list(entry.items()) == [(k, v if k == "Result" else float(v)) for k, v in values.items()]
    assert missing is None


@pytest.mark.parametrize("kind, name, values, broken, error", [
    ("capacity", "Capacity", dict(Result="OK"), {}, AttributeError),
    ("capacity", "Capacity", dict(CheckValue=1), {}, AttributeError),
    ("capacity", "Capacity", dict(CheckValue=None, Result="OK"), {}, TypeError),
    ("capacity", "Capacity", dict(CheckValue="x", Result="OK"), {}, ValueError),
    ("capacity", "Capacity", dict(CheckValue=1, Result="OK"), {"Fu": "<N>x</N>"}, ValueError),
    ("shear", "Shear", {k: v for k, v in SHEAR.items() if k != "Vrdr"}, {}, AttributeError),
    ("shear", "Shear", {**SHEAR, "Vrd": None}, {}, TypeError),
    ("torsion", "Torsion", {k: v for k, v in TORSION.items() if k != "Result"}, {}, AttributeError),
    ("interaction", "Interaction", {**INTERACTION, "Ned": "1,5"}, {}, ValueError),
    ("detailing", "Detailing", dict(CheckValueLongReinf=1, Result="OK"), {}, AttributeError),
    ("detailing", "Detailing", dict(CheckValueLongReinf="", CheckValue=1, Result="OK"), {}, TypeError),
])
def test_content_that_a_present_check_lacks_raises_the_interpreters_error(kind, name, values, broken, error):
    content = "".join(f"<{k}>{v}</{k}>" for k, v in broken.items())
    rec = record(extreme(check(name, block(content, **values))))
    with pytest.raises(error) as raised:
        getattr(rec, kind)()
    assert not isinstance(raised.value, ParsingError)
    with pytest.raises(error):
        rec.extremes()


def test_float_texts_convert_as_float_does():
    [entry] = record(extreme(check("Torsion", block(**{**TORSION, "Ted": "NaN", "Trd": " -2.5e3\n"})))).torsion()
    assert math.isnan(entry["Ted"]) and entry["Trd"] == -2500.0


@pytest.mark.parametrize("blocks, expected", [
    ([block(Check="CrackWidthShort", **CRACK), block(Check="CrackWidthLong", **{**CRACK, "W": 0.2})],
     {"short": {**{k: float(v) for k, v in CRACK.items() if k != "Result"}, "Result": "OK"},
      "long": {**{k: float(v) for k, v in CRACK.items() if k != "Result"}, "W": 0.2, "Result": "OK"}}),
    ([block(Check="CrackWidthLong", **CRACK)],
     {"short": None, "long": {**{k: float(v) for k, v in CRACK.items() if k != "Result"}, "Result": "OK"}}),
    ([block(Check="Other", **CRACK)], {"short": None, "long": None}),
    ([], None),
])
def test_crack_width(blocks, expected):
    [entry] = record(extreme(check("CrackWidth", *blocks))).crack_width()
    assert entry == expected
    if entry and entry["long"]:
        assert list(entry) == ["short", "long"] and list(entry["long"])[-1] == "Result"


def test_crack_width_reads_both_terms_before_their_verdicts():
    values = {k: v for k, v in CRACK.items() if k != "Result"}
    rec = record(extreme(check("CrackWidth", block(Check="CrackWidthShort", **values),
                               block(Check="CrackWidthLong", **{**values, "W": "bad"}))))
    with pytest.raises(ValueError):  # the long term's value fails before the short term's missing Result
        rec.crack_width()


@pytest.mark.parametrize("values, expected", [
    (dict(CheckValueShearReinf=0.4, CheckValue=0.9, CheckValueLongReinf=0.9, Result="OK"),
     dict(longitudinal=0.9, shear=0.4, CheckValue=0.9, CheckValueLongReinf=0.9, CheckValueShearReinf=0.4,
          Result="OK")),
    (dict(CheckValueLongReinf=0.7, CheckValue=0.7, Result=None),
     dict(longitudinal=0.7, shear=None, CheckValue=0.7, CheckValueLongReinf=0.7, CheckValueShearReinf=None,
          Result=None)),
])
def test_detailing(values, expected):
    [entry] = record(extreme(check("Detailing", block(**values)))).detailing()
    assert list(entry.items()) == list(expected.items())


def stress(term, type_check, value, check_value=0.5, result="OK"):
    return block(Check=term, TypeCheck=type_check, Stress=value, CheckValue=check_value, Result=result)


SHORT, LONG = "StressLimitationShort", "StressLimitationLong"
TYPE_CHECKS = ["Check_7_2_2_Concrete_fck", "Check_7_2_3_Concrete_fck", "Check_7_2_5_Tendons_fpk",
               "Check_7_2_5_ReinforcementBars_fyk", "Check_5_10_3_2_Tendons", "Check_5_10_2_1_1_Tendons"]


def test_stress_limitation_summaries_and_type_checks():
    blocks = [
        stress(LONG, "Check_7_2_3_Concrete_fck", 3),
        stress(SHORT, "Check_7_2_3_Concrete_fck", "12.5"),
        stress(SHORT, "Check_7_2_2_Concrete_fck", "NaN", result="Fail"),
        stress(SHORT, "Own check", " -nan "),
        block(Check=SHORT, Stress=4),                             # no TypeCheck: skipped everywhere
        stress(LONG, "Check_5_10_2_1_1_Tendons", "1"),
        stress(LONG, "Check_5_10_2_1_1_Tendons", "2", check_value=0.7),  # a later one replaces
    ]
    [entry] = record(extreme(check("StressLimitation", *blocks))).stress_limitation()
    assert list(entry) == ["short", "long", *TYPE_CHECKS]
    assert list(entry["short"].items()) == [("Check_7_2_3_Concrete_fck", 12.5), ("Check_7_2_2_Concrete_fck", None),
                                            ("Own check", None)]
    assert entry["long"] == {"Check_7_2_3_Concrete_fck": 3.0, "Check_5_10_2_1_1_Tendons": 2.0}
    assert list(entry["Check_7_2_3_Concrete_fck"]) == ["long", "short"]
    assert entry["Check_7_2_3_Concrete_fck"]["short"] == {"Stress": 12.5, "CheckValue": 0.5, "Result": "OK"}
    assert entry["Check_7_2_2_Concrete_fck"] == {"short": {"Stress": None, "CheckValue": 0.5, "Result": "Fail"}}
    assert entry["Check_5_10_2_1_1_Tendons"] == {"long": {"Stress": 2.0, "CheckValue": 0.7, "Result": "OK"}}
    assert [entry[name] for name in TYPE_CHECKS[2:5]] == [None] * 3


@pytest.mark.parametrize("value, summary, type_check", [
    (None, None, ValueError),           # empty text
    ("nAn", None, None),
    (" nan", None, "nan"),              # blanks: a float NaN in the type check
    ("-nan", None, "nan"),
    ("7", 7.0, 7.0),
])
def test_stress_texts_read_differently_in_summaries_and_type_checks(value, summary, type_check):
    rec = record(extreme(check("StressLimitation", stress(SHORT, "Own", value),
                               stress(SHORT, "Check_7_2_2_Concrete_fck", value))))
    if type_check is ValueError:
        with pytest.raises(ValueError):
            rec.stress_limitation()
        rec = record(extreme(check("StressLimitation", stress(SHORT, "Own", value))))
        assert rec.stress_limitation()[0]["short"] == {"Own": None}
        return
    [entry] = rec.stress_limitation()
    assert entry["short"]["Own"] == summary
    got = entry["Check_7_2_2_Concrete_fck"]["short"]["Stress"]
    assert (math.isnan(got) if type_check == "nan" else got == type_check)


@pytest.mark.parametrize("blocks, error", [
    ([stress("Other", "Check_7_2_2_Concrete_fck", 1)], NotImplementedError),
    ([block(TypeCheck="Check_7_2_2_Concrete_fck", Stress=1, CheckValue=1, Result="OK")], AttributeError),
    ([block(Check=SHORT, TypeCheck="Check_7_2_2_Concrete_fck", CheckValue=1, Result="OK")], AttributeError),
    ([stress(SHORT, "Check_7_2_2_Concrete_fck", 1, check_value=None)], TypeError),
    ([stress(SHORT, "Own", "x")], ValueError),
])
def test_stress_limitation_errors(blocks, error):
    with pytest.raises(error) as raised:
        record(extreme(check("StressLimitation", *blocks))).stress_limitation()
    if error is NotImplementedError:
        assert raised.value.args == ()


def test_stress_limitation_ignores_unknown_terms_in_summaries():
    [entry] = record(extreme(check("StressLimitation", stress("Other", "Own", 1)))).stress_limitation()
    assert entry == {"short": None, "long": None, **{name: None for name in TYPE_CHECKS}}


def fatigue_block(maximum=FORCES, minimum=None, **values):
    values = {"CheckValue": 0.8, "DecissionMethod": "Damage", "Result": "OK", **values}
    parts = "".join(f"<{tag}>{tags(**forces)}</{tag}>" for tag, forces in
                    (("InternalForceMax", maximum), ("InternalForceMin", minimum)) if forces is not None)
    return block(parts, Check="Fatigue", **values)


def shear_check(forces, nested=False, **values):
    inner = tags(**forces)
    return block(f"<Forces><Deeper>{inner}</Deeper></Forces>" if nested else inner, Check="Shear",
                 **{**SHEAR, **values})


SHEAR_VALUES = {k: (v if k == "Result" else float(v)) for k, v in SHEAR.items()}
LOWER = {**FORCES, "My": -12.5}


@pytest.mark.parametrize("blocks, shear", [
    ([fatigue_block(minimum=LOWER), shear_check(FORCES, Ved=9), shear_check(LOWER, nested=True)],
     {"max": {**SHEAR_VALUES, "Ved": 9.0}, "min": SHEAR_VALUES}),
    ([fatigue_block(minimum=FORCES), shear_check(FORCES)], {"max": SHEAR_VALUES, "min": SHEAR_VALUES}),
    ([fatigue_block(minimum=LOWER), shear_check(LOWER)], {"min": SHEAR_VALUES}),
    ([fatigue_block(minimum=LOWER), shear_check(LOWER, Ved=1), shear_check(LOWER, Ved=2)],
     {"min": {**SHEAR_VALUES, "Ved": 2.0}}),                                     # a later match replaces
    ([fatigue_block(minimum=LOWER), shear_check({**FORCES, "My": "12.50"})], {}),  # texts compare as texts
    ([fatigue_block(minimum=LOWER), shear_check({k: v for k, v in FORCES.items() if k != "Mz"})], {}),
    ([fatigue_block(maximum=None)], {}),
])
def test_fatigue(blocks, shear):
    [entry] = record(extreme(check("Fatigue", *blocks))).fatigue()
    assert list(entry) == ["fatigue", "shear"]
    assert list(entry["fatigue"].items()) == [("CheckValue", 0.8), ("DecisionMethod", "Damage"), ("Result", "OK")]
    assert entry["shear"] == shear and list(entry["shear"]) == list(shear)


def test_fatigue_compares_missing_and_empty_forces():
    empty = {**FORCES, "Qy": None}
    [entry] = record(extreme(check("Fatigue", fatigue_block(maximum=empty, minimum={}),
                                   shear_check(empty)))).fatigue()
    assert entry["shear"] == {"max": SHEAR_VALUES}  # an empty text equals an empty text, not a missing one


@pytest.mark.parametrize("blocks, error", [
    ([fatigue_block(maximum=None), shear_check(FORCES)], AttributeError),        # no maximum to compare with
    ([fatigue_block(CheckValue=None)], TypeError),
    ([block(Check="Fatigue", CheckValue=1, Result="OK")], AttributeError),      # no DecissionMethod
    ([fatigue_block(), shear_check(FORCES, Vrds="x")], ValueError),
    ([fatigue_block(), block(tags(**FORCES), Check="Shear", Ved=1)], AttributeError),
])
def test_fatigue_errors(blocks, error):
    with pytest.raises(error):
        record(extreme(check("Fatigue", *blocks))).fatigue()


def test_checks_without_content_give_none():
    rec = record(extreme(*(check(name) for name in ["Capacity", "Shear", "Torsion", "Interaction", "CrackWidth",
                                                   "Detailing", "StressLimitation", "Fatigue"])))
    assert rec.extremes() == [dict.fromkeys(KINDS)]


def test_extremes_combine_the_accessors_of_the_record():
    class Record(kx.XscOutputFileParser.SectionResult):
        def torsion(self):
            return ["first only"]

    element = parse(section(1, extreme(check("Shear", block(**SHEAR))), extreme()))
    combined = Record(1, element).extremes()
    assert combined == [{**dict.fromkeys(KINDS), "shear": SHEAR_VALUES, "torsion": "first only"}]
    assert list(combined[0]) == KINDS


def test_accessors_read_the_extremes_that_the_record_gives():
    class Record(kx.XscOutputFileParser.SectionResult):
        def _iter_extreme_results(self):
            yield parse(extreme(check("Shear", block(**SHEAR))))

    assert Record(1, ET.Element("Empty")).shear() == [SHEAR_VALUES]


def test_math_is_looked_up_when_the_stress_check_runs(monkeypatch):
    seen = []

    class Math:
        @staticmethod
        def isnan(value):
            seen.append(value)
            return True

    monkeypatch.setattr(kx, "math", Math)
    [entry] = record(extreme(check("StressLimitation", stress(SHORT, "Own", 3)))).stress_limitation()
    assert seen == [3.0] and entry["short"] == {"Own": None}


def test_accessors_do_not_leak():
    everything = extreme(
        check("Capacity", CAPACITY), check("Shear", block(**SHEAR)), check("Torsion", block(**TORSION)),
        check("Interaction", block(**INTERACTION)), check("CrackWidth", block(Check="CrackWidthShort", **CRACK)),
        check("Detailing", block(CheckValue=1, CheckValueLongReinf=1, Result="OK")),
        check("StressLimitation", stress(SHORT, "Check_7_2_2_Concrete_fck", 1), stress(LONG, "Own", "nan")),
        check("Fatigue", fatigue_block(minimum=LOWER), shear_check(FORCES), shear_check(LOWER)))
    rec = record(everything, extreme())
    assert all(rec.extremes()[0][kind] is not None for kind in KINDS)
    assert_no_leak(rec.extremes, per_round=50)
    broken = record(extreme(check("StressLimitation", stress("Other", "Check_7_2_2_Concrete_fck", 1))))
    assert_no_leak(raising(broken.extremes, NotImplementedError), per_round=100)
