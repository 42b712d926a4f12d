// ostrel.testing: mocks of the kit's platform and analyses for an app's unit tests.

#include "testing.hpp"

#include "runtime/module.hpp"

namespace ostrel::testing {
namespace {

// The steps run in order: every import comes first, so the lookups of `File`, `__debug__` and
// `Union` below find their names, and only then are the module's own functions and classes
// defined.
void body(rt::Loader& load) {
    for (const char* module : {"collections", "copy", "datetime", "functools", "inspect", "json", "sys", "types"})
        load.import_module(module);
    load.import_from("io", {"BytesIO", "StringIO"});
    load.import_from("unittest", {"mock"});
    load.import_from("munch", {"Munch"});
    load.import_from("typing",
                     {"Callable", "Any", "Type", "cast", "Dict", "Union", "Sequence", "List", "Iterator", "Optional", "Tuple"});
    // The trailing argument 1 appears on each import from the kit's own modules (`api_v1`, `core`,
    // `errors`, `parametrization`, `_testing`) and on none of the standard-library imports above.
    load.import_from("api_v1", {"EntityType", "Entity", "EntityList", "EntityRevision", "User", "FileResource", "_API"}, 1);
    load.import_from("core", {"OstrelController", "_validate_storage_scope", "File"}, 1);
    load.import_from("errors", {"EntityNotFoundError", "EntityCreateError", "EntityDeleteError", "EntityReviseError"}, 1);
    load.import_from("parametrization", {"_PARAMS_BLACKLIST", "Parametrization", "_deserialize_params", "_deserialize_summary"},
                     1);
    load.import_from("_testing",
                     {"_mock_ParamsFromFile",    "_mock_Storage",          "_mock_API",
                      "_mock_params",            "_mock_View",             "_mock_StruxAnalysis",
                      "_mock_DSettlementAnalysis", "_mock_DSheetPilingAnalysis", "_mock_DStabilityAnalysis",
                      "_mock_DGeoStabilityAnalysis", "_mock_DFoundationsAnalysis", "_mock_GRLWeapAnalysis",
                      "_mock_RobotAnalysis",     "_mock_KeldaXscAnalysis", "_mock_AxisVMAnalysis",
                      "_mock_GenericAnalysis",   "_mock_DynamoAnalysis",   "_mock_CalvexAnalysis",
                      "_mock_PythonAnalysis",    "_mock_ETABSAnalysis",    "_mock_PlaxisAnalysis",
                      "_mock_RevitAnalysis",     "_mock_SAP2000Analysis",  "_mock_TeklaAnalysis",
                      "_mock_Excel",             "_mock_RFEMAnalysis"},
                     1);

    // `_DEFAULT_FILE` is `File.from_data("mocked content")`. It is built once at load time, so any
    // code that reads this global shares the same object.
    ref file = load.lookup("File");
    ref from_data = rt::getattr(file.get(), id<"from_data">());
    ref content = rt::new_str("mocked content");
    load.set("_DEFAULT_FILE", rt::call(from_data.get(), content.get()));
    // `__debug__` is read once, here. `assertions_enabled` does not follow any later change to it.
    ref debug = load.lookup("__debug__");
    assertions_enabled = rt::truth(debug.get());

    load.define_function(mock_params_from_file);
    load.define_function(mock_storage);
    load.define_class(mocked_entity_type);
    load.define_class(mocked_entity_revision);
    load.define_class(mocked_user);
    load.define_class(mocked_file_resource);
    load.define_class(mocked_entity);
    load.define_class(mocked_entity_list);
    load.define_function(mock_api);
    load.define_function(mock_params);
    load.define_function(parametrization_to_param_types);
    load.define_function(mock_view);
    // The analysis factories are split into two arrays. The second array is bound only after
    // `CellValue` has been set below.
    for (const rt::Def* factory : analysis_factories_before_cell_value) load.define_function(*factory);

    // `CellValue` becomes `Union[str, int, float, bool]`, built by subscripting `typing.Union`
    // with a tuple of the four builtin type objects. The type objects are static, so they are
    // borrowed, not owned.
    ref union_ = load.lookup("Union");
    ref members = rt::tuple(ref::borrow(reinterpret_cast<PyObject*>(&PyUnicode_Type)),
                            ref::borrow(reinterpret_cast<PyObject*>(&PyLong_Type)),
                            ref::borrow(reinterpret_cast<PyObject*>(&PyFloat_Type)),
                            ref::borrow(reinterpret_cast<PyObject*>(&PyBool_Type)));
    load.set("CellValue", rt::check(PyObject_GetItem(union_.get(), members.get())));
    for (const rt::Def* factory : analysis_factories_after_cell_value) load.define_function(*factory);
}

// The module object, with the short name "testing" and the full name "ostrel.testing", and `body`
// as the code that fills it.
rt::Module testing{"testing", "ostrel.testing", body};

}  // namespace
}  // namespace ostrel::testing

// The CPython entry point for an extension named `testing`. It returns whatever `init()` produces.
PyMODINIT_FUNC PyInit_testing() { return ostrel::testing::testing.init(); }
