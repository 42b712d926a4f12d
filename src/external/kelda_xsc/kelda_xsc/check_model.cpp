// The check model: seven object lists, project data and code settings, and the
// factories that make, number, name and keep the objects of the program.

#include "classes.hpp"

namespace ostrel::kelda_xsc {

// Two subscripts, table[key][field]. An unknown base material or field fails in the first or
// second PyObject_GetItem respectively.
ref table_value(PyObject* table, PyObject* key, PyObject* field) {
    ref entry = rt::check(PyObject_GetItem(table, key));
    return rt::check(PyObject_GetItem(entry.get(), field));
}

namespace {

// ---- numbering, naming, units --------------------------------------------------------------------

// One more than the number of objects in the model's list `List`.
template <fixed_string List>
ref next_id(PyObject* self) {
    // Ids start at 1 and equal the list's length plus one. They stay unique only while objects are
    // added solely through keep after the id is taken: an empty list gives 1, a list of two gives
    // 3.
    ref list = get<List>(self);
    const Py_ssize_t n = PyObject_Length(list.get());
    // PyObject_Length reports failure as -1 with an error set.
    if (n < 0) rt::raise();
    // Counted without overflow: a length may be as large as the largest size.
    return rt::check(PyLong_FromUnsignedLongLong(static_cast<unsigned long long>(n) + 1));
}

// Appends obj to the list named by List. The append's result is only held so that its reference is
// released.
template <fixed_string List>
void keep(PyObject* self, PyObject* obj) {
    ref list = get<List>(self);
    ref done = call_method<"append">(list.get(), {obj});
}

// The value given (true), else the fallback that `make` computes.
template <class F>
ref given_or(PyObject* value, F&& make) {
    // Tested by truthiness, not against None, so 0, 0.0 and "" also take the fallback. For example
    // fck_28=0 reads the table value. make runs only when the fallback is needed, so a table
    // lookup cannot fail when a value was given.
    if (rt::truth(value)) return ref::borrow(value);
    return make();
}

// The default name: `prefix` followed by the id in decimal digits.
ref numbered_name(const char* prefix, PyObject* object_id) {
    // %S inserts str() of the id: prefix "R" with id 3 gives "R3", and prefix "M " gives "M 3".
    return rt::check(PyUnicode_FromFormat("%s%S", prefix, object_id));
}

// Multiplies by a Python float, so an int input comes back as a float: 5 times 0.5 gives 2.5.
ref times(PyObject* value, double factor) {
    ref f = rt::new_float(factor);
    return rt::check(PyNumber_Multiply(value, f.get()));
}

// Scales by one million: a strength of 30 becomes 30000000.0, and the default e_modulus 32800
// becomes 32800000000.0.
ref mega(PyObject* value) { return times(value, 1e6); }

// `_ReferenceElement(obj.id, type_text)`, with the class looked up now.
ref reference_to(const rt::Call& call, PyObject* obj, const char* type_text) {
    // Looked up at call time. obj must have an id attribute, which the factories below assign as
    // the first constructor argument.
    ref element = call.global<"_ReferenceElement">();
    ref object_id = get<"id">(obj);
    ref text = rt::new_str(type_text);
    return rt::call(element.get(), object_id.get(), text.get());
}

// The base material's default name from the names table.
ref material_name(const rt::Call& call, PyObject* name, PyObject* base_material) {
    // A falsy name falls back to _MATERIAL_NAMES[base_material]["name"].
    return given_or(name, [&] {
        ref names = call.global<"_MATERIAL_NAMES">();
        return table_value(names.get(), base_material, id<"name">());
    });
}

// The base material's value `Field` from the properties table, read now.
template <fixed_string Field>
ref property_of(const rt::Call& call, PyObject* base_material) {
    // Each call reads _MATERIAL_PROPERTIES afresh, so a fallback needing two fields looks up the
    // table twice.
    ref properties = call.global<"_MATERIAL_PROPERTIES">();
    return table_value(properties.get(), base_material, id<Field>());
}

ref new_thermal_state(const rt::Call& call, PyObject* thermal_state) {
    // A fresh ThermalState for each material made without one, so no two such materials share an
    // instance.
    return given_or(thermal_state, [&] { return rt::call(call.global<"ThermalState">().get()); });
}

// ---- constructor and properties ------------------------------------------------------------------

ref model_init(const rt::Call& call) {
    // Each model starts with seven empty lists, so ids restart at 1 in every model.
    auto [self, project_data, code_settings] = call.args<3>();
    set<"_mat_concrete_list">(self, rt::check(PyList_New(0)).get());
    set<"_mat_reinforcement_list">(self, rt::check(PyList_New(0)).get());
    set<"_cross_section_list">(self, rt::check(PyList_New(0)).get());
    set<"_reinforced_cross_section_list">(self, rt::check(PyList_New(0)).get());
    set<"_check_member_list">(self, rt::check(PyList_New(0)).get());
    set<"_check_section_list">(self, rt::check(PyList_New(0)).get());
    set<"_attribute_list">(self, rt::check(PyList_New(0)).get());
    // A falsy project_data or code_settings is replaced by a new default instance, made from the
    // class found in the module globals at call time.
    set<"_project_data">(self, given_or(project_data, [&] {
                                   return rt::call(call.global<"ProjectData">().get());
                               }).get());
    set<"_code_settings">(self, given_or(code_settings, [&] {
                                    return rt::call(call.global<"CodeSettings">().get());
                                }).get());
    return {};
}

// Backs the read-only properties project_data and code_settings: it returns the stored attribute
// of the first argument.
template <fixed_string A>
ref stored(const rt::Call& call) {
    return get<A>(call[0]);
}

// ---- materials -----------------------------------------------------------------------------------

ref create_matconcrete_ec2(const rt::Call& call) {
    // Twenty-one values in the order of concrete_material_params(false): self, base_material,
    // name, the ten shared material parameters, fck_28, then the seven concrete options.
    auto [self, base_material, name, e_modulus, g_modulus, poisson, unit_mass, specific_heat, thermal_expansion,
          thermal_conductivity, is_default, order_in_code, thermal_state, fck_28, stone_diameter, cement_class,
          aggregate_type, diagram_type, silica_fume, plain_concrete_diagram, dep_params] = call.args<21>();
    // The id is taken before construction and the object is appended only after it, so a failing
    // constructor does not use up an id.
    ref object_id = next_id<"_mat_concrete_list">(self);
    ref material_name_ = material_name(call, name, base_material);
    // Scaled after the fallback. With fck_28 left out and a table fck of 30, the material gets
    // 30000000.0. The given value is scaled the same way.
    ref fck = mega(given_or(fck_28, [&] { return property_of<"fck">(call, base_material); }).get());
    ref state = new_thermal_state(call, thermal_state);
    // The moduli are scaled like the strengths. poisson, unit_mass and the thermal values are
    // passed unscaled.
    ref e = mega(e_modulus);
    ref g = mega(g_modulus);
    ref cls = call.global<"MatConcreteEc2">();
    // Positional order of the MatConcreteEc2 constructor. It differs from the parameter order only
    // in that computed values replace their raw inputs.
    ref material = rt::call(cls.get(), object_id.get(), material_name_.get(), e.get(), g.get(), poisson, unit_mass,
                            specific_heat, thermal_expansion, thermal_conductivity, is_default, order_in_code,
                            state.get(), fck.get(), stone_diameter, cement_class, aggregate_type, diagram_type,
                            silica_fume, plain_concrete_diagram, dep_params);
    keep<"_mat_concrete_list">(self, material.get());
    return material;
}

ref create_matreinforcement_ec2(const rt::Call& call) {
    // Twenty-two values in the order of reinforcement_material_params(false): self, base_material,
    // name, the ten shared parameters, then the nine reinforcement ones from bar_surface to
    // diagram_type.
    auto [self, base_material, name, e_modulus, g_modulus, poisson, unit_mass, specific_heat, thermal_expansion,
          thermal_conductivity, is_default, order_in_code, thermal_state, bar_surface, fyk, ftk_by_fyk, epsuk, ftk,
          class_, type_, fabrication, diagram_type] = call.args<22>();
    ref object_id = next_id<"_mat_reinforcement_list">(self);
    ref material_name_ = material_name(call, name, base_material);
    ref state = new_thermal_state(call, thermal_state);
    // Yield strength from the argument or the table, then times a million.
    ref yield = mega(given_or(fyk, [&] { return property_of<"fyk">(call, base_material); }).get());
    // The ratio is a plain factor and is left unscaled.
    ref ratio = given_or(ftk_by_fyk, [&] { return property_of<"ftk_by_fyk">(call, base_material); });
    // The base material's own tensile strength, from its two table values.
    ref tensile = mega(given_or(ftk, [&] {
                           // This fallback ignores any fyk or ftk_by_fyk given to this call. A
                           // table fyk of 400 with a table ratio of 1.08 gives 432.0, then
                           // 432000000.0 after scaling.
                           ref table_fyk = property_of<"fyk">(call, base_material);
                           ref table_ratio = property_of<"ftk_by_fyk">(call, base_material);
                           return rt::check(PyNumber_Multiply(table_fyk.get(), table_ratio.get()));
                       }).get());
    // Given in units of 1e-4: an epsuk of 50 becomes 0.005.
    ref strain = times(given_or(epsuk, [&] { return property_of<"epsuk">(call, base_material); }).get(), 0.0001);
    ref e = mega(e_modulus);
    ref g = mega(g_modulus);
    ref cls = call.global<"MatReinforcementEc2">();
    ref material = rt::call(cls.get(), object_id.get(), material_name_.get(), e.get(), g.get(), poisson, unit_mass,
                            specific_heat, thermal_expansion, thermal_conductivity, is_default, order_in_code,
                            state.get(), bar_surface, yield.get(), ratio.get(), strain.get(), tensile.get(), class_,
                            type_, fabrication, diagram_type);
    // Kept only after a successful construction, as with concrete.
    keep<"_mat_reinforcement_list">(self, material.get());
    return material;
}

// ---- cross sections, members, sections, member data ----------------------------------------------

ref empty_name(PyObject* name) {
    // No name gives an empty string. Cross sections get no numbered default.
    return given_or(name, [] { return rt::new_str(""); });
}

ref create_cross_section_component(const rt::Call& call) {
    auto [self, name] = call.args<2>();
    // Components and parametric sections draw on the same _cross_section_list, so their ids form
    // one sequence: a component after a parametric section gets id 2.
    ref object_id = next_id<"_cross_section_list">(self);
    ref section_name = empty_name(name);
    ref cls = call.global<"CrossSectionComponent">();
    ref section = rt::call(cls.get(), object_id.get(), section_name.get());
    keep<"_cross_section_list">(self, section.get());
    return section;
}

ref create_cross_section_parameter(const rt::Call& call) {
    auto [self, cross_section_type, material, name, parameters] = call.args<5>();
    ref object_id = next_id<"_cross_section_list">(self);
    ref section_name = empty_name(name);
    // The material is referred to by its id and the type text "MatConcrete", not by the object
    // itself.
    ref material_ref = reference_to(call, material, "MatConcrete");
    // The collected keyword arguments are copied and passed as keywords after the four positional
    // values.
    ref keywords = rt::check(PyDict_Copy(parameters));
    ref cls = call.global<"CrossSectionParameter">();
    // id, name, cross_section_type and the material reference, in that order.
    ref args = rt::tuple(object_id, section_name, ref::borrow(cross_section_type), material_ref);
    ref section = rt::call_with_keywords(cls.get(), args.get(), keywords.get());
    keep<"_cross_section_list">(self, section.get());
    return section;
}

ref create_reinforced_cross_section(const rt::Call& call) {
    auto [self, cross_section, name] = call.args<3>();
    ref object_id = next_id<"_reinforced_cross_section_list">(self);
    // The default name is "R" and the id, so the third reinforced section is "R3".
    ref xsc_name = given_or(name, [&] { return numbered_name("R", object_id.get()); });
    ref section_ref = reference_to(call, cross_section, "CrossSection");
    ref cls = call.global<"ReinforcedCrossSection">();
    ref xsc = rt::call(cls.get(), object_id.get(), xsc_name.get(), section_ref.get());
    keep<"_reinforced_cross_section_list">(self, xsc.get());
    return xsc;
}

ref create_check_member1d(const rt::Call& call) {
    auto [self, name] = call.args<2>();
    ref object_id = next_id<"_check_member_list">(self);
    // Unlike the other defaults, this prefix has a space: the first member is named "M 1".
    ref member_name = given_or(name, [&] { return numbered_name("M ", object_id.get()); });
    ref cls = call.global<"CheckMember1D">();
    ref check_member = rt::call(cls.get(), object_id.get(), member_name.get());
    keep<"_check_member_list">(self, check_member.get());
    return check_member;
}

ref add_check_section(const rt::Call& call) {
    auto [self, check_member, reinf_section, description] = call.args<4>();
    ref object_id = next_id<"_check_section_list">(self);
    // The description defaults to "S" and the id, for example "S2".
    ref section_description = given_or(description, [&] { return numbered_name("S", object_id.get()); });
    ref member_ref = reference_to(call, check_member, "CheckMember");
    ref xsc_ref = reference_to(call, reinf_section, "ReinforcedCrossSection");
    ref cls = call.global<"StandardCheckSection">();
    ref section = rt::call(cls.get(), object_id.get(), section_description.get(), member_ref.get(), xsc_ref.get());
    keep<"_check_section_list">(self, section.get());
    return section;
}

// Member data takes no id and refers to its member through a CheckMember reference. It is
// collected in _attribute_list, and the method returns None rather than the object.
ref add_member_data_ec2(const rt::Call& call) {
    auto [self, member, member_type, two_way_slab_type, calculation_setup, coeff_kx_for_wmax, exposure_class_data,
          creep_coefficient, relative_humidity] = call.args<9>();
    ref member_ref = reference_to(call, member, "CheckMember");
    ref cls = call.global<"ConcreteMemberDataEc2">();
    ref data = rt::call(cls.get(), member_ref.get(), member_type, two_way_slab_type, calculation_setup,
                        coeff_kx_for_wmax, exposure_class_data, creep_coefficient, relative_humidity);
    keep<"_attribute_list">(self, data.get());
    return {};
}

constexpr const char* kGenerateDoc = R"doc(
        Generates the input file of the model (XML) through the template service.

