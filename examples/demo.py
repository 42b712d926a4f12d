"""Demonstration: what the kit's extension modules do, one example after the other.

1. A structural model built through the factories of `Model`: its model document and its input files.
2. The analysis of that model on the (stand-in) worker, and result tables read from its XML output.
3. A reinforced concrete beam designed with the cross-section check's design model.
4. A cross-section check of that beam at two sections on the (stand-in) worker, and its per-section results
   read from its result file.
5. A Calvex script run on the (stand-in) worker.
6. An app's unit test run against the mocked entity API and storage.
7. An app's unit test of a structural workflow run against a mocked structural analysis.

Each example is a script of its own in this folder and can be run alone.
"""
import runpy
from io import BytesIO

from demo_support import HERE, stub, worker
from ostrel.core import File
from ostrel.external.calvex import CalvexAnalysis

EXAMPLES = [
    ("Strux: a portal frame with a roof slab, supports and loads, built through the model's factories, "
     "and its input files", "strux_model_demo.py"),
    ("Strux: that model analysed on the worker, and result tables read from its XML output",
     "strux_analysis_demo.py"),
    ("Kelda XSC: a reinforced concrete beam through the design model", "kelda_xsc_demo.py"),
    ("Kelda XSC: a check run on the worker, and its per-section results", "kelda_xsc_results_demo.py"),
    ("ostrel.testing: an app's unit test against the mocked entity API and storage", "testing_demo.py"),
    ("ostrel.testing: an app's unit test of a structural workflow with the analysis mocked",
     "testing_analysis_demo.py"),
]


def calvex_demo() -> None:
    script = b"span = 7.5\nload = 12.0\nmoment = load * span ** 2 / 8\n"
    analysis = CalvexAnalysis(files=[("input.cvx", BytesIO(script)), ("notes.txt", File.from_data("demo"))],
                              output_filenames=["result.csv"])
    print("analysis for", analysis.executable_key, "bringing back", analysis.output_filenames)
    with worker(calvex=stub("calvex_stub.py")):  # the (stand-in) worker runs only what it is configured to
        analysis.execute(timeout=60)
    print(analysis.get_output_file("result.csv").getvalue().decode(), end="")


def run_example(script: str) -> None:
    try:
        runpy.run_path(str(HERE / script), run_name="__main__")
    except SystemExit as done:  # the unit-test examples end through unittest.main
        if done.code not in (None, 0):
            raise


def main() -> None:
    for i, (title, script) in enumerate(EXAMPLES[:4], 1):
        print(f"\n== {i}. {title}")
        run_example(script)
    print("\n== 5. Calvex: a blocking script run on the worker")
    calvex_demo()
    for i, (title, script) in enumerate(EXAMPLES[4:], 6):
        print(f"\n== {i}. {title}")
        run_example(script)


if __name__ == "__main__":
    main()
