// Mocks whose output file is chosen by file name: the generic family (generic,
// Calvex and Dynamo analyses; files or streams) and the File-only family
// (Python, ETABS, Plaxis, Revit, SAP2000 and Tekla analyses). Each public
// factory hands its runner to the family's shared factory, whose table from
// file name to Mock makes a default Mock for every name it is asked for.

#include "analysis_mocks.hpp"

#include <string>
#include <string_view>

namespace ostrel::testing::analysis {

namespace {

// Annotation of get_output_file for the generic family: for each file name, either a sequence of
// File or BytesIO values or one such value.
constexpr const char* kGenericFiles = "Dict[str, Union[Sequence[Union[BytesIO, File]], BytesIO, File]]";
// Annotation for the File-only family: for each file name, a sequence of File values or one File.
constexpr const char* kPythonFiles = "Dict[str, Union[Sequence[File], File]]";

// The shared factory's body: the table, the mocked method and the decorator.
ref shared_factory(const rt::Call& call, const rt::Def& default_factory, Single kind, const rt::Def& mocked_def,
                   const rt::Def& decorator) {
    // mock_func is the runner and output is the raw get_output_file mapping, None by default. The
    // table turns each supplied value into a Mock and makes a default Mock for any other name on
    // its first lookup.
    auto [mock_func, output] = call.args<2>();
    ref table = keyed_table(call, default_factory, output, kind);
    // The mocked method captures the raw mapping first and the table second, because answer reads
    // captured(0) as the value it counts items in and captured(1) as the lookup source.
    ref mocked = rt::make_nested(call, mocked_def, {output, table.get()});
    // The decorator captures the runner and the mocked method; its wrapper later passes both to
    // hand_off_held together with the test's arguments.
    return rt::make_nested(call, decorator, {mock_func, mocked.get()});
}

// A public factory `mock_<Class>`: the shared factory called with the runner
// `_mock_<Class>` and `get_output_file`, both looked up now.
template <fixed_string Shared>
ref by_runner(const rt::Call& call) {
    ref shared = call.global<Shared>();
    // The factory's own name picks its runner: for mock_CalvexAnalysis the global looked up is
    // _mock_CalvexAnalysis.
    const char* factory = call.def().name();
    ref runner = call.global(rt::intern(("_" + std::string(factory)).c_str()));
    // Calls shared(runner, get_output_file=<first argument>), so all public factories of one
    // family share the same table and decorator build.
    return call_with(shared.get(), {runner.get()}, {{id<"get_output_file">(), call[0]}});
}

// `mock_<owner>`, documented as mocking `<module>.<owner>`.
template <fixed_string Shared>
rt::Def public_factory(const char* name, const char* module, const char* owner, Where where = Where::current()) {
    // Only the generic shared factory gets the File-or-BytesIO annotation and default wording; any
    // other name gets the File-only ones.
    constexpr bool generic = std::string_view(Shared.c_str()) == "_mock_GenericTypeAnalysis";
    // Dotted target for the docstring: for example, ostrel.external.tekla with TeklaAnalysis gives
    // ostrel.external.tekla.TeklaAnalysis.
    const std::string mocked = std::string(module) + "." + owner;
    // The usage example puts the factory's own name after the @ and maps two file names to files
    // next to the test; factory_doc indents each line of it.
    const std::string example = std::string("@") + name +
                                "(get_output_file={\n"
                                "    'data.out': File.from_path(Path(__file__).parent / 'data.out'),\n"
                                "    'info.log': File.from_path(Path(__file__).parent / 'info.log')})";
    // The single parameter, get_output_file, defaults to None, so a bare decorator call gives
    // default Mocks for every file name.
    return rt::Def(name, {{"get_output_file", generic ? kGenericFiles : kPythonFiles, rt::none}}, &by_runner<Shared>,
                   where)
        .returns("Callable")
        .doc(factory_doc(mocked.c_str(), example.c_str(),
                         generic ? "a default File/BytesIO object (with empty content) is returned"
                                 : "a default File object (with empty content) is returned",
                         owner, {"get_output_file"}));
}

// Signature of a shared factory: the runner is required and the file mapping defaults to None.
rt::Def shared_def(const char* name, const char* annotation, rt::Impl impl, Where where = Where::current()) {
    return rt::Def(name, {{"mock_func", "Callable"}, {"get_output_file", annotation, rt::none}}, impl, where)
        .returns("Callable");
}

// ---- _mock_GenericTypeAnalysis ----------------------------------------------------------------------

constexpr Method generic_output{.owner = "GenericAnalysis", .entry = "get_output_file", .key = 0, .as_file = 1,
                                .check = Check::file_or_bytes};

// Called with as_file by a file name's default Mock: a truthy value gives an empty File, anything
// else an empty BytesIO.
const rt::Def generic_side_effect =
    lambda_def("_mock_GenericTypeAnalysis.<locals>.<lambda>.<locals>.<lambda>", {{"as_file"}}, &default_file);
// The defaultdict factory, called with no arguments for each file name missing from the table;
// default_stepping_mock builds its Mock around the lambda above.
const rt::Def generic_default_factory =
    lambda_def("_mock_GenericTypeAnalysis.<locals>.<lambda>", {}, &default_stepping_mock<generic_side_effect>);
// filename (argument 0) is the lookup key and as_file (argument 1) is keyword-only with default
// False. answer looks the name up before calling its Mock, then checks the result's type against
// as_file.
const rt::Def generic_mocked_output =
    rt::Def("mocked_get_output_file",
            {{"filename", "str"}, {"*"}, {"as_file", "bool", rt::boolean_value(false)}, {"**kwargs", "Any"}},
            &answer<generic_output>)
        .returns("Union[BytesIO, File]")
        .qualname("_mock_GenericTypeAnalysis.<locals>.mocked_get_output_file")
        .captures({"get_output_file", "mock_output"});
const rt::Def generic_wrapper =
    wrapper_def("_mock_GenericTypeAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_held,
                {"mock_func", "mocked_get_output_file"});
const rt::Def generic_decorator =
    decorator_def("_mock_GenericTypeAnalysis.<locals>.decorator", &decorate_wrapped<generic_wrapper>,
                  {"mock_func", "mocked_get_output_file"});

// With Single::file_or_bytes, a File or BytesIO value for a name is returned on every call; any
// other value, such as a list, becomes a side effect that is stepped through.
ref generic_type(const rt::Call& call) {
    return shared_factory(call, generic_default_factory, Single::file_or_bytes, generic_mocked_output,
                          generic_decorator);
}

// ---- _mock_PythonTypeAnalysis -----------------------------------------------------------------------

constexpr Method python_output{.owner = "GenericAnalysis", .entry = "get_output_file", .key = 0};

// Takes no argument: this family's output method has no as_file flag, so its default is always an
// empty File.
const rt::Def python_side_effect =
    lambda_def("_mock_PythonTypeAnalysis.<locals>.<lambda>.<locals>.<lambda>", {}, &default_file_only);
const rt::Def python_default_factory =
    lambda_def("_mock_PythonTypeAnalysis.<locals>.<lambda>", {}, &default_stepping_mock<python_side_effect>);
// filename is the only key. With no as_file, answer calls the Mock with no arguments and does not
// check the result's type.
const rt::Def python_mocked_output =
    rt::Def("mocked_get_output_file", {{"filename", "str"}, {"**kwargs", "Any"}}, &answer<python_output>)
        .returns("Union[BytesIO, File]")
        .qualname("_mock_PythonTypeAnalysis.<locals>.mocked_get_output_file")
        .captures({"get_output_file", "mock_output"});
const rt::Def python_wrapper =
    wrapper_def("_mock_PythonTypeAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_held,
                {"mock_func", "mocked_get_output_file"});
const rt::Def python_decorator =
    decorator_def("_mock_PythonTypeAnalysis.<locals>.decorator", &decorate_wrapped<python_wrapper>,
                  {"mock_func", "mocked_get_output_file"});

// With Single::file, only a File counts as one object returned on every call; anything else is
// stepped through as a side effect.
ref python_type(const rt::Call& call) {
    return shared_factory(call, python_default_factory, Single::file, python_mocked_output, python_decorator);
}

}  // namespace

// The generic family's shared factory, which by_runner reaches through the global name
// _mock_GenericTypeAnalysis.
const rt::Def mock_generic_type_analysis = shared_def("_mock_GenericTypeAnalysis", kGenericFiles, &generic_type);
const rt::Def mock_generic_analysis =
    public_factory<"_mock_GenericTypeAnalysis">("mock_GenericAnalysis", "ostrel.external.generic", "GenericAnalysis");
const rt::Def mock_calvex_analysis =
    public_factory<"_mock_GenericTypeAnalysis">("mock_CalvexAnalysis", "ostrel.external.calvex", "CalvexAnalysis");
const rt::Def mock_dynamo_analysis =
    public_factory<"_mock_GenericTypeAnalysis">("mock_DynamoAnalysis", "ostrel.external.dynamo", "DynamoAnalysis");

// The File-only family's shared factory, reached through the global name _mock_PythonTypeAnalysis.
const rt::Def mock_python_type_analysis = shared_def("_mock_PythonTypeAnalysis", kPythonFiles, &python_type);
const rt::Def mock_python_analysis =
    public_factory<"_mock_PythonTypeAnalysis">("mock_PythonAnalysis", "ostrel.external.python", "PythonAnalysis");
const rt::Def mock_etabs_analysis =
    public_factory<"_mock_PythonTypeAnalysis">("mock_ETABSAnalysis", "ostrel.external.etabs", "ETABSAnalysis");
const rt::Def mock_plaxis_analysis =
    public_factory<"_mock_PythonTypeAnalysis">("mock_PlaxisAnalysis", "ostrel.external.plaxis", "PlaxisAnalysis");
const rt::Def mock_revit_analysis =
    public_factory<"_mock_PythonTypeAnalysis">("mock_RevitAnalysis", "ostrel.external.revit", "RevitAnalysis");
const rt::Def mock_sap2000_analysis =
    public_factory<"_mock_PythonTypeAnalysis">("mock_SAP2000Analysis", "ostrel.external.sap2000", "SAP2000Analysis");
const rt::Def mock_tekla_analysis =
    public_factory<"_mock_PythonTypeAnalysis">("mock_TeklaAnalysis", "ostrel.external.tekla", "TeklaAnalysis");

}  // namespace ostrel::testing::analysis
