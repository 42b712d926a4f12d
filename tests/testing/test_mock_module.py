"""Loading of ostrel.testing: its namespace in order, the shared default file, the
alias of cell values, its class skeletons and the declarations of its functions."""
import collections
import copy
import datetime
import functools
import inspect
import io
import json
import sys
import types
import typing
from unittest import mock

import munch
import pytest

import ostrel._testing as runners
import ostrel.testing as testing
from ostrel import api_v1, core, errors, parametrization
from subprocess_run import run_python

RUNNERS = ["_mock_ParamsFromFile", "_mock_Storage", "_mock_API", "_mock_params", "_mock_View", "_mock_StruxAnalysis",
           "_mock_DSettlementAnalysis", "_mock_DSheetPilingAnalysis", "_mock_DStabilityAnalysis",
           "_mock_DGeoStabilityAnalysis", "_mock_DFoundationsAnalysis", "_mock_GRLWeapAnalysis", "_mock_RobotAnalysis",
           "_mock_KeldaXscAnalysis", "_mock_AxisVMAnalysis", "_mock_GenericAnalysis", "_mock_DynamoAnalysis",
           "_mock_CalvexAnalysis", "_mock_PythonAnalysis", "_mock_ETABSAnalysis", "_mock_PlaxisAnalysis",
           "_mock_RevitAnalysis", "_mock_SAP2000Analysis", "_mock_TeklaAnalysis", "_mock_Excel", "_mock_RFEMAnalysis"]

# Each imported name with the object it must be.
IMPORTS = [
    ("collections", collections), ("copy", copy), ("datetime", datetime), ("functools", functools),
    ("inspect", inspect), ("json", json), ("sys", sys), ("types", types),
    ("BytesIO", io.BytesIO), ("StringIO", io.StringIO), ("mock", mock), ("Munch", munch.Munch),
    *[(n, getattr(typing, n)) for n in
      ["Callable", "Any", "Type", "cast", "Dict", "Union", "Sequence", "List", "Iterator", "Optional", "Tuple"]],
    *[(n, getattr(api_v1, n)) for n in
      ["EntityType", "Entity", "EntityList", "EntityRevision", "User", "FileResource", "_API"]],
    *[(n, getattr(core, n)) for n in ["OstrelController", "_validate_storage_scope", "File"]],
    *[(n, getattr(errors, n)) for n in
      ["EntityNotFoundError", "EntityCreateError", "EntityDeleteError", "EntityReviseError"]],
    *[(n, getattr(parametrization, n)) for n in
      ["_PARAMS_BLACKLIST", "Parametrization", "_deserialize_params", "_deserialize_summary"]],
    *[(n, getattr(runners, n)) for n in RUNNERS],
]

ANALYSIS_FACTORIES = ["mock_StruxAnalysis", "mock_DSettlementAnalysis", "mock_DSheetPilingAnalysis",
                      "mock_DStabilityAnalysis", "mock_DGeoStabilityAnalysis", "mock_DFoundationsAnalysis",
                      "mock_GRLWeapAnalysis", "mock_KeldaXscAnalysis", "mock_RobotAnalysis", "mock_AxisVMAnalysis",
                      "_mock_GenericTypeAnalysis", "mock_GenericAnalysis", "mock_CalvexAnalysis", "mock_DynamoAnalysis",
                      "_mock_PythonTypeAnalysis", "mock_PythonAnalysis", "mock_ETABSAnalysis", "mock_PlaxisAnalysis",
                      "mock_RevitAnalysis", "mock_SAP2000Analysis", "mock_TeklaAnalysis"]

DEFINITIONS = ["mock_ParamsFromFile", "mock_Storage", "MockedEntityType", "MockedEntityRevision", "MockedUser",
               "MockedFileResource", "MockedEntity", "MockedEntityList", "mock_API", "mock_params",
               "_parametrization_to_param_types", "mock_View", *ANALYSIS_FACTORIES, "CellValue", "mock_Excel",
               "mock_RFEMAnalysis"]

MODULE_ATTRIBUTES = {"__name__", "__doc__", "__package__", "__loader__", "__spec__", "__file__", "__builtins__"}


def test_namespace_holds_imports_default_file_and_definitions_in_loading_order():
    names = [n for n in vars(testing) if n not in MODULE_ATTRIBUTES]
    assert names == [n for n, _ in IMPORTS] + ["_DEFAULT_FILE"] + DEFINITIONS
    for name, value in IMPORTS:
        assert getattr(testing, name) is value, name
    assert testing.__doc__ is None and not hasattr(testing, "__all__")
    assert testing.__package__ == "ostrel"


