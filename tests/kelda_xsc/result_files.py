"""Small result files of a cross-section check, written as the program writes them."""
import io
import xml.etree.ElementTree as ET

from ostrel.external.kelda_xsc import kelda_xsc as kx


def tags(**values) -> str:
    """One element per keyword, in order: `<Key>value</Key>` (None: an empty element)."""
    return "".join(f"<{k}/>" if v is None else f"<{k}>{v}</{k}>" for k, v in values.items())


def block(content: str = "", **values) -> str:
    return f"<ConcreteCheckResultBase>{content}{tags(**values)}</ConcreteCheckResultBase>"


def check(result_type: str, *blocks: str) -> str:
    """A marked element: the check's name in `ResultType` and its blocks under `CheckResults`."""
    return f"<Check><ResultType>{result_type}</ResultType><CheckResults>{''.join(blocks)}</CheckResults></Check>"


def extreme(*checks: str) -> str:
    return f"<Extreme><Forces><N>0</N></Forces><Results>{''.join(checks)}</Results></Extreme>"


def section(section_id, *extremes: str) -> str:
    return (f"<SectionConcreteCheckResult><SectionId>{section_id}</SectionId>"
            f"<ExtremeResults>{''.join(extremes)}</ExtremeResults></SectionConcreteCheckResult>")


def document(*sections: str) -> str:
    return f"<CheckResults>{''.join(sections)}</CheckResults>"


# Trees are made of the accelerator's elements unless a test asks for the
# standard library's Python elements.
python_elements = False


def parse(text: str):
    if not python_elements:
        return ET.fromstring(text)
    parser = ET.XMLParser(target=ET.TreeBuilder(element_factory=ET._Element_Py))
    parser.feed(text)
    return parser.close()


def record(*extremes: str, section_id=1):
    """A section record over a parsed section element."""
    return kx.XscOutputFileParser.SectionResult(section_id, parse(section(section_id, *extremes)))


def utf16(text: str) -> io.BytesIO:
    """The result file as the program writes it: UTF-16 with a declaration."""
    return io.BytesIO(('<?xml version="1.0" encoding="utf-16"?>\n' + text).encode("utf-16"))


SHEAR = dict(Ved=1, Vrd=2, Vrdc=3, Vrdmax=4, Vrdr=5, Vrds=6, CheckValue=0.5, Result="OK")
TORSION = dict(Ted=1, Trdc=2, Trdmax=3, Trds=4, Trd=5, CheckValue=0.2, Result="OK")
INTERACTION = dict(Ned=1, Medy=2, Medz=3, Ved=4, Ted=5, CheckValue=0.3, CheckValueShearAndTorsion=0.4,
                   CheckValueShearTorsionAndBending=0.6, Result="OK")
CRACK = dict(N=1, My=2, Mz=3, W=0.1, Wlim=0.3, CheckValue=0.33, Result="OK")
FORCES = dict(N=-10, Qy=0, Qz=5, Mx=0, My=12.5, Mz=0)
