"""Streaming result reader of the cross-section module against a pure-Python twin.

Writes a UTF-16 result file of many check sections (a few extremes each, every
check present) and traverses it with `XscOutputFileParser`, calling every
accessor of every section record (the eight checks and `extremes`), once with
the extension module and once with the Python classes of the same semantics
written below (`iterparse` and element paths). Prints the time of each, the
speed-up of the extension and the peak memory (tracemalloc) of the traversal at
two file sizes.
Targets: at least 2x faster than the twin; peak memory of the traversal flat
in the number of sections (one section's results are held at a time; what
grows is only the emptied element that each passed section leaves in the
parser's partial tree).
"""
import argparse
import gc
import io
import math
import os
import sys
import tempfile
import time
import tracemalloc
import xml.etree.ElementTree as ET
from pathlib import Path

from ostrel.errors import ParsingError
from ostrel.external.kelda_xsc import kelda_xsc as kx


# ---- pure-Python twin ---------------------------------------------------------------------------

class XscOutputFileParser:
    def __init__(self, xml_file):
        self._pos = xml_file.tell()
        self._file = xml_file

    def _reset_file(self):
        self._file.seek(self._pos)

    def section_result(self, id_):
        for section in self.section_results():
            if section.id_ == id_:
                self._reset_file()
                return section
        raise ParsingError(f"section with id '{id_}' is not available in the result file.")

    def section_results(self):
        self._file.seek(0)
        for event, elem in ET.iterparse(self._file, events=("end",)):
            if elem.tag == "SectionConcreteCheckResult":
                yield self.SectionResult(int(elem.find("SectionId").text), elem)
                elem.clear()
        self._reset_file()

    class SectionResult:
        def __init__(self, id_, element):
            self._id = id_
            self._element = element

        @property
        def id_(self):
            return self._id

        def extremes(self):
            kinds = ["capacity", "shear", "torsion", "interaction", "crack_width", "detailing",
                     "stress_limitation", "fatigue"]
            lists = [getattr(self, kind)() for kind in kinds]
            return [dict(zip(kinds, entries)) for entries in zip(*lists)]

        def _iter_extreme_results(self):
            extremes = self._element.find("ExtremeResults")
            if extremes is None:
                return
            for extreme in extremes:
                yield extreme

        def _flat(self, path, keys):
            entries = []
            for extreme in self._iter_extreme_results():
                block = extreme.find(path)
                entry = None
                if block is not None and len(block):
                    entry = {key: float(block.find(key).text) for key in keys}
                    entry["Result"] = block.find("Result").text
                entries.append(entry)
            return entries

        def capacity(self):
            def forces(element):
                if element is None:
                    return None
                values = {child.tag: float(child.text) for child in element}
                return values or None

            entries = []
            for extreme in self._iter_extreme_results():
                block = extreme.find('.//*[ResultType="Capacity"]/CheckResults/ConcreteCheckResultBase')
                entry = None
                if block is not None and len(block):
                    entry = {"Fu": forces(block.find("Fu")), "Fu1": forces(block.find("Fu1")),
                             "Fu2": forces(block.find("Fu2")), "CheckValue": float(block.find("CheckValue").text),
                             "Result": block.find("Result").text}
                entries.append(entry)
            return entries

        def shear(self):
            return self._flat('.//*[ResultType="Shear"]/CheckResults/ConcreteCheckResultBase', SHEAR_KEYS)

        def torsion(self):
            return self._flat('.//*[ResultType="Torsion"]/CheckResults/ConcreteCheckResultBase',
                              ["Ted", "Trdc", "Trdmax", "Trds", "Trd", "CheckValue"])

        def interaction(self):
            return self._flat('.//*[ResultType="Interaction"]/CheckResults/ConcreteCheckResultBase',
                              ["Ned", "Medy", "Medz", "Ved", "Ted", "CheckValue", "CheckValueShearAndTorsion",
                               "CheckValueShearTorsionAndBending"])

        def crack_width(self):
            keys = ["N", "My", "Mz", "W", "Wlim", "CheckValue"]
            entries = []
            for extreme in self._iter_extreme_results():
                results = extreme.find('.//*[ResultType="CrackWidth"]/CheckResults')
                entry = None
                if results is not None and len(results):
                    short = results.find('ConcreteCheckResultBase[Check="CrackWidthShort"]')
                    long = results.find('ConcreteCheckResultBase[Check="CrackWidthLong"]')
                    entry = {"short": {k: float(short.find(k).text) for k in keys} if short is not None else None,
                             "long": {k: float(long.find(k).text) for k in keys} if long is not None else None}
                    if entry["short"] is not None:
                        entry["short"]["Result"] = short.find("Result").text
                    if entry["long"] is not None:
                        entry["long"]["Result"] = long.find("Result").text
                entries.append(entry)
            return entries

        def detailing(self):
            entries = []
            for extreme in self._iter_extreme_results():
                block = extreme.find('.//*[ResultType="Detailing"]/CheckResults/ConcreteCheckResultBase')
                entry = None
                if block is not None and len(block):
                    longitudinal = block.find("CheckValueLongReinf")
                    shear = block.find("CheckValueShearReinf")
                    entry = {"longitudinal": float(longitudinal.text) if longitudinal is not None else None,
                             "shear": float(shear.text) if shear is not None else None,
                             "CheckValue": float(block.find("CheckValue").text)}
                    entry["CheckValueLongReinf"] = entry["longitudinal"]
                    entry["CheckValueShearReinf"] = entry["shear"]
                    entry["Result"] = block.find("Result").text
                entries.append(entry)
            return entries

        def stress_limitation(self):
            entries = []
            for extreme in self._iter_extreme_results():
                results = extreme.find('.//*[ResultType="StressLimitation"]/CheckResults')
                entry = None
                if results is not None and len(results):
                    entry = {}
                    terms = {"short": results.findall('ConcreteCheckResultBase[Check="StressLimitationShort"]'),
                             "long": results.findall('ConcreteCheckResultBase[Check="StressLimitationLong"]')}
                    for term, elements in terms.items():
                        summary = {}
                        for element in elements:
                            type_check, stress = element.find("TypeCheck"), element.find("Stress")
                            if type_check is None or stress is None:
                                continue
                            value = float(stress.text or "nan")
                            summary[type_check.text] = None if math.isnan(value) else value
                        entry[term] = summary or None
                    for name in TYPE_CHECKS:
                        entry[name] = None
                        for element in results.findall(f'ConcreteCheckResultBase[TypeCheck="{name}"]'):
                            check = element.find("Check").text
                            if check == "StressLimitationShort":
                                term = "short"
                            elif check == "StressLimitationLong":
                                term = "long"
                            else:
                                raise NotImplementedError
                            if entry[name] is None:
                                entry[name] = {}
                            stress = element.find("Stress").text or ""
                            entry[name][term] = {"Stress": None if stress.lower() == "nan" else float(stress),
                                                 "CheckValue": float(element.find("CheckValue").text),
                                                 "Result": element.find("Result").text}
                entries.append(entry)
            return entries

        def fatigue(self):
            entries = []
            for extreme in self._iter_extreme_results():
                results = extreme.find('.//*[ResultType="Fatigue"]/CheckResults')
                entry = None
                if results is not None and len(results):
                    entry = {"fatigue": {}, "shear": {}}
                    maximum = results.find('ConcreteCheckResultBase[Check="Fatigue"]/InternalForceMax')
                    minimum = results.find('ConcreteCheckResultBase[Check="Fatigue"]/InternalForceMin')
                    entry["fatigue"] = {
                        "CheckValue": float(results.find('ConcreteCheckResultBase[Check="Fatigue"]/CheckValue').text),
                        "DecisionMethod": results.find('ConcreteCheckResultBase[Check="Fatigue"]/DecissionMethod').text,
                        "Result": results.find('ConcreteCheckResultBase[Check="Fatigue"]/Result').text}
                    for shear in results.findall('ConcreteCheckResultBase[Check="Shear"]'):
                        for key, forces in (("max", maximum), ("min", minimum)):
                            if all(shear.findtext(".//" + f) == forces.findtext(f) for f in FORCE_KEYS):
                                values = {k: float(shear.find(k).text) for k in SHEAR_KEYS}
                                values["Result"] = shear.find("Result").text
                                entry["shear"][key] = values
                entries.append(entry)
            return entries