        Note that the validity of the model is not guaranteed: whether the program accepts the input
        file depends, among other things, on combinations of parameters. Validate the model by hand
        before using it in an automated way.

        :param as_file: return the input file as a File when true, else as a BytesIO (default).
        )doc";

}  // namespace

// ---- declarations --------------------------------------------------------------------------------

namespace {

// The parameters that concrete and reinforcement materials share, with the
// kind's own defaults, then `own`.
std::vector<rt::Param> material_params(bool open, const char* base, long long e_modulus, long long g_modulus,
                                       long long unit_mass, std::initializer_list<rt::Param> own) {
    // self, base_material and name are always positional-or-keyword. With open, "*" follows name,
    // so every later parameter becomes keyword-only.
    std::vector<rt::Param> params{{"self"}, {"base_material", base}, {"name", "str", rt::none}};
    if (open) params.push_back({"*"});
    // Shared defaults. e_modulus, g_modulus and unit_mass come from the caller for each kind.
    params.insert(params.end(), {
        {"e_modulus", "float", rt::integer(e_modulus)},
        {"g_modulus", "float", rt::integer(g_modulus)},
        {"poisson", "float", rt::real(0.2)},
        {"unit_mass", "float", rt::integer(unit_mass)},
        {"specific_heat", "float", rt::real(0.6)},
        {"thermal_expansion", "float", rt::real(1e-05)},
        {"thermal_conductivity", "float", rt::integer(45)},
        {"is_default", "bool", rt::boolean_value(false)},
        {"order_in_code", "int", rt::integer(1)},
        {"thermal_state", "ThermalState", rt::none},
    });
    // The kind's own parameters follow the shared ten. The create_* functions unpack by this exact
    // order, so reordering here shifts every value they receive.
    params.insert(params.end(), own);
    return params;
}

}  // namespace

