// Mocks with tables keyed by cell or by load case: the spreadsheet mock and
// the RFEM analysis mock.

#include "analysis_mocks.hpp"

namespace ostrel::testing::analysis {

namespace {

// ---- mock_Excel -------------------------------------------------------------------------------------

constexpr Method excel_named{.owner = "Excel", .entry = "get_named_cell_result", .key = 0, .guard_lookup = true};
// The key is the tuple of sheet_name, column and row; guard_lookup puts the table lookup inside
// the exhaustion handling.
constexpr Method excel_direct{.owner = "Excel", .entry = "get_direct_cell_result", .key = 0, .key_size = 3,
                              .guard_lookup = true};
// No key and no as_file: the captured Mock is called directly with no arguments and its result's
// type is not checked.
constexpr Method excel_template{.owner = "Excel", .entry = "get_filled_template"};

// Factory for both cell tables: each cell not supplied gets its own Mock that returns None.
const rt::Def excel_default_cell = lambda_def("mock_Excel.<locals>.<lambda>", {}, &default_none_mock);
// name is the key into the named-cell table; each call looks it up and then calls that cell's
// Mock.
const rt::Def excel_mocked_named =
    rt::Def("mocked_named_cell_result", {{"name", "str"}}, &answer<excel_named>)
        .returns("CellValue")
        .qualname("mock_Excel.<locals>.mocked_named_cell_result")
        .captures({"get_named_cell_result", "mock_named_cell_result"});
// Called as (sheet_name, column, row) and looked up as that tuple, so the supplied dict's keys
// must be tuples in that order, such as ('Sheet1', 'A', 5).
const rt::Def excel_mocked_direct =
    rt::Def("mocked_direct_cell_result", {{"sheet_name", "str"}, {"column", "str"}, {"row", "int"}},
            &answer<excel_direct>)
        .returns("CellValue")
        .qualname("mock_Excel.<locals>.mocked_direct_cell_result")
        .captures({"get_direct_cell_result", "mock_direct_cell_result"});
const rt::Def excel_mocked_template =
    plain_method_def("mocked_get_filled_template", "mock_Excel.<locals>.mocked_get_filled_template", "File",
                     {"get_filled_template", "mock_template"}, &answer<excel_template>);
// Its captures hold only the three mocked methods; the runner is named by the template argument
// _mock_Excel.
const rt::Def excel_wrapper =
    wrapper_def("mock_Excel.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_Excel">,
                {"mocked_named_cell_result", "mocked_direct_cell_result", "mocked_get_filled_template"});
const rt::Def excel_decorator =
    decorator_def("mock_Excel.<locals>.decorator", &decorate_wrapped<excel_wrapper>,
                  {"mocked_named_cell_result", "mocked_direct_cell_result", "mocked_get_filled_template"});

// Cell values use Single::cell, so a str, int, float or bool is returned on every call and a list
// is stepped through.
ref excel(const rt::Call& call) {
    auto [named, direct, template_] = call.args<3>();
    ref named_table = keyed_table(call, excel_default_cell, named, Single::cell);
    ref direct_table = keyed_table(call, excel_default_cell, direct, Single::cell);
    ref mock_template;
    // With no template, one empty File is made now and every call returns that same object.
    if (template_ == Py_None) {
        ref empty = empty_file(call);
        mock_template = returning(call, empty.get());
    } else {
        mock_template = held(call, template_, Single::file);
    }
    // Each mocked method captures the raw user value first, used only to count items when a
    // sequence runs out, and then its table or Mock.
    ref mocked_named = rt::make_nested(call, excel_mocked_named, {named, named_table.get()});
    ref mocked_direct = rt::make_nested(call, excel_mocked_direct, {direct, direct_table.get()});
    ref mocked_template = rt::make_nested(call, excel_mocked_template, {template_, mock_template.get()});
    return rt::make_nested(call, excel_decorator, {mocked_named.get(), mocked_direct.get(), mocked_template.get()});
}

// ---- mock_RFEMAnalysis ------------------------------------------------------------------------------

constexpr Method rfem_model{.owner = "RFEMAnalysis", .entry = "get_model", .as_file = 0,
                            .check = Check::file_or_bytes};
// Result lookups are keyed by load_case (argument 0), with as_file as argument 1; a result must be
// a File when as_file is true and must not be one otherwise.
constexpr Method rfem_result{.owner = "RFEMAnalysis", .entry = "get_result", .key = 0, .as_file = 1,
                             .check = Check::file_or_bytes};

// Side effect of the default model Mock: called with as_file on each get_model call, it gives a
// new empty File or BytesIO.
const rt::Def rfem_default_model = lambda_def("mock_RFEMAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
// Side effect of each load case's default Mock, taking as_file the same way.
const rt::Def rfem_side_effect =
    lambda_def("mock_RFEMAnalysis.<locals>.<lambda>.<locals>.<lambda>", {{"as_file"}}, &default_file);
// The defaultdict factory, called with no arguments for each load case not supplied.
const rt::Def rfem_default_result =
    lambda_def("mock_RFEMAnalysis.<locals>.<lambda>", {}, &default_stepping_mock<rfem_side_effect>);
// No key: as_file is the only argument answer reads, and it is forwarded to the model Mock.
const rt::Def rfem_mocked_model =
    rt::Def("mocked_get_model", {{"*args", "Any"}, {"as_file", "bool", rt::boolean_value(false)}, {"**kwargs", "Any"}},
            &answer<rfem_model>)
        .returns("Union[BytesIO, File]")
        .qualname("mock_RFEMAnalysis.<locals>.mocked_get_model")
        .captures({"get_model", "mock_model"});
// load_case is the key, so result={1: f} serves get_result(1), while get_result(2) creates and
// stores a default Mock for load case 2.
const rt::Def rfem_mocked_result =
    rt::Def("mocked_get_result",
            {{"load_case", "int"}, {"*"}, {"as_file", "bool", rt::boolean_value(false)}, {"**kwargs", "Any"}},
            &answer<rfem_result>)
        .returns("Union[BytesIO, File]")
        .qualname("mock_RFEMAnalysis.<locals>.mocked_get_result")
        .captures({"get_result", "mock_result"});
const rt::Def rfem_wrapper =
    wrapper_def("mock_RFEMAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_RFEMAnalysis">,
                {"mocked_get_model", "mocked_get_result"});
const rt::Def rfem_decorator =
    decorator_def("mock_RFEMAnalysis.<locals>.decorator", &decorate_wrapped<rfem_wrapper>,
                  {"mocked_get_model", "mocked_get_result"});

// get_model has a single Mock; get_result has a table of Mocks keyed by load case.
ref rfem(const rt::Call& call) {
    auto [model, result] = call.args<2>();
    ref mock_model = file_mock(call, model, rfem_default_model, Single::file_or_bytes);
    ref mock_result = keyed_table(call, rfem_default_result, result, Single::file_or_bytes);
    ref mocked_model = rt::make_nested(call, rfem_mocked_model, {model, mock_model.get()});
    ref mocked_result = rt::make_nested(call, rfem_mocked_result, {result, mock_result.get()});
    return rt::make_nested(call, rfem_decorator, {mocked_model.get(), mocked_result.get()});
}

// Annotation of get_model: a File or BytesIO, or a sequence of them.
constexpr const char* kRfemFiles = "Union[Sequence[Union[File, BytesIO]], File, BytesIO]";

}  // namespace

// All three parameters default to None; the docstring's default sentence covers both cells and the
// template.
const rt::Def mock_excel =
    rt::Def("mock_Excel",
            {{"get_named_cell_result", "Dict[str, Union[Sequence[CellValue], CellValue]]", rt::none},
             {"get_direct_cell_result", "Dict[Tuple[str, str, int], Union[Sequence[CellValue], CellValue]]", rt::none},
             {"get_filled_template", "Union[Sequence[File], File]", rt::none}},
            &excel)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.excel.Excel",
                         "@mock_Excel(get_filled_template=File.from_path(Path(__file__).parent / 'test_model.xlsx'),\n"
                         "            get_named_cell_result={'cell name': 5.5},\n"
                         "            get_direct_cell_result={('Sheet1', 'A', 5): 'cell value',\n"
                         "                                    ('Sheet2', 'B', 1): 1.4})",
                         "None is returned for a cell, and one empty File for the template,", "Excel",
                         {"get_named_cell_result", "get_direct_cell_result", "get_filled_template"}));

// get_model takes one value or a sequence; get_result takes a dict from load case to such a value.
const rt::Def mock_rfem_analysis =
    rt::Def("mock_RFEMAnalysis",
            {{"get_model", kRfemFiles, rt::none},
             {"get_result", "Dict[int, Union[Sequence[Union[File, BytesIO]], File, BytesIO]]", rt::none}},
            &rfem)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.rfem.RFEMAnalysis",
                         "@mock_RFEMAnalysis(get_model=File.from_path(Path(__file__).parent / 'model.rfx'),\n"
                         "                   get_result={1: File.from_path(Path(__file__).parent / 'result_1.xml')})",
                         "a default BytesIO/File object (with empty content) is returned", "RFEMAnalysis",
                         {"get_model", "get_result"}));

}  // namespace ostrel::testing::analysis
