// ostrel.external.calvex: the kit's generic analysis set up for Calvex scripts.

#include "runtime/function.hpp"
#include "runtime/module.hpp"

namespace {

namespace rt = ostrel::rt;

// The example's executable_key 'calvex' is also the default that __init__ declares below, so the
// argument may be left out for that executable.
constexpr const char* kClassDoc = R"doc(
    Run a Calvex script on the worker and fetch its output files.

    The script must block: started from a command prompt, the executable returns only when the script
    has finished. For security the worker runs only an executable that its own configuration file
    names; ``executable_key`` selects it.

    Example::

        files = [('input.cvx', script), ('data.csv', data)]
        analysis = CalvexAnalysis(files=files, executable_key='calvex', output_filenames=['result.csv'])
        analysis.execute(timeout=300)
        result = analysis.get_output_file('result.csv')

    Exceptions that can be raised during the calculation:

        - :class:`ostrel.errors.ExecutionError`: generic error of a failed calculation. The error
          message tells more.
    )doc";

// Parameter text for __init__. The defaults themselves (None, 'calvex', None) come from the
// signature in the class declaration, not from here.
constexpr const char* kInitDoc = R"doc(
        :param files: the files to put into the working directory on the worker, each a pair of the
            file name to save it under and its content (BytesIO or File).
        :param executable_key: the key of the executable in the worker's configuration file.
        :param output_filenames: the names of the files to bring back, with extension and relative to
            the working directory.

        :raises ValueError: when the files or output file names are not valid.
        )doc";

// Hands the three values to the generic analysis, by keyword and as received.
rt::ref init(const rt::Call& call) {
    // Unpacked in declaration order: self, files, executable_key, output_filenames. Each value is
    // exactly what the caller passed, or the signature's default when left out.
    auto [self, files, executable_key, output_filenames] = call.args<4>();
    // The values go to the base by keyword, so the base's own parameter order does not matter. A
    // left-out files or output_filenames reaches the base as None, not as an empty list.
    call.call_super(rt::id<"__init__">(), {files, executable_key, output_filenames},
                    rt::names<"files", "executable_key", "output_filenames">());
    // No value is produced, as __init__ must give none.
    return {};
}

// The only class attribute added to GenericAnalysis is _integration = "calvex". All execution and
// file retrieval come from the base.
const rt::Class calvex_analysis{
    .name = "CalvexAnalysis",
    .base = "GenericAnalysis",
    .doc = kClassDoc,
    .body = {
        rt::Attribute{"_integration", rt::text("calvex")},
        rt::Def("__init__",
                {{"self"},
                 {"files", "Optional[List[Tuple[str, Union[BytesIO, File]]]]", rt::none},
                 {"executable_key", "str", rt::text("calvex")},
                 {"output_filenames", "List[str]", rt::none}},
                &init)
            .doc(kInitDoc)
            .super_call(),
    },
};

// The imports come before define_class because the class names GenericAnalysis as its base and
// uses BytesIO, File and the typing names in its annotations. Those names must already be in the
// module namespace when the class is defined.
void body(rt::Loader& load) {
    load.import_from("io", {"BytesIO"});
    load.import_from("typing", {"List", "Tuple", "Union", "Optional"});
    // Level 1 is the relative import "from . import GenericAnalysis". The next line uses level 2,
    // which imports from the parent package's core.
    load.import_from("", {"GenericAnalysis"}, 1);
    load.import_from("core", {"File"}, 2);
    // A one-element list, so a star import exposes CalvexAnalysis alone.
    load.set("__all__", rt::check(Py_BuildValue("[s]", "CalvexAnalysis")));
    load.define_class(calvex_analysis);
}

// The interpreter finds the init function through PyInit_ plus the first name, so "calvex" must
// match PyInit_calvex below.
rt::Module calvex{"calvex", "ostrel.external.calvex", body};

}  // namespace

PyMODINIT_FUNC PyInit_calvex() { return calvex.init(); }
