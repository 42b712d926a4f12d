"""Demonstration: a structural analysis's job body, and result tables read from its XML output.

No Strux program runs here: a fake program is registered on the kit's stand-in
worker. It receives the job body that the analysis writes and answers with an
output file that this demonstration writes itself, in the program's XML output
format, together with an updated project file.
"""
import base64
import json
import textwrap
from io import BytesIO

from ostrel.errors import ExecutionError, StruxParsingError
from ostrel.external import _worker
from ostrel.external.strux.strux import CalcSetting, OutputFileParser, ResultType, StruxAnalysis

NS = OutputFileParser._NS["strux"]

# The input file refers to its definition file by name; the model generator
# usually provides both.
INPUT_XML = f'''<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="{NS}">
  <def uri="frame &quot;A&quot;.def"/>
  <container t="Nodes"><table name="Nodes"><obj><node nm="N1" x="0" y="0" z="0"/></obj></table></container>
</project>
'''.encode()


def output_xml():
    """An output file as the program writes it: result classes, each followed by its own tables."""
    def table(name, blocks):
        return f'<table id="{len(parts) + 1}" t="Results" name="{name}"><obj>{blocks}</obj></table>'

    def block(key, titles, rows):
        header = "".join(f'<h{i} t="{t}"/>' for i, t in enumerate(titles))
        body = "".join("<row>" + "".join(f'<p{i} v="{v}"/>' for i, v in enumerate(row) if v is not None)
                       + "</row>" for row in rows)
        return f'<result h="{key}"><h>{header}</h>{body}</result>'

    reactions = ("Node", "Rx", "Rz", "My")
    parts = []
    for result_class, factor in (("ULS", 1.35), ("SLS", 1.0)):
        parts.append(table(f"Result classes - {result_class}", ""))
        parts.append(table("Reactions", block("Support reactions", reactions, [
            ("N1", f"{-12.5 * factor:.2f}", f"{84.0 * factor:.2f}", None),
            ("N4", f"{12.5 * factor:.2f}", f"{84.0 * factor:.2f}", f"{3.1 * factor:.2f}"),
        ])))
    parts.append(table("2D internal forces", block("Slab S1", ("Mesh node", "mx", "my"), [
        ("1", "4.21", "1.05"), ("2", "3.87", "0.98"), ("3", "2.10", "0.44")])))
    return f'<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="{NS}">{"".join(parts)}</project>'.encode()


def fake_strux(version, job):
    print(f"   the worker received a job for program version {version}: the members of a JSON object,")
    print("   the three files in Base64, then the settings:")
    print(textwrap.indent(textwrap.fill(job, 100), "     "))
    files = json.loads("{" + job + "}")["files"]
    print("   files: " + ", ".join(f"{f['filename']!r} ({f['type']}, {len(base64.b64decode(f['body']))} bytes)"
                                 for f in files))
    if json.loads("{" + job + "}")["calculation_setting"] == "TID":
        raise _worker.ProgramError("Strux execution error: exit status 5")
    return {"output_xml": output_xml(), "esa_model": b"updated project file"}


def main():
    _worker.register_program("strux", fake_strux)

    print("== A linear calculation that brings back the updated project file")
    analysis = StruxAnalysis(input_file=BytesIO(INPUT_XML), xml_def_file=BytesIO(b"<def/>"),
                             strux_model=BytesIO(b"project file"), result_type=ResultType.MODEL)
    print(f"   definition file named by the input: {StruxAnalysis.get_xml_def_name(analysis.input_file)!r}")
    analysis.execute(timeout=600)
    print(f"   updated project file: {analysis.get_updated_esa_model().getvalue()!r}")

    print("\n== Result tables of the output file (written by this demonstration in the program's format)")
    output = analysis.get_xml_output_file()
    for name, parent in (("Reactions", None), ("Reactions", "Result classes - SLS"), ("2D internal forces", None)):
        result = OutputFileParser.get_result(output, name, parent=parent)
        print(f"   {name!r}" + (f" after {parent!r}" if parent else "") + ":")
        for key, columns in result.items():
            print(f"     {key}: {columns}")
    try:
        OutputFileParser.get_result(output, "Deformations")
    except StruxParsingError as error:
        print(f"   a missing table: {error}")

    print("\n== A test of input data that the program refuses")
    failing = StruxAnalysis(BytesIO(INPUT_XML), BytesIO(b"<def/>"), BytesIO(b"project file"), CalcSetting.TID)
    try:
        failing.execute(timeout=60)
    except ExecutionError as error:
        print(f"   ExecutionError: {error}")


if __name__ == "__main__":
    main()