def test_star_import_binds_every_public_name_imported_ones_included():
    namespace = {}
    exec("from ostrel.testing import *", namespace)
    public = {n for n in vars(testing) if not n.startswith("_")}
    assert set(namespace) - {"__builtins__"} == public
    assert {"collections", "mock", "Munch", "cast", "File", "Entity", "EntityNotFoundError",
            "Parametrization"} <= public
    assert not {"_DEFAULT_FILE", "_API", "_mock_API", "_mock_GenericTypeAnalysis"} & set(namespace)


def test_default_file_and_cell_value():
    assert isinstance(testing._DEFAULT_FILE, core.File)
    assert testing._DEFAULT_FILE.getvalue() == "mocked content"
    assert typing.get_origin(testing.CellValue) is typing.Union
    assert typing.get_args(testing.CellValue) == (str, int, float, bool)


CLASSES = [
    ("MockedEntityType", (api_v1.EntityType,), ["__init__"]),
    ("MockedEntityRevision", (api_v1.EntityRevision,), ["__init__"]),
    ("MockedUser", (api_v1.User,), ["__init__"]),
    ("MockedFileResource", (object,), ["__class__", "__init__"]),
    ("MockedEntity", (object,), ["__class__", "__init__", "id", "name", "entity_type", "last_saved_params",
                                 "last_saved_summary", "get_file", "parent", "children", "siblings", "create_child",
                                 "delete", "rename", "revisions", "set_params"]),
    ("MockedEntityList", (object,), ["__class__", "__init__", "__len__", "__getitem__", "__iter__"]),
]
PROPERTIES = {"__class__", "id", "name", "entity_type", "last_saved_params", "last_saved_summary"}


@pytest.mark.parametrize("name, bases, members", CLASSES)
def test_class_skeleton(name, bases, members):
    cls = getattr(testing, name)
    assert cls.__bases__ == bases and type(cls) is type
    assert (cls.__module__, cls.__qualname__, cls.__doc__) == ("ostrel.testing", name, None)
    own = [n for n in vars(cls) if n not in ("__module__", "__qualname__", "__doc__", "__dict__", "__weakref__")]
    assert own == members
    for member in members:
        value = vars(cls)[member]
        if member in PROPERTIES:
            assert type(value) is property and value.fset is None and value.fdel is None
            value = value.fget
        assert (value.__module__, value.__qualname__) == ("ostrel.testing", f"{name}.{member}")
        has_doc = member == "__init__" and name != "MockedEntityList"
        assert (value.__doc__ is not None) == has_doc, member


