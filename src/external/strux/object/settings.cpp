// Settings of a whole structural model (project data, mesh setup, solver
// setup) and updates of the concrete materials of the template project.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// The settings objects all carry number 1 and the empty name.
void init_as_setting(const rt::Call& call) {
    // Both refs own their objects and outlive the init_base call, which receives only borrowed
    // pointers through get().
    ref number = rt::new_int(1);
    ref empty = rt::new_str("");
    init_base(call, number.get(), empty.get());
}

// ---- ProjectData ---------------------------------------------------------------------------------

ref project_data_init(const rt::Call& call) {
    // Only keyword arguments reach here. ProjectData's __init__ starts with "*" and takes no
    // object_id or name, because init_as_setting supplies number 1 and the empty name.
    auto [self, name, part, description, author, date] = call.args<6>();
    init_as_setting(call);
    // The project name is kept in name_, apart from the empty name handed to init_base, and it is
    // serialized under the key name_ as well.
    set<"name_">(self, name);
    set<"part">(self, part);
    set<"description">(self, description);
    set<"author">(self, author);
    set<"date">(self, date);
    return {};
}

// Each of the five fields defaults to None in the constructor and is written only through
// put_if_set.
ref project_data_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_if_set<"name_">(get<"name_">(self))
        .put_if_set<"part">(get<"part">(self))
        .put_if_set<"description">(get<"description">(self))
        .put_if_set<"author">(get<"author">(self))
        .put_if_set<"date">(get<"date">(self))
        .done();
}

// ---- MeshSetup -----------------------------------------------------------------------------------

ref mesh_setup_init(const rt::Call& call) {
    // All three parameters are keyword-only and have number defaults in mesh_setup's parameter
    // list, so omitted arguments still arrive bound here.
    auto [self, average_1d, average_2d, division_2d_1d] = call.args<4>();
    init_as_setting(call);
    set<"average_1d">(self, average_1d);
    set<"average_2d">(self, average_2d);
    set<"division_2d_1d">(self, division_2d_1d);
    return {};
}

// The keys are written in reverse constructor order. The unconditional put matches defaults of
// 1.0, 1.0 and 50 rather than None.
ref mesh_setup_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put<"division_2d_1d">(get<"division_2d_1d">(self))
        .put<"average_2d">(get<"average_2d">(self))
        .put<"average_1d">(get<"average_1d">(self))
        .done();
}

// ---- SolverSetup ---------------------------------------------------------------------------------

// A value that is given (true) must equal one of the two words.
bool given_but_neither(PyObject* value, const char* first, const char* second) {
    // None and other false values count as not given and pass. Trace with first mindlin and second
    // kirchhoff: mindlin returns false at the first comparison. kirchhoff fails that comparison
    // and returns !true, which is false. Any other true value, such as plate, returns true, and
    // the caller raises.
    if (!rt::truth(value)) return false;
    // Each temporary string ref lives until the end of its full expression, so equals compares
    // against a live object.
    if (equals(value, rt::new_str(first).get())) return false;
    return !equals(value, rt::new_str(second).get());
}

ref solver_setup_init(const rt::Call& call) {
    auto [self, neglect_shear_force_deformation, bending_theory, solver_type, number_of_sections,
          reinforcement_coefficient] = call.args<6>();
    init_as_setting(call);
    // Both checks run after init_as_setting but before any solver attribute is stored, so a
    // rejected value leaves the five attributes unset.
    if (given_but_neither(bending_theory, "mindlin", "kirchhoff"))
        rt::raise(PyExc_ValueError, "'bending_theory' should be one of 'mindlin' | 'kirchhoff'");
    if (given_but_neither(solver_type, "direct", "iterative"))
        rt::raise(PyExc_ValueError, "'solver_type' should be one of 'direct' | 'iterative'");
    // number_of_sections and reinforcement_coefficient are stored unchecked; only the two string
    // options have a fixed set of words.
    set<"neglect_shear_force_deformation">(self, neglect_shear_force_deformation);
    set<"bending_theory">(self, bending_theory);
    set<"solver_type">(self, solver_type);
    set<"number_of_sections">(self, number_of_sections);
    set<"reinforcement_coefficient">(self, reinforcement_coefficient);
    return {};
}

