"""A stand-in for the Strux executable that the demonstration's worker runs.

It does no structural analysis. It reads the job's settings (`job.json`), the input file
`strux_input.xml` with the model document that the stand-in template service put into it, the
definition file that the input file names and the project file `strux_model.esa`, and writes an XML
output in the program's format to `results/output_xml`: the table "Nodes" with the model's nodes and,
after a table named "Load case - " and the load case's name, a table "Reactions" in which every point
support takes the same share of the load case's vertical forces on nodes and beams. With the result
type MODEL it hands the project file back, unchanged, as `results/esa_model`.

As the program does, it ends with exit status 2 when the definition file is missing, 4 when the
project file is empty and 5 for any calculation but the linear one (LIN).
"""
import json
import math
import sys
from pathlib import Path
from xml.etree import ElementTree
from xml.sax.saxutils import quoteattr

NS = "{urn:ostrel:strux:xml}"

job = json.loads(Path("job.json").read_text())
input_file = ElementTree.parse("strux_input.xml").getroot()
if not Path(input_file.find(NS + "def").get("uri", "")).is_file():
    sys.exit(2)
project_file = Path("strux_model.esa").read_bytes()
if not project_file:
    sys.exit(4)
if job["calculation_setting"] != "LIN":
    sys.exit(5)
document = json.loads(input_file.find(NS + "model").text)


def objects(key):
    """The written objects under a key of the model document, without their class names."""
    return [properties for entry in document[key] for properties in entry.values()]


nodes = {node["object_id"]: node for node in objects("nodes")}
beams = {beam["object_id"]: beam for beam in objects("beams")}


def length(beam):
    begin, end = (nodes[beam[end]] for end in ("begin_node", "end_node"))
    return math.dist(*((node["x"], node["y"], node["z"]) for node in (begin, end)))


def vertical_force(load_case):
    """The load case's point forces on nodes and line forces on beams in Z, in N."""
    total = sum(load["load"] for load in objects("point_loads_node")
                if load["load_case"] == load_case and load.get("direction", 2) == 2)
    for load in objects("line_loads"):
        if load["load_case"] == load_case and load["load_type"] == 0 and load["direction"] == 2:
            extent = load["position_end"] - load["position_start"]
            if load["c_def"] == 1:  # positions relative to the beam's length
                extent *= length(beams[load["beam"]])
            total += extent * (load["load_start"] + load["load_end"]) / 2
    return total


def table(name, titles=(), rows=()):
    header = "".join(f"<h{i} t={quoteattr(title)}/>" for i, title in enumerate(titles))
    body = "".join("<row>" + "".join(f"<p{i} v={quoteattr(str(v))}/>" for i, v in enumerate(row)) + "</row>"
                   for row in rows)
    content = f"<obj><result h={quoteattr(name)}><h>{header}</h>{body}</result></obj>" if titles else ""
    return f"<table name={quoteattr(name)}>{content}</table>"


supports = objects("point_supports")
tables = [table("Nodes", ("Name", "X", "Y", "Z"),
                [(node["name"], node["x"], node["y"], node["z"]) for node in nodes.values()])]
for load_case in objects("load_cases"):
    share = -vertical_force(load_case["object_id"]) / len(supports) / 1000 if supports else 0.0
    tables.append(table(f"Load case - {load_case['name']}"))
    tables.append(table("Reactions", ("Support", "Node", "Rz [kN]"),
                        [(support["name"], nodes[support["node"]]["name"], f"{share:.2f}") for support in supports]))

Path("results").mkdir()
Path("results/output_xml").write_text(
    f'<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="{NS[1:-1]}">{"".join(tables)}</project>\n')
if job["result_type"] == "MODEL":
    Path("results/esa_model").write_bytes(project_file)