# Signatures of the module's own functions and methods, as inspect reports them.
FILE_ANNOTATION = "'Union[Sequence[Union[BytesIO, File]], BytesIO, File]'"
BY_NAME = "'Dict[str, Union[Sequence[Union[BytesIO, File]], BytesIO, File]]'"
PLAIN_BY_NAME = "'Dict[str, Union[Sequence[File], File]]'"
SIGNATURES = [
    ("mock_ParamsFromFile", "(controller: 'Type[OstrelController]') -> 'Callable'"),
    ("mock_View", "(controller: 'Type[OstrelController]') -> 'Callable'"),
    ("mock_Storage", "(*, get: 'Sequence[File]' = None, list: 'Sequence[Dict[str, File]]' = None) -> 'Callable'"),
    ("mock_params", "(params: 'Union[dict, File]', parametrization: 'Union[Parametrization, Type[Parametrization]]', "
                    "file_resources: 'Dict[int, MockedFileResource]' = None, "
                    "entities: 'Dict[int, MockedEntity]' = None) -> 'Munch'"),
    ("_parametrization_to_param_types",
     "(parametrization: 'Union[Parametrization, Type[Parametrization]]') -> 'dict'"),
    ("MockedEntityType.__init__", "(self, name: 'str' = 'MockedEntityType', entity_type_id: 'int' = 1)"),
    ("MockedEntityRevision.__init__", "(self, params: 'Union[dict, Munch]' = None, "
                                      "created_date: 'datetime.datetime' = None, entity_revision_id: 'int' = 1)"),
    ("MockedFileResource.__init__", "(self, file: 'File' = None, filename: 'str' = 'mocked_file.txt')"),
    ("MockedEntityList.__init__", "(self, entities: 'Sequence[MockedEntity]', *, error: 'Type[Exception]' = None)"),
    ("MockedEntityList.__len__", "(self) -> 'int'"),
    ("MockedEntityList.__getitem__", "(self, index: 'int') -> 'MockedEntity'"),
    ("MockedEntityList.__iter__", "(self) -> 'Iterator[MockedEntity]'"),
    ("MockedEntity.__init__", "(self, *, entity_id: 'int' = 1, name: 'str' = 'Mocked Entity', "
                              "entity_type: 'MockedEntityType' = None, last_saved_params: 'Union[dict, Munch]' = None, "
                              "last_saved_summary: 'dict' = None, get_file: 'File' = None, "
                              "parent: \"'MockedEntity'\" = None, children: \"Sequence['MockedEntity']\" = None, "
                              "siblings: \"Sequence['MockedEntity']\" = None, "
                              "revisions: 'Sequence[MockedEntityRevision]' = None, invalid: 'bool' = False, "
                              "workspace_id: 'int' = 1)"),
    ("MockedEntity.get_file", "(self, *args: 'Any', **kwargs: 'Any') -> 'File'"),
    ("MockedEntity.parent", "(self, *args: 'Any', **kwargs: 'Any') -> \"'MockedEntity'\""),
    ("MockedEntity.children", "(self, *args: 'Any', entity_type_names: 'List[str]' = None, **kwargs: 'Any') "
                              "-> \"'MockedEntityList'\""),
    ("MockedEntity.siblings", "(self, *args: 'Any', entity_type_names: 'List[str]' = None, **kwargs: 'Any') "
                              "-> \"'MockedEntityList'\""),
    ("MockedEntity.create_child", "(self, entity_type_name: 'str', name: 'str', *args: 'Any', "
                                  "params: 'Union[dict, Munch]' = None, **kwargs: 'Any') -> \"'MockedEntity'\""),
    ("MockedEntity.delete", "(self, *args: 'Any', **kwargs: 'Any') -> 'None'"),
    ("MockedEntity.rename", "(self, name: 'str', *args: 'Any', **kwargs: 'Any') -> \"'MockedEntity'\""),
    ("MockedEntity.revisions", "(self, *args: 'Any', **kwargs: 'Any') -> 'List[MockedEntityRevision]'"),
    ("MockedEntity.set_params", "(self, params: 'Union[dict, Munch]', *args: 'Any', **kwargs: 'Any') "
                                "-> \"'MockedEntity'\""),
    ("mock_StruxAnalysis", f"(get_engineering_report: {FILE_ANNOTATION} = None, "
                           f"get_updated_esa_model: {FILE_ANNOTATION} = None, "
                           f"get_xml_output_file: {FILE_ANNOTATION} = None) -> 'Callable'"),
    ("mock_DSettlementAnalysis", f"(get_output_file: {BY_NAME} = None, "
                                 "get_sld_file: 'Union[Sequence[Union[StringIO, File]], StringIO, File]' = None) "
                                 "-> 'Callable'"),
    ("mock_DStabilityAnalysis", f"(get_output_file: {PLAIN_BY_NAME} = None) -> 'Callable'"),
    ("mock_RobotAnalysis", "(get_model_file: 'Union[Sequence[File], File]' = None, "
                           "get_results: 'Union[Sequence[dict], dict]' = None) -> 'Callable'"),
    ("_mock_GenericTypeAnalysis", f"(mock_func: 'Callable', get_output_file: {BY_NAME} = None) -> 'Callable'"),
    ("_mock_PythonTypeAnalysis", f"(mock_func: 'Callable', get_output_file: {PLAIN_BY_NAME} = None) -> 'Callable'"),
    ("mock_Excel", "(get_named_cell_result: 'Dict[str, Union[Sequence[CellValue], CellValue]]' = None, "
                   "get_direct_cell_result: 'Dict[Tuple[str, str, int], Union[Sequence[CellValue], CellValue]]' = None, "
                   "get_filled_template: 'Union[Sequence[File], File]' = None) -> 'Callable'"),
    ("mock_RFEMAnalysis", "(get_model: 'Union[Sequence[Union[File, BytesIO]], File, BytesIO]' = None, "
                          "get_result: 'Dict[int, Union[Sequence[Union[File, BytesIO]], File, BytesIO]]' = None) "
                          "-> 'Callable'"),
]


