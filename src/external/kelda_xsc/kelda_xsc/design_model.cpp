// Model: materials from base materials and whole members made in one call.

#include "classes.hpp"

#include "runtime/unpack.hpp"

namespace ostrel::kelda_xsc {

namespace {

constexpr const char* kInitDoc = R"doc(
        Model of a Kelda XSC check, to generate the input file of a :class:`KeldaXscAnalysis` in a
        simple way.

        For full control over the program's objects, see :class:`OpenModel`. Note that this model does
        not guarantee that the resulting input file describes a valid model: validity depends, among
        other things, on combinations of parameters. Validate the model by hand before using it in an
        automated way.

        Example::

            model = Model()
            concrete = model.create_concrete_material(ConcreteMaterial.C12_15)
            steel = model.create_reinforcement_material(ReinforcementMaterial.B_400A)
            cs = RectSection(0.5, 1.0)
            beam = model.create_beam(cs, concrete)
            beam.create_bar((-0.101, -0.175), 0.016, steel)
            beam.create_bar((0.101, -0.175), 0.016, steel)
            beam.create_bar((0.101, 0.175), 0.016, steel)
            beam.create_bar((-0.101, 0.175), 0.016, steel)
            frequent = LoadingSLS(...)  # serviceability limit state
            fundamental = LoadingULS(...)  # ultimate limit state
            beam.create_extreme(frequent=frequent, fundamental=fundamental)
            input_file = model.generate_xml_input()

        :param project_data: the project data; default: the program's default project data.
        :param code_settings: the code and calculation settings; default: the program's default
            settings.
        )doc";

constexpr const char* kConcreteDoc = R"doc(
        Creates a concrete material to EN 1992-1-1 from a base material.

        :param base_material: the base material to start from.
        :param name: name of the material; default: the base material's name.
        :param unit_mass: unit mass [kg/m3] (default 2500).
        :param fck: characteristic compressive cylinder strength at 28 days [MPa]; default: the base
            material's.
        :param stone_diameter: aggregate size [m] (default 0.016).
        :param cement_class: cement class (default R).
        :param aggregate_type: aggregate type (default quartzite).
        :param diagram_type: stress-strain diagram for the ultimate limit state (default parabolic).
        :param silica_fume: whether the concrete contains silica fume, EN 1992-2 only (default False).
        :param plain_concrete_diagram: a stress-strain diagram with a tension part (default False).
        :param dep_params: the dependent parameters; default: derived from fck.
        )doc";

constexpr const char* kReinforcementDoc = R"doc(
        Creates a reinforcement material to EN 1992-1-1 from a base material.

        :param base_material: the base material to start from.
        :param name: name of the material; default: the base material's name.
        :param unit_mass: unit mass [kg/m3] (default 7850).
        :param e_modulus: modulus of elasticity [MPa] (default 200000).
        :param fyk: characteristic yield strength [MPa]; default: the base material's.
        :param ftk_by_fyk: the factor k = ftk / fyk; default: the base material's.
        :param epsuk: characteristic strain at maximum load [1e-4]; default: the base material's.
        :param type_: type of reinforcement (default bars).
        :param bar_surface: bar surface (default ribbed).
        :param class_: class of reinforcement (default B).
        :param fabrication: fabrication (default hot rolled).
        :param diagram_type: material diagram (default bilinear with an inclined top branch).
        )doc";

constexpr const char* kMemberDocBody = R"doc(

        :param cs: the cross-section prototype.
        :param material: the concrete of the cross section, made by ``create_concrete_material``.
        :param calculation_control: the calculation control settings; default: the checks capacity
            N-M(-M), shear, interaction, stress limitation, crack width and detailing.
        :param name: name of the section; default: "S" followed by its number.
        :param xsc_name: name of the reinforced cross section; default: "R" followed by its number.
        :param design_member_name: name of the design member; default: "M" and its number.
        :param exposure_classes: the corrosion exposure classes; default: no corrosion.
        :param coeff_kx: the coefficient k_x according to clause 7.3.1, Dutch national annex only
            (default 1.0).
        :param creep_coefficient: the final value of the creep coefficient; default: calculated by the
            program.
        :param relative_humidity: the relative humidity [%] (default 65).
        )doc";