SHEAR_KEYS = ["Ved", "Vrd", "Vrdc", "Vrdmax", "Vrdr", "Vrds", "CheckValue"]
FORCE_KEYS = ["N", "Qy", "Qz", "Mx", "My", "Mz"]
TYPE_CHECKS = ["Check_7_2_2_Concrete_fck", "Check_7_2_3_Concrete_fck", "Check_7_2_5_Tendons_fpk",
               "Check_7_2_5_ReinforcementBars_fyk", "Check_5_10_3_2_Tendons", "Check_5_10_2_1_1_Tendons"]
ACCESSORS = ["capacity", "shear", "torsion", "interaction", "crack_width", "detailing", "stress_limitation",
             "fatigue", "extremes"]


# ---- the result file ----------------------------------------------------------------------------

# The program's format, as the example's stand-in for the program writes it.
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "examples"))
from kelda_xsc_stub import checked, tags  # noqa: E402

def extreme(i):
    forces = dict(N=-100 - i, Qy=0, Qz=20.5, Mx=0, My=35 + i, Mz=0)
    lower = {**forces, "My": -35 - i}
    shear = tags(Ved=20.5, Vrd=80, Vrdc=60, Vrdmax=300, Vrdr=80, Vrds=75, CheckValue=0.26, Result="OK")
    return (f"<ExtremeResult><Description>extreme {i}</Description><InternalForces>{tags(**forces)}</InternalForces>"
            "<Results>"
            + checked("Capacity", "<Fu>" + tags(**forces) + "</Fu><Fu1>" + tags(**lower) + "</Fu1>"
                      + tags(CheckValue=0.41, Result="OK"))
            + checked("Shear", shear)
            + checked("Torsion", tags(Ted=1.5, Trdc=20, Trdmax=40, Trds=30, Trd=20, CheckValue=0.08, Result="OK"))
            + checked("Interaction", tags(Ned=-100, Medy=35, Medz=0, Ved=20.5, Ted=1.5, CheckValue=0.5,
                                          CheckValueShearAndTorsion=0.3, CheckValueShearTorsionAndBending=0.5,
                                          Result="OK"))
            + checked("CrackWidth", tags(Check="CrackWidthShort", N=-100, My=20, Mz=0, W=0.1, Wlim=0.3,
                                         CheckValue=0.33, Result="OK"),
                      tags(Check="CrackWidthLong", N=-90, My=18, Mz=0, W=0.15, Wlim=0.3, CheckValue=0.5, Result="OK"))
            + checked("Detailing", tags(CheckValue=0.9, CheckValueLongReinf=0.9, CheckValueShearReinf=0.4,
                                        Result="OK"))
            + checked("StressLimitation",
                      tags(Check="StressLimitationShort", TypeCheck="Check_7_2_2_Concrete_fck", Stress=12.5,
                           CheckValue=0.55, Result="OK"),
                      tags(Check="StressLimitationShort", TypeCheck="Check_7_2_5_ReinforcementBars_fyk",
                           Stress="NaN", CheckValue=0, Result="OK"),
                      tags(Check="StressLimitationLong", TypeCheck="Check_7_2_3_Concrete_fck", Stress=9.5,
                           CheckValue=0.63, Result="OK"))
            + checked("Fatigue",
                      tags(Check="Fatigue") + "<InternalForceMax>" + tags(**forces) + "</InternalForceMax>"
                      + "<InternalForceMin>" + tags(**lower) + "</InternalForceMin>"
                      + tags(CheckValue=0.7, DecissionMethod="Simplified", Result="OK"),
                      tags(Check="Shear") + "<Forces>" + tags(**forces) + "</Forces>" + shear,
                      tags(Check="Shear") + "<Forces>" + tags(**lower) + "</Forces>" + shear)
            + "</Results></ExtremeResult>")


