"""A stand-in for the Kelda XSC program that the demonstration's worker runs.

It checks nothing. It reads the job's switches (`job.json`) and the input file `input.xml`, which the
stand-in template service makes of the model document itself (JSON), and writes a result file in the
program's format (UTF-16 XML) to `results/body`: for each check section of the model, under the
section's id, one result for each of the section's extremes, under the extreme's description, all with
the same made-up internal forces and capacity, shear and long-term crack width results. When the job
asks for the program's project file (`return_xsc_file`), it hands the input file back, unchanged, as
`results/kelda_xsc_body`.
"""
import json
from pathlib import Path
from xml.sax.saxutils import escape

FORCES = dict(N=-12, Qy=0, Qz=25, Mx=0, My=85.5, Mz=0)
SHEAR = dict(Ved=25, Vrd=95, Vrdc=61.2, Vrdmax=310, Vrdr=95, Vrds=88.4, CheckValue=0.26, Result="OK")
CRACK_WIDTH = dict(Check="CrackWidthLong", N=-12, My=59.85, Mz=0, W=0.18, Wlim=0.3, CheckValue=0.6, Result="OK")


def tags(**values):
    return "".join(f"<{k}>{escape(str(v))}</{k}>" for k, v in values.items())


def checked(name, *blocks):
    """A check's results: its name and its blocks."""
    return (f"<CheckResult><ResultType>{name}</ResultType><CheckResults>"
            + "".join(f"<ConcreteCheckResultBase>{b}</ConcreteCheckResultBase>" for b in blocks)
            + "</CheckResults></CheckResult>")


def extreme(description):
    results = [checked("Capacity", f"<Fu>{tags(**FORCES)}</Fu>" + tags(CheckValue=0.62, Result="OK")),
               checked("Shear", tags(**SHEAR)),
               checked("CrackWidth", tags(**CRACK_WIDTH))]
    return (f"<ExtremeResult>{tags(Description=description)}<InternalForces>{tags(**FORCES)}</InternalForces>"
            f"<Results>{''.join(results)}</Results></ExtremeResult>")


def section(properties):
    extremes = "".join(extreme(entry["description"]) for entry in properties["extremes"])
    return (f"<SectionConcreteCheckResult>{tags(SectionId=properties['id'])}<ExtremeResults>{extremes}"
            f"</ExtremeResults></SectionConcreteCheckResult>")


def main():
    job = json.loads(Path("job.json").read_text())
    input_file = Path("input.xml").read_bytes()
    document = json.loads(input_file)

    Path("results").mkdir()
    if job["return_result_xml"]:
        sections = "".join(section(properties) for _, properties in document["check_section_list"])
        Path("results/body").write_text(
            f'<?xml version="1.0" encoding="utf-16"?>\n<ConcreteCheckResults>{sections}</ConcreteCheckResults>',
            encoding="utf-16")
    if job["return_xsc_file"]:
        Path("results/kelda_xsc_body").write_bytes(input_file)


if __name__ == "__main__":
    main()
