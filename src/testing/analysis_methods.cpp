// Mocks with one Mock per result method: GRLWeap, AxisVM, Kelda XSC and Robot.

#include "analysis_mocks.hpp"

namespace ostrel::testing::analysis {

namespace {

// Annotation of every file method here: a File or BytesIO, or a sequence of them returned in turn.
constexpr const char* kFileAnnotation = "Union[Sequence[Union[BytesIO, File]], BytesIO, File]";
// Annotation of a result dictionary method: one dict returned on every call, or a sequence of
// dicts.
constexpr const char* kDictAnnotation = "Union[Sequence[dict], dict]";

// A result dictionary method's Mock: one empty dict made now for None, else `held`.
ref dict_mock(const rt::Call& call, PyObject* value) {
    if (value != Py_None) return held(call, value, Single::dict);
    // The empty dict is made once, so every call returns the same object and changes the code
    // under test makes to it are seen by later calls.
    ref empty = rt::check(PyDict_New());
    return returning(call, empty.get());
}

// ---- mock_GRLWeapAnalysis -------------------------------------------------------------------------

constexpr Method grlweap_output{.owner = "GRLWeapAnalysis", .entry = "get_output_file", .as_file = 0,
                                .check = Check::file_or_bytes};

// Side effect of the default output Mock: called with as_file on each call, it gives a new empty
// File or BytesIO.
const rt::Def grlweap_default = lambda_def("mock_GRLWeapAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
// Captures the raw get_output_file value and its Mock. answer passes as_file (argument 0) to the
// Mock and checks the result's type against it.
const rt::Def grlweap_mocked_output =
    file_method_def("mocked_get_output_file", "mock_GRLWeapAnalysis.<locals>.mocked_get_output_file",
                    {"get_output_file", "mock_output"}, &answer<grlweap_output>);
// Its captures hold only the mocked method; the runner is named by the template argument.
const rt::Def grlweap_wrapper =
    wrapper_def("mock_GRLWeapAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_GRLWeapAnalysis">,
                {"mocked_get_output_file"});
const rt::Def grlweap_decorator =
    decorator_def("mock_GRLWeapAnalysis.<locals>.decorator", &decorate_wrapped<grlweap_wrapper>,
                  {"mocked_get_output_file"});

// The single argument is get_output_file. None gives a Mock that calls the default lambda, a File
// or BytesIO is returned on every call, and anything else is stepped through.
ref grlweap(const rt::Call& call) {
    PyObject* output = call[0];
    ref mock_output = file_mock(call, output, grlweap_default, Single::file_or_bytes);
    // Captures the raw value, used for counting items when a sequence runs out, and then the Mock.
    ref mocked = rt::make_nested(call, grlweap_mocked_output, {output, mock_output.get()});
    return rt::make_nested(call, grlweap_decorator, {mocked.get()});
}

// ---- mock_AxisVMAnalysis --------------------------------------------------------------------------

constexpr Method axisvm_model{.owner = "AxisVMAnalysis", .entry = "get_model_file", .as_file = 0,
                              .check = Check::file_or_bytes};
// Same shape as the model method: no key, as_file is argument 0, and the result's type must agree
// with it.
constexpr Method axisvm_result_file{.owner = "AxisVMAnalysis", .entry = "get_result_file", .as_file = 0,
                                    .check = Check::file_or_bytes};
// No key, no as_file and no type check: the Mock is called with no arguments.
constexpr Method axisvm_results{.owner = "AxisVMAnalysis", .entry = "get_results"};

// Shared by both file methods; file_mock makes a separate instance for each of them.
const rt::Def axisvm_default = lambda_def("mock_AxisVMAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
const rt::Def axisvm_mocked_model =
    file_method_def("mocked_get_model_file", "mock_AxisVMAnalysis.<locals>.mocked_get_model_file",
                    {"get_model_file", "mock_model"}, &answer<axisvm_model>);
// Captured under mock_result_file; its Mock is separate from the model file's Mock.
const rt::Def axisvm_mocked_result_file =
    file_method_def("mocked_get_result_file", "mock_AxisVMAnalysis.<locals>.mocked_get_result_file",
                    {"get_result_file", "mock_result_file"}, &answer<axisvm_result_file>);
// Returns dicts; its Mock comes from dict_mock, so None gives one shared empty dict.
const rt::Def axisvm_mocked_results =
    plain_method_def("mocked_get_results", "mock_AxisVMAnalysis.<locals>.mocked_get_results", "dict",
                     {"get_results", "mock_results"}, &answer<axisvm_results>);
const rt::Def axisvm_wrapper =
    wrapper_def("mock_AxisVMAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_AxisVMAnalysis">,
                {"mocked_get_model_file", "mocked_get_result_file", "mocked_get_results"});
const rt::Def axisvm_decorator =
    decorator_def("mock_AxisVMAnalysis.<locals>.decorator", &decorate_wrapped<axisvm_wrapper>,
                  {"mocked_get_model_file", "mocked_get_result_file", "mocked_get_results"});

// The model and result files go through file_mock and the results through dict_mock. Each method
// keeps its own Mock, so stepping through one sequence does not advance another.
ref axisvm(const rt::Call& call) {
    auto [model, result_file, results] = call.args<3>();
    ref mock_model = file_mock(call, model, axisvm_default, Single::file_or_bytes);
    ref mock_result_file = file_mock(call, result_file, axisvm_default, Single::file_or_bytes);
    ref mock_results = dict_mock(call, results);
    ref mocked_model = rt::make_nested(call, axisvm_mocked_model, {model, mock_model.get()});
    ref mocked_result_file = rt::make_nested(call, axisvm_mocked_result_file, {result_file, mock_result_file.get()});
    ref mocked_results = rt::make_nested(call, axisvm_mocked_results, {results, mock_results.get()});
    // The decorator receives the three mocked methods in the same order its definition lists them.
    return rt::make_nested(call, axisvm_decorator, {mocked_model.get(), mocked_result_file.get(), mocked_results.get()});
}

// ---- mock_KeldaXscAnalysis ------------------------------------------------------------------------

constexpr Method kelda_output{.owner = "KeldaXscAnalysis", .entry = "get_output_file", .as_file = 0,
                              .check = Check::file_or_bytes};
// The project file method works like the output one: no key, as_file is argument 0, and the
// result's type is checked against it.
constexpr Method kelda_project{.owner = "KeldaXscAnalysis", .entry = "get_kelda_xsc_file", .as_file = 0,
                               .check = Check::file_or_bytes};

// Default side effect for both Kelda file methods.
const rt::Def kelda_default = lambda_def("mock_KeldaXscAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
const rt::Def kelda_mocked_output =
    file_method_def("mocked_get_output_file", "mock_KeldaXscAnalysis.<locals>.mocked_get_output_file",
                    {"get_output_file", "mock_output"}, &answer<kelda_output>);
const rt::Def kelda_mocked_project =
    file_method_def("mocked_get_kelda_xsc_file", "mock_KeldaXscAnalysis.<locals>.mocked_get_kelda_xsc_file",
                    {"get_kelda_xsc_file", "mock_xsc"}, &answer<kelda_project>);
const rt::Def kelda_wrapper =
    wrapper_def("mock_KeldaXscAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_KeldaXscAnalysis">,
                {"mocked_get_output_file", "mocked_get_kelda_xsc_file"});
const rt::Def kelda_decorator =
    decorator_def("mock_KeldaXscAnalysis.<locals>.decorator", &decorate_wrapped<kelda_wrapper>,
                  {"mocked_get_output_file", "mocked_get_kelda_xsc_file"});

// The output and project files are mocked separately through file_mock with the same default
// lambda, so each gets its own default function.
ref kelda(const rt::Call& call) {
    auto [output, project] = call.args<2>();
    ref mock_output = file_mock(call, output, kelda_default, Single::file_or_bytes);
    // The project Mock is captured under the name mock_xsc.
    ref mock_xsc = file_mock(call, project, kelda_default, Single::file_or_bytes);
    ref mocked_output = rt::make_nested(call, kelda_mocked_output, {output, mock_output.get()});
    ref mocked_project = rt::make_nested(call, kelda_mocked_project, {project, mock_xsc.get()});
    return rt::make_nested(call, kelda_decorator, {mocked_output.get(), mocked_project.get()});
}

// ---- mock_RobotAnalysis ---------------------------------------------------------------------------

constexpr Method robot_model{.owner = "RobotAnalysis", .entry = "get_model_file"};
// Neither Robot method has a key, as_file or type check, so their Mocks are called with no
// arguments.
constexpr Method robot_results{.owner = "RobotAnalysis", .entry = "get_results"};

// Returns File; there is no BytesIO form because this method has no as_file.
const rt::Def robot_mocked_model =
    plain_method_def("mocked_get_model_file", "mock_RobotAnalysis.<locals>.mocked_get_model_file", "File",
                     {"get_model_file", "mock_model"}, &answer<robot_model>);
const rt::Def robot_mocked_results =
    plain_method_def("mocked_get_results", "mock_RobotAnalysis.<locals>.mocked_get_results", "dict",
                     {"get_results", "mock_results"}, &answer<robot_results>);
const rt::Def robot_wrapper =
    wrapper_def("mock_RobotAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_RobotAnalysis">,
                {"mocked_get_model_file", "mocked_get_results"});
const rt::Def robot_decorator =
    decorator_def("mock_RobotAnalysis.<locals>.decorator", &decorate_wrapped<robot_wrapper>,
                  {"mocked_get_model_file", "mocked_get_results"});

// None for the model gives one empty File made now and returned by every call, unlike the
// file_mock defaults above, which make a new object per call.
ref robot(const rt::Call& call) {
    auto [model, results] = call.args<2>();
    ref mock_model;
    if (model == Py_None) {
        ref empty = empty_file(call);
        mock_model = returning(call, empty.get());
    } else {
        // Single::file: only a File is returned on every call; a list of Files is stepped through.
        mock_model = held(call, model, Single::file);
    }
    // Results use dict_mock, so None gives one shared empty dict.
    ref mock_results = dict_mock(call, results);
    ref mocked_model = rt::make_nested(call, robot_mocked_model, {model, mock_model.get()});
    ref mocked_results = rt::make_nested(call, robot_mocked_results, {results, mock_results.get()});
    return rt::make_nested(call, robot_decorator, {mocked_model.get(), mocked_results.get()});
}

}  // namespace

// One parameter defaulting to None; the docstring's default sentence names File/BytesIO.
const rt::Def mock_grlweap_analysis =
    rt::Def("mock_GRLWeapAnalysis", {{"get_output_file", kFileAnnotation, rt::none}}, &grlweap)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.grlweap.GRLWeapAnalysis",
                         "@mock_GRLWeapAnalysis(get_output_file=File.from_path(Path(__file__).parent / "
                         "'test_output.gll'))",
                         "a default File/BytesIO object (with empty content) is returned", "GRLWeapAnalysis",
                         {"get_output_file"}));

// Two file parameters and one dict parameter, each defaulting to None.
const rt::Def mock_axisvm_analysis =
    rt::Def("mock_AxisVMAnalysis",
            {{"get_model_file", kFileAnnotation, rt::none},
             {"get_result_file", kFileAnnotation, rt::none},
             {"get_results", kDictAnnotation, rt::none}},
            &axisvm)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.axisvm.AxisVMAnalysis",
                         "@mock_AxisVMAnalysis(get_model_file=File.from_path(Path(__file__).parent / 'model.axs'),\n"
                         "                     get_result_file=File.from_path(Path(__file__).parent / 'model.axe'),\n"
                         "                     get_results={'displacement': 1.5})",
                         "a default File/BytesIO/dict object (with empty content) is returned", "AxisVMAnalysis",
                         {"get_model_file", "get_result_file", "get_results"}));