def write_result_file(path, sections, extremes=3):
    with open(path, "w", encoding="utf-16") as out:
        out.write('<?xml version="1.0" encoding="utf-16"?>\n<ConcreteCheckResults>')
        body = "".join(extreme(i) for i in range(extremes))
        for s in range(1, sections + 1):
            out.write(f"<SectionConcreteCheckResult><SectionId>{s}</SectionId>"
                      f"<ExtremeResults>{body}</ExtremeResults></SectionConcreteCheckResult>")
        out.write("</ConcreteCheckResults>")


# ---- measurements -------------------------------------------------------------------------------

def traverse(reader_class, stream):
    sections = 0
    for record in reader_class(stream).section_results():
        for accessor in ACCESSORS:
            getattr(record, accessor)()
        sections += 1
    return sections


def timed(reader_class, path):
    gc.collect()
    with open(path, "rb") as stream:
        start = time.perf_counter()
        sections = traverse(reader_class, stream)
        return time.perf_counter() - start, sections


def peak_memory(reader_class, path):
    gc.collect()
    with open(path, "rb") as stream:
        tracemalloc.start()
        traverse(reader_class, stream)
        peak = tracemalloc.get_traced_memory()[1]
        tracemalloc.stop()
    return peak


def one_section_held(extremes):
    """Memory of one section's results held in full, for comparison."""
    text = f"<S><SectionId>1</SectionId><ExtremeResults>{''.join(extreme(i) for i in range(extremes))}</ExtremeResults></S>"
    gc.collect()
    tracemalloc.start()
    section = ET.fromstring(text)
    held = tracemalloc.get_traced_memory()[0]
    tracemalloc.stop()
    del section
    return held


