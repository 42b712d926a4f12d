"""Stand-in for the kit's testing support: the runners that put the mocks of
``ostrel.testing`` in place, run the test and undo them.

Each decorator runner is called with the test function, its positional
arguments as one tuple, its keyword arguments as one dictionary and the mocked
callables; it replaces the kit's methods by the mocked callables (which take
the method's arguments without the instance), calls the test and returns what
the test returns. The replacements are undone when the test ends, however it
ends.
"""
import contextlib
import importlib
import inspect
from unittest import mock

from . import api_v1, core


def _without_instance(mocked):
    def method(_self, *args, **kwargs):
        return mocked(*args, **kwargs)

    return method


def _run_patched(func, args, kwargs, cls, names, mocked):
    with contextlib.ExitStack() as stack:
        for name, callable_ in zip(names, mocked, strict=True):
            stack.enter_context(mock.patch.object(cls, name, _without_instance(callable_)))
        return func(*args, **kwargs)


# ---- platform ------------------------------------------------------------------------------------------------

def _platform_methods(wanted, modules):
    """(class, name, original) of every controller method whose mark `wanted` accepts, in the controllers of
    `modules`."""
    seen = set()
    for module in modules:
        if module is None:
            continue
        for cls in vars(module).values():
            if not (inspect.isclass(cls) and issubclass(cls, core.OstrelController)) or cls in seen:
                continue
            seen.add(cls)
            for name, member in vars(cls).items():
                kind = getattr(member, "_ostrel_platform_method", None)
                if kind is not None and wanted(kind):
                    yield cls, name, member.__wrapped__


def _run_unmarked(func, args, kwargs, wanted, controller_module, testing_module):
    with contextlib.ExitStack() as stack:
        for cls, name, original in list(_platform_methods(wanted, (controller_module, testing_module))):
            stack.enter_context(mock.patch.object(cls, name, original))
        return func(*args, **kwargs)


def _mock_ParamsFromFile(func, args, kwargs, controller_module, testing_module):
    return _run_unmarked(func, args, kwargs, lambda kind: kind == "ParamsFromFile", controller_module,
                         testing_module)


def _mock_View(func, args, kwargs, controller_module, testing_module):
    # Each kind of view (data, plot, ...) marks its methods with its own class name.
    return _run_unmarked(func, args, kwargs, lambda kind: kind != "ParamsFromFile", controller_module,
                         testing_module)


def _mock_Storage(func, args, kwargs, mock_set, mock_delete, mock_get, mock_list):
    return _run_patched(func, args, kwargs, core.Storage, ("set", "delete", "get", "list"),
                        (mock_set, mock_delete, mock_get, mock_list))


_API_METHODS = ("get_entity", "create_child_entity", "delete_entity", "generate_upload_url", "get_current_user",
                "get_entities_by_type", "get_entity_children", "get_entity_siblings", "get_root_entities",
                "get_entity_parent", "get_entity_revisions", "get_entity_file", "rename_entity", "set_entity_params")


def _mock_API(func, args, kwargs, *mocked_methods):
    return _run_patched(func, args, kwargs, api_v1._API, _API_METHODS, mocked_methods)


def _mock_params(get_entity, file_resource, deserialize, param_types, params):
    return deserialize(params, param_types, get_entity, file_resource)


# ---- analyses ------------------------------------------------------------------------------------------------
#
# Each analysis runner patches the result methods of the kit's class that it is named after, and its `execute`,
# which then sends nothing to a worker. Where the kit's module with that class is not on this machine, it patches a
# stand-in class of the same name instead, made once: it takes any arguments, and its `execute` and result methods
# answer only while a mock is in place. `analysis_class` gives the class a runner patches.

_ANALYSIS_MODULES = {}
_STAND_IN_ANALYSES = {}


def _stand_in_init(self, *args, **kwargs):
    pass


def _no_worker(*args, **kwargs):
    return None


def _not_mocked(class_name, method):
    def result_method(self, *args, **kwargs):
        raise RuntimeError(f"{class_name}.{method} needs a worker: mock it with ostrel.testing.mock_{class_name}")

    result_method.__name__ = result_method.__qualname__ = method
    return result_method


