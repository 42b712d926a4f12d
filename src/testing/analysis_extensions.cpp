// Mocks whose output file is chosen by extension: DSettlement, DSheetPiling,
// DStability, DGeoStability and DFoundations. Each factory call keeps a plain
// dict from extension to Mock, its default keys sharing one default Mock.

#include "analysis_mocks.hpp"

namespace ostrel::testing::analysis {

namespace {

// The annotation given to get_output_file by the four factories whose files may be bytes;
// DStability's Def gives a narrower one that takes File alone.
constexpr const char* kKeyedFiles = "Dict[str, Union[Sequence[Union[BytesIO, File]], BytesIO, File]]";

// The extension table: each default key mapped to `default_mock`, then the
// supplied entries by the value rule.
ref extension_table(const rt::Call& call, PyObject* default_mock, std::initializer_list<const char*> keys,
                    PyObject* supplied, Single kind) {
    // Default keys are written before fill runs on the supplied entries; if fill writes one of
    // those keys again, the dict keeps fill's value, since a dict holds the last value set for a
    // key.
    ref table = rt::check(PyDict_New());
    for (const char* key : keys) rt::check(PyDict_SetItemString(table.get(), key, default_mock));
    fill(call, table.get(), supplied, kind);
    return table;
}

// `mocked_get_output_file(extension: str = <default>, *, as_file: bool = False, **kwargs: Any)`
rt::Def output_method_def(const char* qualname, const char* extension, rt::Impl impl, Where where = Where::current()) {
    // The extension default is the tool's own extension, which each caller also lists first among
    // the table's default keys, so a call without an extension looks up a key the table was given.
    // Only extension may be positional: as_file follows the bare "*". Callers fill the two cells
    // in the order named here: the raw get_output_file argument, then the table.
    return rt::Def("mocked_get_output_file",
                   {{"extension", "str", rt::text(extension)},
                    {"*"},
                    {"as_file", "bool", rt::boolean_value(false)},
                    {"**kwargs", "Any"}},
                   impl, where)
        .returns("Union[BytesIO, File]")
        .qualname(qualname)
        .captures({"get_output_file", "mock_output"});
}

// The factories with only `get_output_file`, whose default Mock makes a new
// empty File or BytesIO per call: `default_function` is their lambda.
ref file_extensions(const rt::Call& call, const rt::Def& default_function, std::initializer_list<const char*> keys,
                    const rt::Def& mocked_def, const rt::Def& decorator) {
    // The factory's get_output_file argument, None when not given, as the public Defs declare.
    PyObject* output = call[0];
    // The lambda is made with no captured values; stepping turns it into the default object that
    // every default key of the table refers to.
    ref function = rt::make_nested(call, default_function, {});
    ref default_output = stepping(call, function.get());
    ref table = extension_table(call, default_output.get(), keys, output, Single::file_or_bytes);
    // Each step needs the object made by the one before: the table needs the default, the mocked
    // getter captures the table, and the decorator captures the mocked getter.
    ref mocked = rt::make_nested(call, mocked_def, {output, table.get()});
    // The decorator is what the factory returns, which is why every public Def declares
    // "Callable".
    return rt::make_nested(call, decorator, {mocked.get()});
}

// ---- mock_DSettlementAnalysis ---------------------------------------------------------------------

constexpr Method settlement_output{.owner = "DSettlementAnalysis", .entry = "get_output_file", .key = 0,
                                   .as_file = 1, .check = Check::file_or_bytes};
// No key here, since the SLD getter takes no extension; as_file is its only parameter, hence 0
// where the output getter, whose extension comes first, has 1. Its check admits text, matching the
// StringIO its Def returns.
constexpr Method settlement_sld{.owner = "DSettlementAnalysis", .entry = "get_sld_file", .as_file = 0,
                                .check = Check::file_or_text};

// Takes as_file and is answered by default_file; the qualname places it among the factory's
// locals.
const rt::Def settlement_default =
    lambda_def("mock_DSettlementAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
const rt::Def settlement_mocked_output = output_method_def(
    "mock_DSettlementAnalysis.<locals>.mocked_get_output_file", ".sld", &answer<settlement_output>);
// Unlike the output getter it has no extension and no **kwargs; its two cells take the raw
// get_sld_file argument and the object chosen for it.
const rt::Def settlement_mocked_sld =
    rt::Def("mocked_get_sld_file", {{"*"}, {"as_file", "bool", rt::boolean_value(false)}}, &answer<settlement_sld>)
        .returns("Union[StringIO, File]")
        .qualname("mock_DSettlementAnalysis.<locals>.mocked_get_sld_file")
        .captures({"get_sld_file", "mock_sld"});
// Both mocked getters are named in the order settlement() hands them to the decorator, and the
// decorator's list below keeps that same order.
const rt::Def settlement_wrapper =
    wrapper_def("mock_DSettlementAnalysis.<locals>.decorator.<locals>.wrapper",
                &hand_off_to<"_mock_DSettlementAnalysis">, {"mocked_get_output_file", "mocked_get_sld_file"});
const rt::Def settlement_decorator =
    decorator_def("mock_DSettlementAnalysis.<locals>.decorator", &decorate_wrapped<settlement_wrapper>,
                  {"mocked_get_output_file", "mocked_get_sld_file"});

ref settlement(const rt::Call& call) {
    // The two parameters in declaration order: get_output_file, then get_sld_file.
    auto [output, sld] = call.args<2>();
    ref function = rt::make_nested(call, settlement_default, {});
    ref default_output = stepping(call, function.get());
    // Two of the tool's outputs and two error-log names; the first key equals the output getter's
    // default extension.
    ref table = extension_table(call, default_output.get(), {".sld", ".slo", ".error.log", ".err"}, output,
                                Single::file_or_bytes);
    // Without get_sld_file, the SLD getter answers with the very object behind the output table's
    // default keys; otherwise held builds one from the argument under the file-or-text rule.
    ref mock_sld = sld == Py_None ? default_output : held(call, sld, Single::file_or_text);
    ref mocked_output = rt::make_nested(call, settlement_mocked_output, {output, table.get()});
    ref mocked_sld = rt::make_nested(call, settlement_mocked_sld, {sld, mock_sld.get()});
    return rt::make_nested(call, settlement_decorator, {mocked_output.get(), mocked_sld.get()});
}

// ---- mock_DSheetPilingAnalysis, mock_DGeoStabilityAnalysis, mock_DFoundationsAnalysis --------------

constexpr Method sheet_piling_output{.owner = "DSheetPilingAnalysis", .entry = "get_output_file", .key = 0,
                                     .as_file = 1, .check = Check::file_or_bytes};
const rt::Def sheet_piling_default =
    lambda_def("mock_DSheetPilingAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
// The default extension here, ".shd", is also the first of the six keys that sheet_piling passes.
const rt::Def sheet_piling_mocked_output = output_method_def(
    "mock_DSheetPilingAnalysis.<locals>.mocked_get_output_file", ".shd", &answer<sheet_piling_output>);
const rt::Def sheet_piling_wrapper =
    wrapper_def("mock_DSheetPilingAnalysis.<locals>.decorator.<locals>.wrapper",
                &hand_off_to<"_mock_DSheetPilingAnalysis">, {"mocked_get_output_file"});
const rt::Def sheet_piling_decorator =
    decorator_def("mock_DSheetPilingAnalysis.<locals>.decorator", &decorate_wrapped<sheet_piling_wrapper>,
                  {"mocked_get_output_file"});

ref sheet_piling(const rt::Call& call) {
    // Four of the tool's outputs plus the two error-log names; everything else is shared with the
    // other single-getter factories through file_extensions.
    return file_extensions(call, sheet_piling_default, {".shd", ".shl", ".shs", ".sho", ".error.log", ".err"},
                           sheet_piling_mocked_output, sheet_piling_decorator);
}

// The same positions and check as the sheet piling entry; only the owner differs.
constexpr Method geo_stability_output{.owner = "DGeoStabilityAnalysis", .entry = "get_output_file", .key = 0,
                                      .as_file = 1, .check = Check::file_or_bytes};
const rt::Def geo_stability_default =
    lambda_def("mock_DGeoStabilityAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
const rt::Def geo_stability_mocked_output = output_method_def(
    "mock_DGeoStabilityAnalysis.<locals>.mocked_get_output_file", ".sto", &answer<geo_stability_output>);
const rt::Def geo_stability_wrapper =
    wrapper_def("mock_DGeoStabilityAnalysis.<locals>.decorator.<locals>.wrapper",
                &hand_off_to<"_mock_DGeoStabilityAnalysis">, {"mocked_get_output_file"});
const rt::Def geo_stability_decorator =
    decorator_def("mock_DGeoStabilityAnalysis.<locals>.decorator", &decorate_wrapped<geo_stability_wrapper>,
                  {"mocked_get_output_file"});

ref geo_stability(const rt::Call& call) {
    // One output extension of the tool, plus the two error-log names.
    return file_extensions(call, geo_stability_default, {".sto", ".error.log", ".err"}, geo_stability_mocked_output,
                           geo_stability_decorator);
}

constexpr Method foundations_output{.owner = "DFoundationsAnalysis", .entry = "get_output_file", .key = 0,
                                    .as_file = 1, .check = Check::file_or_bytes};
const rt::Def foundations_default =
    lambda_def("mock_DFoundationsAnalysis.<locals>.<lambda>", {{"as_file"}}, &default_file);
const rt::Def foundations_mocked_output = output_method_def(
    "mock_DFoundationsAnalysis.<locals>.mocked_get_output_file", ".fod", &answer<foundations_output>);
const rt::Def foundations_wrapper =
    wrapper_def("mock_DFoundationsAnalysis.<locals>.decorator.<locals>.wrapper",
                &hand_off_to<"_mock_DFoundationsAnalysis">, {"mocked_get_output_file"});
const rt::Def foundations_decorator =
    decorator_def("mock_DFoundationsAnalysis.<locals>.decorator", &decorate_wrapped<foundations_wrapper>,
                  {"mocked_get_output_file"});

ref foundations(const rt::Call& call) {
    // Two output extensions of the tool, plus the two error-log names.
    return file_extensions(call, foundations_default, {".fod", ".fos", ".error.log", ".err"},
                           foundations_mocked_output, foundations_decorator);
}

// ---- mock_DStabilityAnalysis ----------------------------------------------------------------------

constexpr Method stability_output{.owner = "DStabilityAnalysis", .entry = "get_output_file", .key = 0};
// This getter takes only extension and **kwargs, with no as_file, so its Method has a key but no
// as_file and no check, and it returns File alone.
const rt::Def stability_mocked_output =
    rt::Def("mocked_get_output_file", {{"extension", "str", rt::text(".stix")}, {"**kwargs", "Any"}},
            &answer<stability_output>)
        .returns("File")
        .qualname("mock_DStabilityAnalysis.<locals>.mocked_get_output_file")
        .captures({"get_output_file", "mock_output"});
// A single mocked getter, so both name lists hold one entry.
const rt::Def stability_wrapper =
    wrapper_def("mock_DStabilityAnalysis.<locals>.decorator.<locals>.wrapper", &hand_off_to<"_mock_DStabilityAnalysis">,
                {"mocked_get_output_file"});
const rt::Def stability_decorator =
    decorator_def("mock_DStabilityAnalysis.<locals>.decorator", &decorate_wrapped<stability_wrapper>,
                  {"mocked_get_output_file"});

ref stability(const rt::Call& call) {
    PyObject* output = call[0];
    // The default here is one empty File made once per factory call and passed to returning, not a
    // lambda passed to stepping; the table has the single key ".stix" and takes File alone.
    ref empty = empty_file(call);
    ref default_output = returning(call, empty.get());
    ref table = extension_table(call, default_output.get(), {".stix"}, output, Single::file);
    ref mocked = rt::make_nested(call, stability_mocked_output, {output, table.get()});
    // Unlike file_extensions, no default function is made; the decorator captures only the mocked
    // getter.
    return rt::make_nested(call, stability_decorator, {mocked.get()});
}

}  // namespace

// Both parameters default to None; factory_doc builds the docstring from the class path, a usage
// example, what is returned when nothing is given, the class name and the mocked methods.
const rt::Def mock_dsettlement_analysis =
    rt::Def("mock_DSettlementAnalysis",
            {{"get_output_file", kKeyedFiles, rt::none},
             {"get_sld_file", "Union[Sequence[Union[StringIO, File]], StringIO, File]", rt::none}},
            &settlement)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.dsettlement.DSettlementAnalysis",
                         "@mock_DSettlementAnalysis(get_output_file={\n"
                         "    '.sld': File.from_path(Path(__file__).parent / 'test_output.sld'),\n"
                         "    '.slo': File.from_path(Path(__file__).parent / 'test_output.slo')})",
                         "a default File or StringIO/BytesIO object (with empty content) is returned",
                         "DSettlementAnalysis", {"get_output_file", "get_sld_file"}));

// Declares only get_output_file, read as call[0] by file_extensions.
const rt::Def mock_dsheetpiling_analysis =
    rt::Def("mock_DSheetPilingAnalysis", {{"get_output_file", kKeyedFiles, rt::none}}, &sheet_piling)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.dsheetpiling.DSheetPilingAnalysis",
                         "@mock_DSheetPilingAnalysis(get_output_file={\n"
                         "    '.shd': File.from_path(Path(__file__).parent / 'test_output.shd'),\n"
                         "    '.shl': File.from_path(Path(__file__).parent / 'test_output.shl'),\n"
                         "    '.shs': File.from_path(Path(__file__).parent / 'test_output.shs'),\n"
                         "    '.sho': File.from_path(Path(__file__).parent / 'test_output.sho')})",
                         "a default File/BytesIO object (with empty content) is returned", "DSheetPilingAnalysis",
                         {"get_output_file"}));

