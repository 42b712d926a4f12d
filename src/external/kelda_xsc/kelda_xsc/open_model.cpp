// OpenModel: the check model's factories under public names, one to one.

#include "classes.hpp"

#include <string>

namespace ostrel::kelda_xsc {

namespace {

// This is the constructor's reStructuredText docstring. Its example calls the factories in the
// order a model needs them: materials, cross section, reinforced section, member, check section
// and member data.
constexpr const char* kInitDoc = R"doc(
        Model of a Kelda XSC check that follows the program's own object structure, to generate the
        input file of a :class:`KeldaXscAnalysis`.

        For a simpler way to build a model, see :class:`Model`. Note that this model does not
        guarantee that the resulting input file describes a valid model: validity depends, among other
        things, on combinations of parameters. Validate the model by hand before using it in an
        automated way.

        Example::

            model = OpenModel()
            concrete = model.create_matconcrete_ec2(ConcreteMaterial.C12_15)
            cross_section = model.create_cross_section_parameter(CrossSectionType.RECT, concrete,
                                                                 Width=2.0, Height=2.0)
            reinforced_section = model.create_reinforced_cross_section(cross_section)
            steel = model.create_matreinforcement_ec2(ReinforcementMaterial.B_400A)
            reinforced_section.create_bar((0.0, 0.9), 0.032, steel)
            reinforced_section.create_bar((0.0, -0.9), 0.032, steel)
            member = model.create_check_member1d()
            check_section = model.add_check_section(member, reinforced_section)
            frequent = LoadingSLS(...)
            fundamental = LoadingULS(...)
            check_section.create_extreme(frequent=frequent, fundamental=fundamental)
            model.add_member_data_ec2(member, MemberType.BEAM, TwoWaySlabType.SLAB)
            input_file = model.generate_xml_input()

        :param project_data: the project data; default: the program's default project data.
        :param code_settings: the code and calculation settings; default: the program's default
            settings.
        )doc";

// The documentation of a material factory: `head`, then the parameters that
// both kinds share, with the kind's own defaults, then `tail`.
std::string material_doc(const char* head, const char* moduli, const char* unit_mass, const char* tail) {
    // The parts are joined with no separator. Each of moduli, unit_mass and tail must therefore
    // start with its own indentation, and moduli and unit_mass must end in a newline, or two
    // :param lines would run together. For concrete the result reads: head, base_material, name,
    // e_modulus, g_modulus, poisson, unit_mass, specific_heat through thermal_state, and then
    // fck_28 onwards.
    return std::string(head) + R"doc(
        :param base_material: the program's base material to start from.
        :param name: name of the material; default: the base material's name.
)doc" + moduli + R"doc(        :param poisson: Poisson's ratio (default 0.2).
)doc" + unit_mass + R"doc(        :param specific_heat: specific heat capacity (default 0.6).
        :param thermal_expansion: thermal expansion [1/K] (default 1e-05).
        :param thermal_conductivity: thermal conductivity (default 45).
        :param is_default: whether the material is a default material of the program's code (default False).
        :param order_in_code: order of the material in the code (default 1).
        :param thermal_state: thermal states for expansion, conductivity, specific heat, stress-strain
            and strain curvatures; default: a new ThermalState.
)doc" + tail;
}

// This string is built during dynamic initialization. Inside one file, initialization follows the
// order of definition, and open_model below reads this text, so it must stay defined above
// open_model.
const std::string kConcreteDoc = material_doc(R"doc(
        Creates a concrete material to EN 1992-1-1.
)doc", R"doc(        :param e_modulus: Young's modulus [MPa] (default 32800).
        :param g_modulus: shear modulus [MPa] (default 13667).
)doc", R"doc(        :param unit_mass: unit mass [kg/m3] (default 2500).
)doc", R"doc(        :param fck_28: characteristic compressive cylinder strength at 28 days [MPa]; default: the base
            material's.
        :param stone_diameter: aggregate size [m] (default 0.016, that is 16 mm).
        :param cement_class: cement class (default R).
        :param aggregate_type: aggregate type (default quartzite).
        :param diagram_type: stress-strain diagram of the ultimate limit state calculation (default
            parabolic).
        :param silica_fume: whether the concrete contains silica fume, EN 1992-2 only (default False).
        :param plain_concrete_diagram: a stress-strain diagram with a tension part (default False).
        :param dep_params: the dependent parameters (ConcDependentParams); computed from the
            compressive strength when None.
        )doc");