def analysis_class(class_name):
    """The kit's class `class_name` when its module can be imported, else its stand-in."""
    module, methods = _ANALYSIS_MODULES[class_name]
    try:
        return getattr(importlib.import_module(module), class_name)
    except (ImportError, AttributeError):
        pass
    if class_name not in _STAND_IN_ANALYSES:
        _STAND_IN_ANALYSES[class_name] = type(class_name, (), {
            "__module__": module, "__init__": _stand_in_init,
            **{method: _not_mocked(class_name, method) for method in ("execute", *methods)}})
    return _STAND_IN_ANALYSES[class_name]


def _analysis_runner(module, class_name, *methods):
    """A runner for the result methods `methods` of `module.class_name`, looked up when the runner runs."""
    _ANALYSIS_MODULES[class_name] = (module, methods)

    def runner(func, args, kwargs, *mocked):
        cls = analysis_class(class_name)
        patched = ("execute", *methods) if hasattr(cls, "execute") else methods
        return _run_patched(func, args, kwargs, cls, patched, (_no_worker,) * (len(patched) - len(methods)) + mocked)

    runner.__name__ = runner.__qualname__ = f"_mock_{class_name}"
    return runner


_mock_StruxAnalysis = _analysis_runner("ostrel.external.strux.strux", "StruxAnalysis", "get_engineering_report",
                                       "get_updated_esa_model", "get_xml_output_file")
_mock_DSettlementAnalysis = _analysis_runner("ostrel.external.dsettlement", "DSettlementAnalysis",
                                             "get_output_file", "get_sld_file")
_mock_DSheetPilingAnalysis = _analysis_runner("ostrel.external.dsheetpiling", "DSheetPilingAnalysis",
                                              "get_output_file")
_mock_DStabilityAnalysis = _analysis_runner("ostrel.external.dstability", "DStabilityAnalysis", "get_output_file")
_mock_DGeoStabilityAnalysis = _analysis_runner("ostrel.external.dgeostability", "DGeoStabilityAnalysis",
                                               "get_output_file")
_mock_DFoundationsAnalysis = _analysis_runner("ostrel.external.dfoundations", "DFoundationsAnalysis",
                                              "get_output_file")
_mock_GRLWeapAnalysis = _analysis_runner("ostrel.external.grlweap", "GRLWeapAnalysis", "get_output_file")
_mock_RobotAnalysis = _analysis_runner("ostrel.external.robot", "RobotAnalysis", "get_model_file", "get_results")
_mock_KeldaXscAnalysis = _analysis_runner("ostrel.external.kelda_xsc.kelda_xsc", "KeldaXscAnalysis",
                                          "get_output_file", "get_kelda_xsc_file")
_mock_AxisVMAnalysis = _analysis_runner("ostrel.external.axisvm", "AxisVMAnalysis", "get_model_file",
                                        "get_result_file", "get_results")
_mock_GenericAnalysis = _analysis_runner("ostrel.external", "GenericAnalysis", "get_output_file")
_mock_DynamoAnalysis = _analysis_runner("ostrel.external.dynamo", "DynamoAnalysis", "get_output_file")
_mock_CalvexAnalysis = _analysis_runner("ostrel.external.calvex", "CalvexAnalysis", "get_output_file")
_mock_PythonAnalysis = _analysis_runner("ostrel.external.python", "PythonAnalysis", "get_output_file")
_mock_ETABSAnalysis = _analysis_runner("ostrel.external.etabs", "ETABSAnalysis", "get_output_file")
_mock_PlaxisAnalysis = _analysis_runner("ostrel.external.plaxis", "PlaxisAnalysis", "get_output_file")
_mock_RevitAnalysis = _analysis_runner("ostrel.external.revit", "RevitAnalysis", "get_output_file")
_mock_SAP2000Analysis = _analysis_runner("ostrel.external.sap2000", "SAP2000Analysis", "get_output_file")
_mock_TeklaAnalysis = _analysis_runner("ostrel.external.tekla", "TeklaAnalysis", "get_output_file")
_mock_Excel = _analysis_runner("ostrel.external.excel", "Excel", "get_named_cell_result",
                               "get_direct_cell_result", "get_filled_template")
_mock_RFEMAnalysis = _analysis_runner("ostrel.external.rfem", "RFEMAnalysis", "get_model", "get_result")