ref solver_setup_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_if_set<"neglect_shear_force_deformation">(get<"neglect_shear_force_deformation">(self))
        .put_if_set<"bending_theory">(get<"bending_theory">(self))
        .put_if_set<"solver_type">(get<"solver_type">(self))
        .put_if_set<"number_of_sections">(get<"number_of_sections">(self))
        .put_if_set<"reinforcement_coefficient">(get<"reinforcement_coefficient">(self))
        .done();
}

// ---- Concrete ------------------------------------------------------------------------------------

ref concrete_init(const rt::Call& call) {
    // Fourteen names: self, object_id, name, part and the ten material values. fck follows the "*"
    // marker, so callers must pass it by keyword.
    auto [self, object_id, name, part, thermal_expansion, unit_mass, wet_density, e_modulus, poisson, g_modulus,
          log_decrement, specific_heat, thermal_conductivity, fck] = call.args<14>();
    init_base(call, object_id, name);
    // part goes to _part, which the class exposes as ec_part and the serializer writes under the
    // key part.
    set<"_part">(self, part);
    set<"thermal_expansion">(self, thermal_expansion);
    set<"unit_mass">(self, unit_mass);
    set<"wet_density">(self, wet_density);
    set<"e_modulus">(self, e_modulus);
    set<"poisson">(self, poisson);
    set<"g_modulus">(self, g_modulus);
    set<"log_decrement">(self, log_decrement);
    set<"specific_heat">(self, specific_heat);
    set<"thermal_conductivity">(self, thermal_conductivity);
    set<"fck">(self, fck);
    return {};
}

// Unlike the settings serializers, every key here uses an unconditional form, including the
// material values whose constructor default is None.
ref concrete_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put_value<"part">(get<"_part">(self))
        .put<"thermal_expansion">(get<"thermal_expansion">(self))
        .put<"unit_mass">(get<"unit_mass">(self))
        .put<"wet_density">(get<"wet_density">(self))
        .put<"e_modulus">(get<"e_modulus">(self))
        .put<"poisson">(get<"poisson">(self))
        .put<"g_modulus">(get<"g_modulus">(self))
        .put<"log_decrement">(get<"log_decrement">(self))
        .put<"specific_heat">(get<"specific_heat">(self))
        .put<"thermal_conductivity">(get<"thermal_conductivity">(self))
        .put<"fck">(get<"fck">(self))
        .done();
}

// Laid out as an __init__ docstring, with a leading space, blank lines and eight-space indents,
// and passed to .doc in project_data.
constexpr const char* kProjectDataInitDoc =
    " ::version(v13.1.0)\n"
    "\n"
    "        Basic project data.\n"
    "\n"
    "        :param name: Project name (default: as defined in ESA model)\n"
    "        :param part: Project part name (default: as defined in ESA model)\n"
    "        :param description: Project description (default: as defined in ESA model)\n"
    "        :param author: Name of the author (default: as defined in ESA model)\n"
    "        :param date: Date of the last modification (default: as defined in ESA model)\n"
    "        ";

// The defaults it states match the rt::real and rt::integer defaults in mesh_setup's parameter
// list.
constexpr const char* kMeshSetupInitDoc =
    " Mesh settings parameters.\n"
    "\n"
    "        :param average_1d: Average size of cables, tendons, elements on subsoil, nonlinear soil spring [m] "
    "(default: 1.0).\n"
    "        :param average_2d: Average size of 2d element/curved element [m] (default: 1.0).\n"
    "        :param division_2d_1d: Division for 2D-1D upgrade (default: 50).\n"
    "        ";