// Both parameters take the file annotation and default to None.
const rt::Def mock_kelda_xsc_analysis =
    rt::Def("mock_KeldaXscAnalysis",
            {{"get_output_file", kFileAnnotation, rt::none}, {"get_kelda_xsc_file", kFileAnnotation, rt::none}},
            &kelda)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.kelda_xsc.KeldaXscAnalysis",
                         "@mock_KeldaXscAnalysis(\n"
                         "    get_output_file=File.from_path(Path(__file__).parent / 'test_output.xml'),\n"
                         "    get_kelda_xsc_file=File.from_path(Path(__file__).parent / 'test_model.xsc'))",
                         "a default File/BytesIO object (with empty content) is returned", "KeldaXscAnalysis",
                         {"get_output_file", "get_kelda_xsc_file"}));

// get_model_file accepts only File values, matching Single::file in robot; get_results takes
// dicts.
const rt::Def mock_robot_analysis =
    rt::Def("mock_RobotAnalysis",
            {{"get_model_file", "Union[Sequence[File], File]", rt::none}, {"get_results", kDictAnnotation, rt::none}},
            &robot)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.robot.RobotAnalysis",
                         "@mock_RobotAnalysis(get_model_file=File.from_path(Path(__file__).parent / 'model.rtd'),\n"
                         "                    get_results={'bar_forces': {}})",
                         "a default File/dict object (with empty content) is returned", "RobotAnalysis",
                         {"get_model_file", "get_results"}));

}  // namespace ostrel::testing::analysis