// Each member doc is a one-line heading plus the shared parameter text, put together during static
// initialisation.
const std::string kBeamDoc = std::string("\n        Creates a beam.") + kMemberDocBody;
const std::string kCompressionDoc = std::string("\n        Creates a compression member.") + kMemberDocBody;
const std::string kSlabDoc = std::string("\n        Creates a one-way slab.") + kMemberDocBody;

// Twelve values in the order of concrete_material_factory_params. Only base_material and name go
// positionally; the nine keywords name the last nine values, and fck is renamed fck_28. The shared
// parameters not offered here take the check model's defaults.
ref create_concrete_material(const rt::Call& call) {
    auto [self, base_material, name, unit_mass, fck, stone_diameter, cement_class, aggregate_type, diagram_type,
          silica_fume, plain_concrete_diagram, dep_params] = call.args<12>();
    return call_method<"_create_matconcrete_ec2">(
        self,
        {base_material, name, unit_mass, fck, stone_diameter, cement_class, aggregate_type, diagram_type,
         silica_fume, plain_concrete_diagram, dep_params},
        rt::names<"unit_mass", "fck_28", "stone_diameter", "cement_class", "aggregate_type", "diagram_type",
                  "silica_fume", "plain_concrete_diagram", "dep_params">());
}

// Thirteen values in the signature's order: self, base_material, name, unit_mass, e_modulus, fyk,
// ftk_by_fyk, epsuk, type_, bar_surface, class_, fabrication and diagram_type.
ref create_reinforcement_material(const rt::Call& call) {
    auto [self, base_material, name, unit_mass, e_modulus, fyk, ftk_by_fyk, epsuk, type_, bar_surface, class_,
          fabrication, diagram_type] = call.args<13>();
    // Like the check model's fallback, a falsy value reads
    // _MATERIAL_PROPERTIES[base_material][field].
    auto from_table = [&](PyObject* value, PyObject* field) {
        if (rt::truth(value)) return ref::borrow(value);
        ref properties = call.global<"_MATERIAL_PROPERTIES">();
        return table_value(properties.get(), base_material, field);
    };
    ref yield = from_table(fyk, id<"fyk">());
    ref ratio = from_table(ftk_by_fyk, id<"ftk_by_fyk">());
    // The tensile strength is computed from the resolved values before any scaling and passed as
    // ftk, so the check model's table-only fallback is not used unless the product is zero. A fyk
    // of 500 with a ratio of 1.08 gives 540.0, which the check model scales to 540000000.0.
    ref tensile = rt::check(PyNumber_Multiply(yield.get(), ratio.get()));
    // base_material and name go positionally. The eleven keywords name the last eleven values, so
    // g_modulus and the thermal parameters keep the check model's defaults.
    return call_method<"_create_matreinforcement_ec2">(
        self,
        {base_material, name, unit_mass, e_modulus, yield.get(), ratio.get(), tensile.get(), epsuk, type_,
         bar_surface, class_, fabrication, diagram_type},
        rt::names<"unit_mass", "e_modulus", "fyk", "ftk_by_fyk", "ftk", "epsuk", "type_", "bar_surface", "class_",
                  "fabrication", "diagram_type">());
}