// Also read by the design model's concrete factory, so a change here alters both signatures.
std::vector<rt::Param> concrete_options() {
    return {
        {"stone_diameter", "float", rt::real(0.016)},
        {"cement_class", "ConcCementClass", rt::expr("ConcCementClass.R")},
        {"aggregate_type", "ConcAggregateType", rt::expr("ConcAggregateType.QUARTZITE")},
        {"diagram_type", "ConcDiagramType", rt::expr("ConcDiagramType.PARABOLIC")},
        {"silica_fume", "bool", rt::boolean_value(false)},
        {"plain_concrete_diagram", "bool", rt::boolean_value(false)},
        {"dep_params", "ConcDependentParams", rt::none},
    };
}

std::vector<rt::Param> concrete_material_params(bool open) {
    // Concrete defaults: e_modulus 32800, g_modulus 13667, unit_mass 2500. fck_28 sits between the
    // shared parameters and the options.
    std::vector<rt::Param> params = material_params(open, "ConcreteMaterial", 32800, 13667, 2500, {
        {"fck_28", "float", rt::none},
    });
    std::vector<rt::Param> options = concrete_options();
    params.insert(params.end(), options.begin(), options.end());
    return params;
}

std::vector<rt::Param> reinforcement_material_params(bool open) {
    // Reinforcement defaults: e_modulus 200000, g_modulus 83333, unit_mass 7850.
    return material_params(open, "ReinforcementMaterial", 200000, 83333, 7850, {
        {"bar_surface", "BarSurface", rt::expr("BarSurface.RIBBED")},
        {"fyk", "float", rt::none},
        {"ftk_by_fyk", "float", rt::none},
        {"epsuk", "float", rt::none},
        {"ftk", "float", rt::none},
        {"class_", "ReinfClass", rt::expr("ReinfClass.B")},
        {"type_", "ReinfType", rt::expr("ReinfType.BARS")},
        {"fabrication", "ReinfFabrication", rt::expr("ReinfFabrication.HOT_ROLLED")},
        {"diagram_type", "ReinfDiagramType", rt::expr("ReinfDiagramType.BILINEAR_INCLINED")},
    });
}