// Same layout as the concrete text, with steel's moduli, its unit mass and its own trailing
// parameters. It too must stay defined above open_model.
const std::string kReinforcementDoc = material_doc(R"doc(
        Creates a reinforcement material to EN 1992-1-1.
)doc", R"doc(        :param e_modulus: Young's modulus [MPa] (default 200000).
        :param g_modulus: shear modulus [MPa] (default 83333).
)doc", R"doc(        :param unit_mass: unit mass [kg/m3] (default 7850).
)doc", R"doc(        :param bar_surface: bar surface (default ribbed).
        :param fyk: characteristic yield strength [MPa]; default: the base material's.
        :param ftk_by_fyk: the factor k = ftk / fyk; default: the base material's.
        :param epsuk: characteristic strain at maximum load [1e-4]; default: the base material's.
        :param ftk: characteristic tensile strength [MPa]; default: the base material's.
        :param class_: class of reinforcement (default B).
        :param type_: type of reinforcement (default bars).
        :param fabrication: fabrication (default hot rolled).
        :param diagram_type: material diagram (default bilinear with an inclined top branch).
        )doc");

constexpr const char* kComponentDoc = R"doc(
        Creates a cross section made of one or more components.

        :param name: name of the cross section; default: empty.
        )doc";

// The keyword names listed here are not checked in this file: forward_cross_section_parameter
// hands on whatever keywords it receives, unchanged.
constexpr const char* kParameterDoc = R"doc(
        Creates a cross section defined by parameters.

        :param cross_section_type: the type of the cross section.
        :param material: a concrete material, made by ``create_matconcrete_ec2``.
        :param name: name of the cross section; default: empty.
        :param parameters: the dimensions of the cross section, as keyword arguments named as the
            program names them for the chosen type:

            - O: D
            - RECT: Width, Height
            - TRAPEZOID: H, Bb, Bt
            - IGN: H, Bh, Bs, Ts, Th, Tw
            - IGH: H, Bh, Bs, Ts, Th, Tw, Bfh, Tfh
            - BEAM_SHAPE_I_HAUNCH_CHAMFER: Bbf, Hbf, Hbfh, Bw, H, Htfh, Htf, Btf, Bwh
            - TG: Height, Width, TopFlangeWidth, WallWidth
            - TTFH: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch
            - TGREV: Height, Width, TopFlangeWidth, WallWidth
            - TCHAMFER_1: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch2, WallHaunch2
            - TCHAMFER_2: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch2, WallHaunch1,
              WallHaunch2
            - TWH: Height, Width, TopFlangeWidth, WallWidth, WallHaunch
            - TTFHREV: Height, Width, TopFlangeWidth, WallWidth, TopFlangeHaunch
            - TWHREV: Height, Width, TopFlangeWidth, WallWidth, WallHaunch
        )doc";

constexpr const char* kReinforcedDoc = R"doc(
        Creates a reinforced cross section.

        :param cross_section: a cross section, made by ``create_cross_section_parameter`` or
            ``create_cross_section_component``.
        :param name: name of the reinforced cross section; default: "R" followed by its number.
        )doc";

constexpr const char* kMemberDoc = R"doc(
        Creates a one-dimensional check member, to be used in ``add_check_section`` and
        ``add_member_data_ec2``.

        :param name: name of the check member; default: "M" and its number.
        )doc";

// The order documented here, add_check_section and then add_member_data_ec2 for the same member,
// is the precondition that kMemberDataDoc states from the other side.
constexpr const char* kSectionDoc = R"doc(
        Adds a section check on a check member. Call ``add_member_data_ec2`` for the member afterwards.

        :param check_member: the check member, made by ``create_check_member1d``.
        :param reinf_section: the reinforced cross section, made by ``create_reinforced_cross_section``.
        :param description: description (name) of the section; default: "S" followed by its number.
        )doc";

constexpr const char* kMemberDataDoc = R"doc(
        Adds the concrete member data of a check member that has been added to a check section.

        :param member: the check member.
        :param member_type: the structural type of the member; must suit the reinforced cross section
            of the check section.
        :param two_way_slab_type: the two-way slab type; must suit the reinforced cross section of the
            check section.
        :param calculation_setup: the calculation setup; default: the checks capacity N-M(-M), shear,
            interaction, stress limitation, crack width and detailing.
        :param coeff_kx_for_wmax: the coefficient kx that increases the limited crack width, Dutch
            national annex only; default 1.0.
        :param exposure_class_data: the exposure classes; default: no corrosion.
        :param creep_coefficient: the final value of the creep coefficient; default: calculated by the
            program.
        :param relative_humidity: the relative humidity [%]; default 65.
        )doc";