// The check model's cross section for a prototype: a component built from a
// general shape's outline, else a parametric cross section.
ref cross_section_for(const rt::Call& call, PyObject* self, PyObject* cs, PyObject* material) {
    // Looked up at call time. Any instance of GeneralShape, subclasses included, takes the
    // component path.
    ref general_shape = call.global<"GeneralShape">();
    if (rt::check(PyObject_IsInstance(cs, general_shape.get()))) {
        // Called without a name, so the component's name is the empty string.
        ref component = call_method<"_create_cross_section_component">(self, {});
        ref outline = get<"_outline">(cs);
        ref openings = get<"_openings">(cs);
        // The outline and material go positionally and the openings by keyword.
        call_method<"create_component">(component.get(), {outline.get(), material, openings.get()},
                                        rt::names<"openings">());
        return component;
    }
    // The bound factory is fetched once, both to call it and to name it in the error text below.
    ref factory = get<"_create_cross_section_parameter">(self);
    ref section_type = get<"_type">(cs);
    // The name slot is filled with None, so the parametric section's name falls back to the empty
    // string.
    ref args = rt::tuple(section_type, ref::borrow(material), ref::borrow(Py_None));
    ref parameters = get<"_parameters">(cs);
    // `**parameters`: a mapping of text keys, checked as the interpreter checks it.
    ref keywords = rt::check(PyDict_New());
    if (PyDict_Check(parameters.get())) {
        // A real dict is copied in with update.
        rt::check(PyDict_Update(keywords.get(), parameters.get()));
    } else if (rt::getattr_optional(parameters.get(), id<"keys">())) {
        // Any object with keys is merged; the flag 1 lets later keys overwrite, and the dict
        // starts empty anyway.
        rt::check(PyDict_Merge(keywords.get(), parameters.get(), 1));
    } else {
        // The factory's display name as the interpreter writes it in the same error.
        ref factory_name = rt::check(_PyObject_FunctionStr(factory.get()));
        rt::raise_format(PyExc_TypeError, "%U argument after ** must be a mapping, not %.200s", factory_name.get(),
                         Py_TYPE(parameters.get())->tp_name);
    }
    // The parameters arrive as keywords after the type, material and name.
    return rt::call_with_keywords(factory.get(), args.get(), keywords.get());
}

// Creates, in order, a cross section, a reinforced cross section, a check member, a check section
// and the member's data. Each draws the next id of its own list. The data always uses
// TwoWaySlabType.SLAB.
ref create_1d_section(const rt::Call& call) {
    auto [self, member_type, cs, material, calculation_control, name, xsc_name, exposure_classes, coeff_kx,
          creep_coefficient, relative_humidity, design_member_name] = call.args<12>();
    ref cross_section = cross_section_for(call, self, cs, material);
    // A None xsc_name becomes "R" and the reinforced section's id.
    ref xsc = call_method<"_create_reinforced_cross_section">(self, {cross_section.get(), xsc_name});
    // A None design_member_name becomes "M " and the member's id.
    ref check_member = call_method<"_create_check_member1d">(self, {design_member_name});
    // A None name becomes "S" and the check section's id.
    ref check_section = call_method<"_add_check_section">(self, {check_member.get(), xsc.get(), name});
    ref slab = member_of<"TwoWaySlabType", "SLAB">(call);
    // member, member_type and the slab type go positionally. calculation_control, coeff_kx and
    // exposure_classes take the check model's parameter names.
    call_method<"_add_member_data_ec2">(
        self,
        {check_member.get(), member_type, slab.get(), calculation_control, coeff_kx, exposure_classes,
         creep_coefficient, relative_humidity},
        rt::names<"calculation_setup", "coeff_kx_for_wmax", "exposure_class_data", "creep_coefficient",
                  "relative_humidity">());
    // Only the reinforced section and check section are returned. The member and its data stay in
    // the model's lists.
    return rt::tuple(xsc, check_section);
}

// A member factory: the section for the member type `Type`, handed to the member class `Kind`.
template <fixed_string Type, fixed_string Kind>
ref create_member(const rt::Call& call) {
    // Eleven values in member_params order, where design_member_name comes third among the
    // keywords. _create_1d_section takes it last and keyword-only, so it is moved to the end and
    // passed by keyword, while the ten others go positionally.
    auto [self, cs, material, calculation_control, name, xsc_name, design_member_name, exposure_classes, coeff_kx,
          creep_coefficient, relative_humidity] = call.args<11>();
    // The member type is read from MemberType by name at call time: create_compression_member uses
    // MemberType.COLUMN.
    ref member_type = member_of<"MemberType", Type>(call);
    ref pair = call_method<"_create_1d_section">(
        self,
        {member_type.get(), cs, material, calculation_control, name, xsc_name, exposure_classes, coeff_kx,
         creep_coefficient, relative_humidity, design_member_name},
        rt::names<"design_member_name">());
    // The pair returned by _create_1d_section, reinforced section first.
    auto [xsc, check_section] = rt::unpack_pair(pair.get());
    ref kind = call.global<Kind>();
    // The member class named by Kind receives the reinforced section and the check section, in
    // that order.
    return rt::call(kind.get(), xsc.get(), check_section.get());
}