std::vector<rt::Param> member_data_params(bool open) {
    // member, member_type and two_way_slab_type are required and can be positional. The five
    // options default to None.
    std::vector<rt::Param> params{
        {"self"}, {"member", "CheckMember"}, {"member_type", "MemberType"}, {"two_way_slab_type", "TwoWaySlabType"}};
    if (open) params.push_back({"*"});
    params.insert(params.end(), {
        {"calculation_setup", "CalculationSetup", rt::none},
        {"coeff_kx_for_wmax", "float", rt::none},
        {"exposure_class_data", "ExposureClassesDataEc2", rt::none},
        {"creep_coefficient", "float", rt::none},
        {"relative_humidity", "float", rt::none},
    });
    return params;
}

namespace {

// The constructor of the two public models: the settings by keyword, handed
// to the check model's constructor by position.
ref settings_init(const rt::Call& call) {
    // The settings arrive keyword-only in the public signature and go on positionally, matching
    // _Model.__init__'s order project_data, code_settings.
    auto [self, project_data, code_settings] = call.args<3>();
    call.call_super(id<"__init__">(), {project_data, code_settings});
    return {};
}

}  // namespace

// The default where is std::source_location::current() evaluated at the caller, so the definition
// is recorded at the subclass's declaration site.
rt::Def public_model_init(const char* doc, std::source_location where) {
    return rt::Def("__init__",
                   {{"self"},
                    {"*"},
                    {"project_data", "ProjectData", rt::none},
                    {"code_settings", "CodeSettings", rt::none}},
                   &settings_init, where)
        .returns("None")
        .doc(doc)
        .super_call();
}

