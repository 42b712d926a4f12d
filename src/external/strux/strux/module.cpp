// ostrel.external.strux.strux: the model builder, the analysis and the output reader of Strux.

#include "analysis.hpp"
#include "model.hpp"

#include "runtime/module.hpp"

namespace ostrel::strux {
namespace {

// The classes of the object module that the builder uses, in the order the
// module body takes them.
constexpr const char* object_names[] = {
    "Material", "Concrete", "ArbitraryProfile", "ArbitraryProfileSpan", "SectionOnBeam", "Beam",
    "CrossSection", "RectangularCrossSection", "CircularCrossSection", "LineSupportLine",
    "LineSupportSurface", "OpenSlab", "RigidArm", "Plane", "Node", "PointSupport", "LineLoad", "PointLoad",
    "SurfaceLoad", "ThermalLoad", "ThermalSurfaceLoad", "FreeSurfaceLoad", "FreeLineLoad", "FreePointLoad",
    "LoadGroup", "LoadCase", "LoadCombination", "ResultClass", "PermanentLoadCase", "VariableLoadCase",
    "IntegrationStrip", "MeshSetup", "PointMomentNode", "HingeOnBeam", "LineForceSurface",
    "NonLinearLoadCombination", "NonLinearFunction", "Subsoil", "SurfaceSupportSurface",
    "CircularHollowCrossSection", "CircularComposedCrossSection", "HingeOnPlane", "Orthotropy",
    "LineMomentOnBeam", "LineMomentOnPlane", "SectionOnPlane", "InternalEdge", "Layer", "PointSupportLine",
    "NumericalCrossSection", "PointLoadNode", "SolverSetup", "LibraryCrossSection", "ProjectData",
    "CrossLink", "Selection", "StruxObject", "AveragingStrip", "GeneralCrossSection",
    "GeneralCrossSectionElement",
};

// Runs the module's imports before any definitions, because the classes defined below look up
// names such as "ET" and "StruxParsingError" among the module's globals when their methods run.
void body(rt::Loader& load) {
    load.import_module("base64");
    load.import_module("gzip");
    load.import_module("json");
    // The element tree module must be bound as "ET": the output parser reads this global by that
    // name to get `ET.ParseError` and to build or search elements.
    load.import_as("xml.etree.ElementTree", "ET");
    load.import_from("enum", {"Enum"});
    load.import_from("io", {"BytesIO"});
    load.import_from("typing",
                     {"Optional", "List", "Tuple", "Dict", "Union", "BinaryIO", "TextIO", "cast", "Sequence"});
    // The trailing number of each `import_from` is the level handed to the loader; the names bound
    // here become module globals that the class bodies below reach at call time.
    load.import_from("core", {"_post_on_addon_endpoint", "File"}, 3);
    load.import_from("errors", {"ExecutionError", "InternalError", "StruxParsingError"}, 3);
    load.import_from("geometry", {"Vector"}, 3);
    load.import_from("external_program", {"ExternalProgram", "_StreamedDict"}, 2);
    load.import_from("object", object_names, 1);
    // `__all__` names the two enumerations and three classes that are defined right after it.
    load.set("__all__", rt::check(Py_BuildValue("[sssss]", "CalcSetting", "Model", "OutputFileParser",
                                                 "ResultType", "StruxAnalysis")));
    load.define_enumeration(calc_setting);
    load.define_enumeration(result_type);
    load.define_class(strux_analysis);
    load.define_class(model);
    load.define_class(output_file_parser);
    load.set("__test__", rt::check(PyDict_New()));
}

// Binds the short name "strux", the qualified name and `body`; `init` uses them to create the
// module.
rt::Module module{"strux", "ostrel.external.strux.strux", body};

}  // namespace
}  // namespace ostrel::strux

// Python's import machinery finds this entry point by its `PyInit_` plus module-name form when it
// loads the extension.
PyMODINIT_FUNC PyInit_strux() { return ostrel::strux::module.init(); }