std::vector<rt::Param> concrete_material_factory_params() {
    // base_material and name can be positional. From unit_mass on everything is keyword-only, and
    // unit_mass defaults to 2500 as in the check model.
    std::vector<rt::Param> params{{"self"},
                                  {"base_material", "ConcreteMaterial"},
                                  {"name", "str", rt::none},
                                  {"*"},
                                  {"unit_mass", "float", rt::integer(2500)},
                                  {"fck", "float", rt::none}};
    // The options follow fck, in the same order that create_concrete_material unpacks.
    std::vector<rt::Param> options = concrete_options();
    params.insert(params.end(), options.begin(), options.end());
    return params;
}

std::vector<rt::Param> member_params() {
    // All three member factories share this signature. Only cs and material may be positional.
    return {{"self"},
            {"cs", "SectionPrototype1D"},
            {"material", "MatConcrete"},
            {"*"},
            {"calculation_control", "CalculationSetup", rt::none},
            {"name", "str", rt::none},
            {"xsc_name", "str", rt::none},
            {"design_member_name", "str", rt::none},
            {"exposure_classes", "ExposureClassesDataEc2", rt::none},
            {"coeff_kx", "float", rt::none},
            {"creep_coefficient", "float", rt::none},
            {"relative_humidity", "float", rt::none}};
}

}  // namespace

// Model extends _Model. public_model_init gives it a keyword-only project_data and code_settings,
// and the three member factories differ only in their MemberType member and result class.
const rt::Class design_model{
    .name = "Model",
    .base = "_Model",
    .body = {
        public_model_init(kInitDoc),
        rt::Def("create_concrete_material", concrete_material_factory_params(), &create_concrete_material)
            .returns("MatConcreteEc2")
            .doc(kConcreteDoc),
        rt::Def("create_reinforcement_material",
                {{"self"},
                 {"base_material", "ReinforcementMaterial"},
                 {"name", "str", rt::none},
                 {"*"},
                 {"unit_mass", "float", rt::integer(7850)},
                 {"e_modulus", "float", rt::integer(200000)},
                 {"fyk", "float", rt::none},
                 {"ftk_by_fyk", "float", rt::none},
                 {"epsuk", "float", rt::none},
                 {"type_", "ReinfType", rt::expr("ReinfType.BARS")},
                 {"bar_surface", "BarSurface", rt::expr("BarSurface.RIBBED")},
                 {"class_", "ReinfClass", rt::expr("ReinfClass.B")},
                 {"fabrication", "ReinfFabrication", rt::expr("ReinfFabrication.HOT_ROLLED")},
                 {"diagram_type", "ReinfDiagramType", rt::expr("ReinfDiagramType.BILINEAR_INCLINED")}},
                &create_reinforcement_material)
            .returns("MatReinforcementEc2")
            .doc(kReinforcementDoc),
        rt::Def("_create_1d_section",
                {{"self"},
                 {"member_type", "MemberType"},
                 {"cs", "SectionPrototype1D"},
                 {"material", "MatConcrete"},
                 {"calculation_control", "CalculationSetup", rt::none},
                 {"name", "str", rt::none},
                 {"xsc_name", "str", rt::none},
                 {"exposure_classes", "ExposureClassesDataEc2", rt::none},
                 {"coeff_kx", "float", rt::none},
                 {"creep_coefficient", "float", rt::none},
                 {"relative_humidity", "float", rt::none},
                 {"*"},
                 {"design_member_name", "str", rt::none}},
                &create_1d_section)
            .returns("Tuple[ReinforcedCrossSection, CheckSection]"),
        rt::Def("create_beam", member_params(), &create_member<"BEAM", "Beam">).returns("Beam").doc(kBeamDoc),
        rt::Def("create_compression_member", member_params(), &create_member<"COLUMN", "CompressionMember">)
            .returns("CompressionMember")
            .doc(kCompressionDoc),
        rt::Def("create_one_way_slab", member_params(), &create_member<"BEAM_SLAB", "OneWaySlab">)
            .returns("OneWaySlab")
            .doc(kSlabDoc),
    },
};

}  // namespace ostrel::kelda_xsc
