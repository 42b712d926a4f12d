// ostrel.external.kelda_xsc.kelda_xsc: models, analysis and result readers of
// the Kelda XSC cross-section checking program.

#include "classes.hpp"
#include "readers.hpp"

#include "runtime/module.hpp"

namespace ostrel::kelda_xsc {
namespace {

// The names taken from the kit's cross-section object module, in the order of
// the module body's import.
constexpr const char* object_names[] = {
    "_OpenObject", "_ReferenceElement", "CheckMember", "CheckMember1D", "MatReinforcement", "MatConcrete",
    "MatConcreteEc2", "MatReinforcementEc2", "CrossSection", "CrossSectionParameter", "ReinforcedCrossSection",
    "ReinforcedBar", "Stirrup", "CheckSection", "StandardCheckSection", "ConcreteMemberDataEc2",
    "ExposureClassesDataEc2", "ThermalState", "BarSurface", "ReinfClass", "ReinfType", "ReinfDiagramType",
    "ReinfFabrication", "ConcDiagramType", "ConcAggregateType", "ConcCementClass", "ConcDependentParams",
    "CrossSectionType", "CheckSectionExtreme", "LoadingSLS", "LoadingULS", "MemberType", "TwoWaySlabType",
    "CalculationSetup", "ConcreteMaterial", "ReinforcementMaterial", "_MATERIAL_NAMES", "_MATERIAL_PROPERTIES",
    "CodeSettings", "ProjectData", "FatigueLoading", "CrossSectionComponent",
};

// The public names, in their published order.
constexpr const char* public_name_list[] = {
    "Beam", "CompressionMember", "GeneralShape", "KeldaXscAnalysis", "Model", "OneWaySlab",
    "OpenModel", "OutputFileParser", "XscOutputFileParser", "RectSection", "SectionPrototype1D",
};

// The module's own classes up to the result readers, in creation order.
const rt::Class* const creation_order[] = {
    &analysis,
    &check_model,
    &enum_encoder,
    &open_model,
    &section_prototype,
    &section_prototype_1d,
    &rect_section,
    &general_shape,
    &section_prototype_2d,
    &member,
    &beam,
    &compression_member,
    &one_way_slab,
    &design_model,
};

// Builds __all__ as a new list of interned strings, in the order of public_name_list.
ref public_names() {
    ref names = rt::check(PyList_New(0));
    for (const char* n : public_name_list) rt::check(PyList_Append(names.get(), rt::intern(n)));
    return names;
}

// The imports run before any class is defined, because the class definitions and their methods
// look these names up in the module's globals. Examples are json.JSONEncoder as _EnumEncoder's
// base, and gzip, base64, File and _post_on_addon_endpoint in generate_xml_input.
void body(rt::Loader& load) {
    load.import_module("base64");
    load.import_module("gzip");
    load.import_module("json");
    load.import_module("math");
    load.import_as("xml.etree.ElementTree", "ET");
    load.import_from("abc", {"ABC", "abstractmethod"});
    load.import_from("enum", {"Enum"});
    load.import_from("io", {"BytesIO", "StringIO"});
    load.import_from("typing",
                     {"List", "Tuple", "Dict", "Any", "Optional", "Union", "Sequence", "BinaryIO", "Iterator"});
    // Every name in object_names is imported at load time. If any one of them is missing from the
    // source module, the whole module fails to load.
    load.import_from("objects", object_names, 1);
    load.import_from("external_program", {"ExternalProgram", "_JobContent"}, 2);
    load.import_from("errors", {"ExecutionError", "ParsingError", "InternalError"}, 3);
    load.import_from("core", {"_post_on_addon_endpoint", "File"}, 3);
    // __all__ lists names that only exist once the class definitions below have run.
    load.set("__all__", public_names());
    // Classes are defined in creation_order because a class's base must already exist. For
    // example, _SectionPrototype comes before SectionPrototype1D, which comes before RectSection
    // and GeneralShape, and _SectionPrototype2D comes after _SectionPrototype.
    for (const rt::Class* cls : creation_order) load.define_class(*cls);
    // The result readers are defined last, after every class in creation_order.
    load.define_class(xsc_output_file_parser);  // with its nested SectionResult
    load.define_class(output_file_parser);
}

// Binds the extension's short name and its full dotted name to body. body fills the module's
// namespace when the module is initialized.
rt::Module module{"kelda_xsc", "ostrel.external.kelda_xsc.kelda_xsc", body};

}  // namespace
}  // namespace ostrel::kelda_xsc

// The interpreter finds this entry point by the module's short name kelda_xsc, so the function
// name must keep matching it.
PyMODINIT_FUNC PyInit_kelda_xsc() { return ostrel::kelda_xsc::module.init(); }
