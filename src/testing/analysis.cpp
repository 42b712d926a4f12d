// The decorator factories of the analysis mocks, declared with their
// signatures. Their mocked methods are not built yet: each raises
// NotImplementedError naming itself.

#include "testing.hpp"

namespace ostrel::testing {

namespace {

ref not_built(const rt::Call& call) {
    const char* name = reinterpret_cast<rt::FunctionObject*>(call.function())->def->name();
    rt::raise_format(PyExc_NotImplementedError, "%s is not available in this version of ostrel.testing", name);
}

constexpr const char* kFiles = "Union[Sequence[Union[BytesIO, File]], BytesIO, File]";
constexpr const char* kFilesByName = "Dict[str, Union[Sequence[Union[BytesIO, File]], BytesIO, File]]";
constexpr const char* kPlainFilesByName = "Dict[str, Union[Sequence[File], File]]";
constexpr const char* kResults = "Union[Sequence[dict], dict]";

rt::Def factory(const char* name, std::vector<rt::Param> params,
                std::source_location where = std::source_location::current()) {
    return rt::Def(name, std::move(params), &not_built, where).returns("Callable");
}

const rt::Def strux = factory("mock_StruxAnalysis", {{"get_engineering_report", kFiles, rt::none},
                                                     {"get_updated_esa_model", kFiles, rt::none},
                                                     {"get_xml_output_file", kFiles, rt::none}});
const rt::Def dsettlement =
    factory("mock_DSettlementAnalysis",
            {{"get_output_file", kFilesByName, rt::none},
             {"get_sld_file", "Union[Sequence[Union[StringIO, File]], StringIO, File]", rt::none}});
const rt::Def dsheetpiling = factory("mock_DSheetPilingAnalysis", {{"get_output_file", kFilesByName, rt::none}});
const rt::Def dstability = factory("mock_DStabilityAnalysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def dgeostability = factory("mock_DGeoStabilityAnalysis", {{"get_output_file", kFilesByName, rt::none}});
const rt::Def dfoundations = factory("mock_DFoundationsAnalysis", {{"get_output_file", kFilesByName, rt::none}});
const rt::Def grlweap = factory("mock_GRLWeapAnalysis", {{"get_output_file", kFiles, rt::none}});
const rt::Def kelda_xsc = factory("mock_KeldaXscAnalysis",
                                  {{"get_output_file", kFiles, rt::none}, {"get_kelda_xsc_file", kFiles, rt::none}});
const rt::Def robot = factory("mock_RobotAnalysis", {{"get_model_file", "Union[Sequence[File], File]", rt::none},
                                                     {"get_results", kResults, rt::none}});
const rt::Def axisvm = factory("mock_AxisVMAnalysis", {{"get_model_file", kFiles, rt::none},
                                                       {"get_result_file", kFiles, rt::none},
                                                       {"get_results", kResults, rt::none}});
const rt::Def generic_type = factory("_mock_GenericTypeAnalysis",
                                     {{"mock_func", "Callable"}, {"get_output_file", kFilesByName, rt::none}});
const rt::Def generic = factory("mock_GenericAnalysis", {{"get_output_file", kFilesByName, rt::none}});
const rt::Def calvex = factory("mock_CalvexAnalysis", {{"get_output_file", kFilesByName, rt::none}});
const rt::Def dynamo = factory("mock_DynamoAnalysis", {{"get_output_file", kFilesByName, rt::none}});
const rt::Def python_type = factory("_mock_PythonTypeAnalysis",
                                    {{"mock_func", "Callable"}, {"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def python = factory("mock_PythonAnalysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def etabs = factory("mock_ETABSAnalysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def plaxis = factory("mock_PlaxisAnalysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def revit = factory("mock_RevitAnalysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def sap2000 = factory("mock_SAP2000Analysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def tekla = factory("mock_TeklaAnalysis", {{"get_output_file", kPlainFilesByName, rt::none}});
const rt::Def excel =
    factory("mock_Excel",
            {{"get_named_cell_result", "Dict[str, Union[Sequence[CellValue], CellValue]]", rt::none},
             {"get_direct_cell_result", "Dict[Tuple[str, str, int], Union[Sequence[CellValue], CellValue]]", rt::none},
             {"get_filled_template", "Union[Sequence[File], File]", rt::none}});
const rt::Def rfem = factory("mock_RFEMAnalysis",
                             {{"get_model", "Union[Sequence[Union[File, BytesIO]], File, BytesIO]", rt::none},
                              {"get_result", "Dict[int, Union[Sequence[Union[File, BytesIO]], File, BytesIO]]",
                               rt::none}});

}  // namespace

const rt::Def* const analysis_factories_before_cell_value[21] = {
    &strux,   &dsettlement, &dsheetpiling, &dstability, &dgeostability, &dfoundations, &grlweap,
    &kelda_xsc, &robot,     &axisvm,       &generic_type, &generic,     &calvex,       &dynamo,
    &python_type, &python,  &etabs,        &plaxis,     &revit,         &sap2000,      &tekla,
};

const rt::Def* const analysis_factories_after_cell_value[2] = {&excel, &rfem};

}  // namespace ostrel::testing