// _Model declares no base. Its factories are private and positional-or-keyword, built with open
// false.
const rt::Class check_model{
    .name = "_Model",
    .body = {
        rt::Def("__init__",
                {{"self"}, {"project_data", "ProjectData", rt::none}, {"code_settings", "CodeSettings", rt::none}},
                &model_init)
            .returns("None"),
        rt::Def("project_data", {{"self"}}, &stored<"_project_data">).returns("ProjectData").property(),
        rt::Def("code_settings", {{"self"}}, &stored<"_code_settings">).returns("CodeSettings").property(),
        rt::Def("_create_matconcrete_ec2", concrete_material_params(false), &create_matconcrete_ec2)
            .returns("MatConcreteEc2"),
        rt::Def("_create_matreinforcement_ec2", reinforcement_material_params(false), &create_matreinforcement_ec2)
            .returns("MatReinforcementEc2"),
        rt::Def("_create_cross_section_component", {{"self"}, {"name", "str", rt::none}},
                &create_cross_section_component)
            .returns("CrossSectionComponent"),
        rt::Def("_create_cross_section_parameter",
                {{"self"},
                 {"cross_section_type", "CrossSectionType"},
                 {"material", "MatConcrete"},
                 {"name", "str", rt::none},
                 {"**parameters", "Any"}},
                &create_cross_section_parameter)
            .returns("CrossSectionParameter"),
        rt::Def("_create_reinforced_cross_section",
                {{"self"}, {"cross_section", "CrossSection"}, {"name", "str", rt::none}},
                &create_reinforced_cross_section)
            .returns("ReinforcedCrossSection"),
        rt::Def("_create_check_member1d", {{"self"}, {"name", "str", rt::none}}, &create_check_member1d)
            .returns("CheckMember1D"),
        rt::Def("_add_check_section",
                {{"self"},
                 {"check_member", "CheckMember"},
                 {"reinf_section", "ReinforcedCrossSection"},
                 {"description", "str", rt::none}},
                &add_check_section)
            .returns("CheckSection"),
        rt::Def("_add_member_data_ec2", member_data_params(false), &add_member_data_ec2)
            .returns("None"),
        rt::Def("generate_xml_input", {{"self"}, {"*"}, {"as_file", "bool", rt::boolean_value(false)}},
                &generate_xml_input)
            .returns("Union[BytesIO, File]")
            .doc(kGenerateDoc),
        rt::Def("_serialize", {{"self"}}, &serialize_model).returns("Dict[str, Tuple[str, dict]]"),
    },
};

}  // namespace ostrel::kelda_xsc
