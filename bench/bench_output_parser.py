"""Reading a result table from a large Strux XML output.

Generates an output file of about 30 MB (200,000 rows of 8 cells in four
tables, the wanted one near the end) and times, on the same bytes:

- the floor: a bare parse with `xml.parsers.expat` and no handlers;
- `OutputFileParser.get_result` for the wanted table;
- a pure-Python reader of the same rules built on `xml.etree.ElementTree.iterparse`.

Each reader's peak memory beyond the file's own bytes is measured in a fresh
process (the high-water mark of its resident size), for the large wanted table
and for a small one at the very end. Target: `get_result` within 1.5x the
floor, with memory bounded by the wanted table.
"""
import argparse
import random
import subprocess
import sys
import time
import xml.etree.ElementTree as ET
import xml.parsers.expat
from io import BytesIO

from ostrel.errors import StruxParsingError
from ostrel.external.strux.strux import OutputFileParser

NS = OutputFileParser._NS["strux"]
TABLES = ("Reactions", "1D internal forces", "2D internal forces", "Deformations")
WANTED = "2D internal forces"


def generate(rows=200_000, seed=1):
    """An output document: four tables of rows / 4 rows each in two blocks, then a small last table."""
    rng = random.Random(seed)
    out = [f'<?xml version="1.0" encoding="UTF-8"?>\n<project xmlns="{NS}">\n']
    per_table = rows // len(TABLES)
    header = "".join(f'\t\t\t\t\t<h{i} t="Column {i}"/>\n' for i in range(8))
    for name in TABLES:
        out.append(f'\t<container id="{{{rng.getrandbits(32):08X}}}" t="Results">\n'
                   f'\t\t<table id="{rng.getrandbits(32):08X}" t="Results" name="{name}">\n\t\t\t<obj>\n')
        for b in range(2):
            out.append(f'\t\t\t\t<result h="Block {b}">\n\t\t\t\t\t<h>\n{header}\t\t\t\t\t</h>\n')
            for r in range(per_table // 2):
                cells = "".join(f'<p{i} v="{rng.uniform(-100, 100):.3f}"/>' for i in range(8))
                out.append(f'\t\t\t\t\t<row id="{r}">{cells}</row>\n')
            out.append("\t\t\t\t</result>\n")
        out.append("\t\t\t</obj>\n\t\t</table>\n\t</container>\n")
    out.append('\t<table name="Summary"><obj><result h="Total"><h><h0 t="Rows"/></h>'
               f'<row><p0 v="{rows}"/></row></result></obj></table>\n</project>\n')
    return "".join(out).encode()


# ---- a pure-Python reader of the same rules -------------------------------------------------------

class PythonReader:
    _NS = {"strux": NS}

    @classmethod
    def get_result(cls, file, table_name, *, parent=None):
        position = file.tell()
        file.seek(0)
        result = {}
        table = cls._get_table_element(file, table_name, parent)
        obj = table.find("strux:obj", cls._NS)
        if obj is None:
            raise StruxParsingError(f"No results were found in XML table '{table_name}'.")
        for child in obj:
            columns = cls._result_element_to_dict(child)
            try:
                key = child.attrib["h"]
            except KeyError:
                key = cls._tag_without_ns(child)
            result[key] = columns
        if not len(obj):
            raise StruxParsingError(f"No results were found in XML table '{table_name}'.")
        file.seek(position)
        return result

    @classmethod
    def _get_table_element(cls, file, table_name, parent=None):
        parent_found = False
        for _, element in ET.iterparse(file, events=("end",)):
            if cls._tag_without_ns(element) != "table":
                continue
            name = element.get("name")
            if parent:
                if name == parent:
                    parent_found = True
                    element.clear()
                    continue
                if parent_found and name == table_name:
                    return element
            elif name == table_name:
                return element
            element.clear()
        if parent:
            raise StruxParsingError(f"Cannot find table '{table_name}' in output XML for parent '{parent}'")
        raise StruxParsingError(f"Cannot find table '{table_name}' in output XML")

    @classmethod
    def _result_element_to_dict(cls, element):
        header = element.find("strux:h", cls._NS)
        if header is None:
            raise StruxParsingError("No result headers were found in the provided XML table.")
        header_map = {cls._tag_without_ns(cell).replace("h", "p"): cell.get("t") for cell in header}
        columns = {cell.get("t"): [] for cell in header}
        for row in element.findall("strux:row", cls._NS):
            values = dict.fromkeys(header_map)
            for cell in row:
                values[cls._tag_without_ns(cell)] = cell.get("v")
            for tag, value in values.items():
                columns[header_map[tag]].append(value)
        return columns

    @staticmethod
    def _tag_without_ns(elem):
        return elem.tag.rsplit("}", 1)[-1]


# ---- measuring ----------------------------------------------------------------------------------------

def floor(data):
    parser = xml.parsers.expat.ParserCreate()
    parser.Parse(data, True)


def best_of(repeats, run):
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


PEAK_SCRIPT = """
import gc, sys
sys.path.insert(0, {path!r})
import bench_output_parser as b
from io import BytesIO
data = b.generate({rows})
reader = {{"ext": b.OutputFileParser, "py": b.PythonReader}}[{reader!r}]
gc.collect()
before = b.resident_kib("VmRSS")
with open("/proc/self/clear_refs", "w") as f:
    f.write("5")  # the high-water mark starts again from here
result = reader.get_result(BytesIO(data), {table!r})
print((b.resident_kib("VmHWM") - before) / 1024, b.size_of(result) / 2**20)
"""


def size_of(result):
    """The bytes of the result's own objects: dictionaries, lists and value texts."""
    total = sys.getsizeof(result)
    for key, columns in result.items():
        total += sys.getsizeof(key) + sys.getsizeof(columns)
        for title, values in columns.items():
            total += sys.getsizeof(title) + sys.getsizeof(values) + sum(sys.getsizeof(v) for v in values)
    return total


def resident_kib(field):
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise LookupError(field)


def peak_mib(reader, table, rows):
    """How far the resident size rises above its level before one read, in MiB, in a fresh process."""
    script = PEAK_SCRIPT.format(path=sys.path[0], rows=rows, reader=reader, table=table)
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    peak, result = done.stdout.split()
    return float(peak), float(result)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rows", type=int, default=200_000)
    parser.add_argument("--repeats", type=int, default=7)
    args, _ = parser.parse_known_args()
    data = generate(args.rows)
    wanted_rows = args.rows // len(TABLES)
    print(f"output file: {len(data) / 1e6:.1f} MB, {args.rows} rows of 8 cells; "
          f"table {WANTED!r} ({wanted_rows} rows) near the end; best of {args.repeats} (pure Python: of 3)")

    expected = PythonReader.get_result(BytesIO(data), WANTED)
    assert OutputFileParser.get_result(BytesIO(data), WANTED) == expected
    assert OutputFileParser.get_result(BytesIO(data), "Summary") == PythonReader.get_result(BytesIO(data), "Summary")

    # Interleaved, so that a busy moment of the machine weighs on all three alike.
    t_floor = t_ext = t_py = float("inf")
    for i in range(args.repeats):
        t_floor = min(t_floor, best_of(1, lambda: floor(data)))
        t_ext = min(t_ext, best_of(1, lambda: OutputFileParser.get_result(BytesIO(data), WANTED)))
        if i < 3:
            t_py = min(t_py, best_of(1, lambda: PythonReader.get_result(BytesIO(data), WANTED)))
    print(f"{'reader':<34}{'seconds':>9}{'x floor':>9}")
    for name, t in (("expat, no handlers (floor)", t_floor), ("OutputFileParser.get_result", t_ext),
                    ("pure Python on iterparse", t_py)):
        print(f"{name:<34}{t:>9.3f}{t / t_floor:>8.2f}x")

    print("peak memory beyond the file's bytes, in MiB (fresh process each):")
    for table, what in ((WANTED, f"{wanted_rows} rows"), ("Summary", "1 row, at the end")):
        (ext, result), (py, _) = peak_mib("ext", table, args.rows), peak_mib("py", table, args.rows)
        print(f"  table {table!r} ({what}): get_result {ext:.1f}, pure Python {py:.1f}; "
              f"the result's own objects {result:.1f}")


if __name__ == "__main__":
    main()