def same_results(path):
    with open(path, "rb") as a, open(path, "rb") as b:
        ours = [[getattr(r, k)() for k in ACCESSORS] for r in kx.XscOutputFileParser(a).section_results()]
        twins = [[getattr(r, k)() for k in ACCESSORS] for r in XscOutputFileParser(b).section_results()]
    return repr(ours) == repr(twins)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--sections", type=int, default=20_000)
    parser.add_argument("--small", type=int, default=2_000)
    parser.add_argument("--extremes", type=int, default=3)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        small, large = os.path.join(folder, "small.xml"), os.path.join(folder, "large.xml")
        write_result_file(small, args.small, args.extremes)
        write_result_file(large, args.sections, args.extremes)
        assert same_results(small), "the extension and the twin disagree"
        ours, n = timed(kx.XscOutputFileParser, large)
        twin, _ = timed(XscOutputFileParser, large)
        print(f"result file: {n} sections, {args.extremes} extremes each, "
              f"{os.path.getsize(large) / 2**20:.0f} MiB (UTF-16)")
        print(f"full traversal, every accessor:  extension {ours:6.2f} s  twin {twin:6.2f} s  "
              f"speed-up {twin / ours:4.2f}x (target 2x)")
        for label, reader_class in (("extension", kx.XscOutputFileParser), ("twin", XscOutputFileParser)):
            low, high = peak_memory(reader_class, small), peak_memory(reader_class, large)
            print(f"peak traced memory, {label:9}: {args.small} sections {low / 2**10:7.0f} KiB  "
                  f"{args.sections} sections {high / 2**10:7.0f} KiB  "
                  f"(+{(high - low) / (args.sections - args.small):.0f} bytes per further section: its emptied element)")
        print(f"one section's results held in full: {one_section_held(args.extremes) / 2**10:.0f} KiB")


if __name__ == "__main__":
    main()