// Its annotation allows File values only, matching Single::file in stability().
const rt::Def mock_dstability_analysis =
    rt::Def("mock_DStabilityAnalysis", {{"get_output_file", "Dict[str, Union[Sequence[File], File]]", rt::none}},
            &stability)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.dstability.DStabilityAnalysis",
                         "@mock_DStabilityAnalysis(get_output_file={\n"
                         "    '.stix': File.from_path(Path(__file__).parent / 'test_output.stix')})",
                         "a default File object (with empty content) is returned", "DStabilityAnalysis",
                         {"get_output_file"}));

// The example names only ".sto", the tool's one output key.
const rt::Def mock_dgeostability_analysis =
    rt::Def("mock_DGeoStabilityAnalysis", {{"get_output_file", kKeyedFiles, rt::none}}, &geo_stability)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.dgeostability.DGeoStabilityAnalysis",
                         "@mock_DGeoStabilityAnalysis(get_output_file={\n"
                         "    '.sto': File.from_path(Path(__file__).parent / 'test_output.sto')})",
                         "a default File/BytesIO object (with empty content) is returned", "DGeoStabilityAnalysis",
                         {"get_output_file"}));

// The example names both of the tool's output keys, ".fod" and ".fos".
const rt::Def mock_dfoundations_analysis =
    rt::Def("mock_DFoundationsAnalysis", {{"get_output_file", kKeyedFiles, rt::none}}, &foundations)
        .returns("Callable")
        .doc(factory_doc("ostrel.external.dfoundations.DFoundationsAnalysis",
                         "@mock_DFoundationsAnalysis(get_output_file={\n"
                         "    '.fod': File.from_path(Path(__file__).parent / 'test_output.fod'),\n"
                         "    '.fos': File.from_path(Path(__file__).parent / 'test_output.fos')})",
                         "a default File/BytesIO object (with empty content) is returned", "DFoundationsAnalysis",
                         {"get_output_file"}));

}  // namespace ostrel::testing::analysis