// Calls the check model's factory `Factory` on the object itself, with all of
// this call's arguments after `self` by position.
template <fixed_string Factory>
ref forward(const rt::Call& call) {
    // The argument array starts with self, which PyObject_VectorcallMethod uses as the receiver.
    // Every further argument of this call follows in declared order, by position, so the factory's
    // parameter order must match the declaration here. For example, add_check_section(member,
    // section) becomes self._add_check_section(member, section, description).
    std::vector<PyObject*> stack(call.size());
    for (std::size_t i = 0; i < call.size(); ++i) stack[i] = call[i];
    // No keyword names are passed, so nothing reaches the factory by keyword. The factory is
    // resolved on self at call time, so a subclass that overrides it is the one called.
    return rt::check(PyObject_VectorcallMethod(id<Factory>(), stack.data(), stack.size(), nullptr));
}

// The same for the parametric cross section: its collected keyword arguments go on as keywords.
ref forward_cross_section_parameter(const rt::Call& call) {
    auto [self, cross_section_type, material, name, parameters] = call.args<5>();
    // The bound method is fetched as an attribute so that the collected parameters can be passed
    // on as keywords, which the positional forward cannot do. For example, Width=2.0 and
    // Height=2.0 on a RECT call become self._create_cross_section_parameter(RECT, concrete, name,
    // Width=2.0, Height=2.0).
    ref factory = get<"_create_cross_section_parameter">(self);
    // Only the three named arguments go by position. The dictionary of extra keywords is passed
    // separately and is not merged with them.
    ref args = rt::tuple(ref::borrow(cross_section_type), ref::borrow(material), ref::borrow(name));
    return rt::call_with_keywords(factory.get(), args.get(), parameters);
}

// The factory's result is discarded and an empty reference is returned, matching the declared
// return of None. An error raised in the factory still propagates out of forward.
ref forward_member_data(const rt::Call& call) {
    forward<"_add_member_data_ec2">(call);
    return {};
}

}  // namespace

// Each public method wraps the _Model factory that has the same name with a leading underscore.
// OpenModel adds only the public names, signatures and documentation; the work is done by those
// factories on self.
const rt::Class open_model{
    .name = "OpenModel",
    .base = "_Model",
    .body = {
        public_model_init(kInitDoc),
        rt::Def("create_matconcrete_ec2", concrete_material_params(true), &forward<"_create_matconcrete_ec2">)
            .returns("MatConcreteEc2")
            .doc(kConcreteDoc),
        rt::Def("create_matreinforcement_ec2", reinforcement_material_params(true),
                &forward<"_create_matreinforcement_ec2">)
            .returns("MatReinforcementEc2")
            .doc(kReinforcementDoc),
        rt::Def("create_cross_section_component", {{"self"}, {"name", "str", rt::none}},
                &forward<"_create_cross_section_component">)
            .returns("CrossSectionComponent")
            .doc(kComponentDoc),
        rt::Def("create_cross_section_parameter",
                {{"self"},
                 {"cross_section_type", "CrossSectionType"},
                 {"material", "MatConcrete"},
                 {"name", "str", rt::none},
                 {"**parameters", "Any"}},
                &forward_cross_section_parameter)
            .returns("CrossSectionParameter")
            .doc(kParameterDoc),
        rt::Def("create_reinforced_cross_section",
                {{"self"}, {"cross_section", "CrossSection"}, {"name", "str", rt::none}},
                &forward<"_create_reinforced_cross_section">)
            .returns("ReinforcedCrossSection")
            .doc(kReinforcedDoc),
        rt::Def("create_check_member1d", {{"self"}, {"name", "str", rt::none}}, &forward<"_create_check_member1d">)
            .returns("CheckMember1D")
            .doc(kMemberDoc),
        rt::Def("add_check_section",
                {{"self"},
                 {"check_member", "CheckMember"},
                 {"reinf_section", "ReinforcedCrossSection"},
                 {"description", "str", rt::none}},
                &forward<"_add_check_section">)
            .returns("CheckSection")
            .doc(kSectionDoc),
        rt::Def("add_member_data_ec2", member_data_params(true),
                &forward_member_data)
            .returns("None")
            .doc(kMemberDataDoc),
    },
};

}  // namespace ostrel::kelda_xsc