def resolve(dotted):
    value = testing
    for part in dotted.split("."):
        value = getattr(value, part)
    return value


@pytest.mark.parametrize("name, signature", SIGNATURES)
def test_signature(name, signature):
    function = resolve(name)
    assert str(inspect.signature(function)) == signature
    assert (function.__module__, function.__qualname__) == ("ostrel.testing", name)


def test_mocked_user_signature_and_defaults_are_shared_constants():
    init = testing.MockedUser.__init__
    assert list(inspect.signature(init).parameters)[1:] == ["first_name", "last_name", "email", "job_title", "user_id"]
    assert all(p.kind is p.KEYWORD_ONLY for p in list(inspect.signature(init).parameters.values())[1:])
    assert init.__kwdefaults__["job_title"] == "Employee" and init.__kwdefaults__["user_id"] == 1
    assert testing.mock_API.__kwdefaults__ == dict.fromkeys(inspect.signature(testing.mock_API).parameters)
    assert testing.mock_API.__annotations__["return"] == "Callable"
    assert testing.MockedEntity.parent.__annotations__["return"] == "'MockedEntity'"


def test_documented_functions():
    documented = ["mock_ParamsFromFile", "mock_Storage", "mock_API", "mock_params", "mock_View",
                  "_parametrization_to_param_types"]
    for name in documented:
        assert getattr(testing, name).__doc__.strip(), name
    for name in ("mock_Storage", "mock_API", "mock_ParamsFromFile", "mock_View", "mock_params"):
        assert "Example::" in getattr(testing, name).__doc__


@pytest.mark.parametrize("name", ANALYSIS_FACTORIES + ["mock_Excel", "mock_RFEMAnalysis"])
def test_analysis_factories_return_their_decorator(name):
    factory = getattr(testing, name)
    arguments = [print] if name.startswith("_") else []
    assert factory(*arguments).__name__ == "decorator"


def test_module_names_are_looked_up_when_a_function_runs():
    with mock.patch.object(testing, "MockedEntityType", lambda: "replaced type"):
        assert testing.MockedEntity().entity_type == "replaced type"
    with mock.patch.object(testing, "Entity", int):
        assert testing.MockedEntity().__class__ is int
    replacement = core.File.from_data("other")
    with mock.patch.object(testing, "_DEFAULT_FILE", replacement):
        assert testing.MockedFileResource().file is replacement
    assert testing.MockedFileResource().file is testing._DEFAULT_FILE


def test_failed_load_names_the_missing_runner_and_can_be_retried():
    out = run_python("""
        import sys, traceback
        import ostrel._testing as runners
        saved = runners._mock_Excel
        del runners._mock_Excel
        try:
            import ostrel.testing
        except ImportError as error:
            print(error)
            print(traceback.extract_tb(error.__traceback__)[-1].name)
        print('ostrel.testing' in sys.modules)
        runners._mock_Excel = saved
        import ostrel.testing
        print(ostrel.testing.mock_Excel.__name__, ostrel.testing._DEFAULT_FILE.getvalue())
    """)
    assert out.splitlines() == ["cannot import name _mock_Excel", "init ostrel.testing", "False",
                                "mock_Excel mocked content"]


def test_default_file_is_made_once_and_its_failure_ends_the_load():
    out = run_python("""
        from ostrel.core import File
        calls = []
        original = File.from_data.__func__
        def failing(cls, data):
            calls.append(data)
            raise OSError('no file today')
        File.from_data = classmethod(failing)
        try:
            import ostrel.testing
        except OSError as error:
            print(error, calls)
        File.from_data = classmethod(lambda cls, data: calls.append(data) or original(cls, data))
        import ostrel.testing
        import importlib
        importlib.import_module('ostrel.testing')
        print(calls)
    """)
    assert out.splitlines() == ["no file today ['mocked content']", "['mocked content', 'mocked content']"]


def test_loaded_without_its_package_the_module_fails_at_the_first_relative_import():
    out = run_python("""
        import importlib.util, sys
        origin = importlib.util.find_spec('ostrel.testing').origin
        spec = importlib.util.spec_from_file_location('testing', origin)
        module = importlib.util.module_from_spec(spec)
        try:
            spec.loader.exec_module(module)
        except ImportError as error:
            print(error)
        print('Munch' in vars(module), 'EntityType' in vars(module))
    """)
    assert out.splitlines() == ["attempted relative import with no known parent package", "True False"]