// Lists the only accepted words for bending_theory and solver_type, the same pairs that
// given_but_neither enforces in solver_setup_init.
constexpr const char* kSolverSetupInitDoc =
    " ::version(v13.1.0)\n"
    "\n"
    "        Solver setup.\n"
    "\n"
    "        :param neglect_shear_force_deformation: Neglect shear force deformation (default: as defined in ESA "
    "model)\n"
    "        :param bending_theory: Bending theory of plate/shell analysis ('mindlin' | 'kirchhoff') (default: as "
    "defined in ESA model)\n"
    "        :param solver_type: Type of solver ('direct' | 'iterative') (default: as defined in ESA model)\n"
    "        :param number_of_sections: Number of sections on average member (default: as defined in ESA model)\n"
    "        :param reinforcement_coefficient: Coefficient for reinforcement (default: as defined in ESA model)\n"
    "        ";

}  // namespace

// Spells out self and "*" directly instead of using object_params, so there is no object_id or
// name parameter; init_as_setting fills both.
const rt::Class project_data{
    .name = "ProjectData",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"*"},
                 {"name", "str", rt::none},
                 {"part", "str", rt::none},
                 {"description", "str", rt::none},
                 {"author", "str", rt::none},
                 {"date", "str", rt::none}},
                &project_data_init)
            .doc(kProjectDataInitDoc)
            .super_call(),
        serializer(&project_data_serialize_properties),
    },
};

// The defaults 1.0, 1.0 and 50 come from rt::real and rt::integer, so a MeshSetup built without
// arguments has all three values for its unconditional serializer.
const rt::Class mesh_setup{
    .name = "MeshSetup",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"*"},
                 {"average_1d", "float", rt::real(1.0)},
                 {"average_2d", "float", rt::real(1.0)},
                 {"division_2d_1d", "int", rt::integer(50)}},
                &mesh_setup_init)
            .doc(kMeshSetupInitDoc)
            .super_call(),
        serializer(&mesh_setup_serialize_properties),
    },
};

// Every option defaults to None, and given_but_neither lets None pass, so a SolverSetup built
// without arguments raises nothing.
const rt::Class solver_setup{
    .name = "SolverSetup",
    .base = "StruxObject",
    .body = {
        rt::Def("__init__",
                {{"self"},
                 {"*"},
                 {"neglect_shear_force_deformation", "bool", rt::none},
                 {"bending_theory", "str", rt::none},
                 {"solver_type", "str", rt::none},
                 {"number_of_sections", "float", rt::none},
                 {"reinforcement_coefficient", "float", rt::none}},
                &solver_setup_init)
            .doc(kSolverSetupInitDoc)
            .super_call(),
        serializer(&solver_setup_serialize_properties),
    },
};

// ECPart is an enumeration nested in Concrete. part is the only listed parameter without a
// default.
const rt::Class concrete{
    .name = "Concrete",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{
            .name = "ECPart",
            .members = {{"GENERAL", 0}, {"BRIDGES", 1}},
            .doc = member_list({{"GENERAL", "concrete EN 1992-1-1"}, {"BRIDGES", "concrete EN 1992-2"}}),
        },
        rt::Def("__init__",
                object_params({{"part", "ECPart"},
                               {"thermal_expansion", "float", rt::none},
                               {"unit_mass", "float", rt::none},
                               {"wet_density", "float", rt::none},
                               {"e_modulus", "float", rt::none},
                               {"poisson", "float", rt::none},
                               {"g_modulus", "float", rt::none},
                               {"log_decrement", "float", rt::none},
                               {"specific_heat", "float", rt::none},
                               {"thermal_conductivity", "float", rt::none},
                               {"*"},
                               {"fck", "float", rt::none}}),
                &concrete_init)
            .doc(factory_doc("update_concrete_material"))
            .super_call(),
        property("ec_part", &stored<"_part">, "'Concrete.ECPart'"),
        serializer(&concrete_serialize_properties),
    },
};

}  // namespace ostrel::object
