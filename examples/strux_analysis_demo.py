"""Demonstration: the road from a structural model to result tables.

The model of `strux_model_demo.py` gets its input files from the template service, a `StruxAnalysis` runs
them on the kit's (stand-in) worker, and `OutputFileParser` reads result tables from the XML output that
comes back. No Strux program runs here: the worker is configured to run `strux_stub.py`, which calculates
nothing but writes an XML output in the program's format (its docstring says what the output holds).
"""
from ostrel.core import File
from ostrel.errors import ExecutionError, StruxParsingError
from ostrel.external.strux.strux import CalcSetting, OutputFileParser, StruxAnalysis

from demo_support import stub, worker
from strux_model_demo import build


def main():
    # As files, the input files can be handed to more than one analysis.
    input_file, definition_file = build().generate_xml_input(as_file=True)
    project_file = File.from_data(b"project file")  # stands for a Strux project (.esa)

    with worker(strux=stub("strux_stub.py")):
        print("== A linear calculation that brings back the updated project file")
        analysis = StruxAnalysis(input_file, definition_file, project_file)
        analysis.execute(timeout=60)
        print(f"   updated project file: {analysis.get_updated_esa_model().getvalue()!r}")

        print("\n== Result tables of the XML output (written by the stub in the program's format)")
        output = analysis.get_xml_output_file()
        for name, parent in (("Nodes", None), ("Reactions", "Load case - finishes")):
            print(f"   {name!r}" + (f" after {parent!r}" if parent else "") + ":")
            for key, columns in OutputFileParser.get_result(output, name, parent=parent).items():
                print(f"     {key}: {columns}")
        try:
            OutputFileParser.get_result(output, "Deformations")
        except StruxParsingError as error:
            print(f"   a missing table: {error}")

        print("\n== An eigenfrequency calculation, which the stub refuses as the program refuses a calculation")
        try:
            StruxAnalysis(input_file, definition_file, project_file, CalcSetting.EIG).execute(timeout=60)
        except ExecutionError as error:
            print(f"   ExecutionError: {error}")


if __name__ == "__main__":
    main()
