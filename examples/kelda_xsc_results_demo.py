"""Demonstration: reading the per-section results of a cross-section check.

The result file read here is written by this program itself, in the format in
which the check program writes its results (UTF-16 XML); it was not produced
by a check run.
"""
import io
import os
import tempfile

from ostrel.errors import ParsingError
from ostrel.external.kelda_xsc.kelda_xsc import OutputFileParser, XscOutputFileParser


def tags(**values):
    return "".join(f"<{k}>{v}</{k}>" for k, v in values.items())


def checked(name, *blocks):
    return (f"<CheckResult><ResultType>{name}</ResultType><CheckResults>"
            + "".join(f"<ConcreteCheckResultBase>{b}</ConcreteCheckResultBase>" for b in blocks)
            + "</CheckResults></CheckResult>")


def extreme(description, n, my, capacity, crack=None):
    forces = dict(N=n, Qy=0, Qz=25, Mx=0, My=my, Mz=0)
    parts = [checked("Capacity", "<Fu>" + tags(**forces) + "</Fu>" + tags(CheckValue=capacity,
                                                                          Result="OK" if capacity <= 1 else "Not OK")),
             checked("Shear", tags(Ved=25, Vrd=95, Vrdc=61.2, Vrdmax=310, Vrdr=95, Vrds=88.4, CheckValue=0.26,
                                   Result="OK"))]
    if crack is not None:
        parts.append(checked("CrackWidth", tags(Check="CrackWidthLong", N=n, My=round(my * 0.7, 2), Mz=0, W=crack, Wlim=0.3,
                                                CheckValue=round(crack / 0.3, 3), Result="OK")))
    return (f"<ExtremeResult><Description>{description}</Description><InternalForces>{tags(**forces)}"
            f"</InternalForces><Results>{''.join(parts)}</Results></ExtremeResult>")


def result_file():
    sections = [
        (1, [extreme("mid span", -12, 85.5, 0.62, crack=0.18), extreme("support", -15, -120.0, 0.91)]),
        (2, [extreme("cantilever", 0, -40.0, 0.33)]),
    ]
    body = "".join(f"<SectionConcreteCheckResult><SectionId>{sid}</SectionId><ExtremeResults>{''.join(ex)}"
                   f"</ExtremeResults></SectionConcreteCheckResult>" for sid, ex in sections)
    return '<?xml version="1.0" encoding="utf-16"?>\n<ConcreteCheckResults>' + body + "</ConcreteCheckResults>"


def main():
    text = result_file()
    print("== A result file of a cross-section check with two sections, written by this demonstration in the")
    print("   program's format (UTF-16 XML), not produced by a check run")

    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "results.xml")
        with open(path, "w", encoding="utf-16") as out:
            out.write(text)

        print("\n== Streaming reader: one section at a time")
        with open(path, "rb") as stream:
            parser = XscOutputFileParser(stream)
            for section in parser.section_results():
                print(f"section {section.id_}:")
                for i, extreme in enumerate(section.extremes(), 1):
                    capacity, shear, crack = extreme["capacity"], extreme["shear"], extreme["crack_width"]
                    print(f"  extreme {i}: capacity {capacity['CheckValue']:.2f} ({capacity['Result']}), "
                          f"forces {capacity['Fu']}")
                    print(f"             shear {shear['CheckValue']:.2f} (Ved {shear['Ved']} <= Vrd {shear['Vrd']})"
                          + (f", long-term crack width {crack['long']['W']} mm" if crack else ""))
            print("section 2 looked up by id:", parser.section_result(2).capacity())
            try:
                parser.section_result(9)
            except ParsingError as error:
                print("section 9:", error)

    print("\n== Whole-document reader")
    parser = OutputFileParser(io.StringIO(text.replace(' encoding="utf-16"', "")))
    print("sections:", parser.section_ids)
    print("crack width of section 1:", parser.crack_width_results(1))
    print("description of the first extreme:", parser.raw_results()["ConcreteCheckResults"][0]
          ["SectionConcreteCheckResult"][1]["ExtremeResults"][0]["ExtremeResult"][0])


if __name__ == "__main__":
    main()
