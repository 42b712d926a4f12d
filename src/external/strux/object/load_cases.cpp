// Load groups and the load cases filed in them.

#include "classes.hpp"

namespace ostrel::object {

namespace {

// ---- LoadGroup -----------------------------------------------------------------------------------

// `self.<Enum>.<Member>`: the group reads its enumerations through the instance.
template <fixed_string Enum, fixed_string Member>
ref own_member(PyObject* self) {
    // Looks the enumeration up as an attribute of the instance, then takes the member from it. The
    // lookup goes through the object's class at run time instead of naming a class as member<...>
    // does.
    ref enumeration = get<Enum>(self);
    return rt::getattr(enumeration.get(), id<Member>());
}

// `value in self.<Enum>`: the enumeration's own membership test.
template <fixed_string Enum>
bool in_own_enumeration(PyObject* self, PyObject* value) {
    // PySequence_Contains gives 1, 0, or -1 on error, and its result passes through rt::check
    // before being compared with zero.
    ref enumeration = get<Enum>(self);
    return rt::check(PySequence_Contains(enumeration.get(), value)) != 0;
}

// Six values: self, object_id, name and the three declared parameters.
ref load_group_init(const rt::Call& call) {
    auto [self, object_id, name, load_option, relation, load_type] = call.args<6>();
    init_base(call, object_id, name);
    // load_option is stored before the branches below. An unrecognised option therefore raises
    // after load_option has already been written.
    set<"load_option">(self, load_option);
    // Each option fixes what relation and load_type may be. PERMANENT ignores both arguments and
    // stores None. VARIABLE requires both to be valid members. ACCIDENTAL forces relation to
    // EXCLUSIVE. SEISMIC accepts only EXCLUSIVE or TOGETHER. For example, SEISMIC with
    // relation=STANDARD raises, and ACCIDENTAL with relation=TOGETHER stores EXCLUSIVE.
    if (equals(load_option, own_member<"LoadOption", "PERMANENT">(self).get())) {
        set<"_relation">(self, Py_None);
        set<"_load_type">(self, Py_None);
    } else if (equals(load_option, own_member<"LoadOption", "VARIABLE">(self).get())) {
        // Both values are tested by membership in this group's own enumerations. Each is stored
        // only after its own test passes.
        if (!in_own_enumeration<"RelationOption">(self, relation))
            value_error({"Relation type '", relation, "' is not a valid option'"});
        set<"_relation">(self, relation);
        if (!in_own_enumeration<"LoadTypeOption">(self, load_type))
            value_error({"Load type '", load_type, "' is not a valid option'"});
        set<"_load_type">(self, load_type);
    } else if (equals(load_option, own_member<"LoadOption", "ACCIDENTAL">(self).get())) {
        // The relation argument is ignored for accidental groups.
        set<"_relation">(self, own_member<"RelationOption", "EXCLUSIVE">(self).get());
        set<"_load_type">(self, Py_None);
    } else if (equals(load_option, own_member<"LoadOption", "SEISMIC">(self).get())) {
        if (not_equal(relation, own_member<"RelationOption", "EXCLUSIVE">(self).get()) &&
            not_equal(relation, own_member<"RelationOption", "TOGETHER">(self).get()))
            value_error({"Relation type '", relation, "' is not valid in combination with load type 'seismic'"});
        set<"_relation">(self, relation);
        set<"_load_type">(self, Py_None);
    } else {
        // Reached only for a load_option equal to none of the four LoadOption members.
        value_error({"Load option '", load_option, "' is currently not implemented"});
    }
    return {};
}

// The member's value, or None for no member.
ref value_or_none(const ref& member) {
    // The serializer uses this because relation and load_type are None in several branches of
    // load_group_init. None is passed through unchanged, and anything else is converted by
    // value_of.
    if (is_none(member.get())) return member;
    return value_of(member.get());
}

// All three keys are always written. A PERMANENT group, for example, writes relation and load_type
// as None.
ref load_group_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return Properties()
        .put<"relation">(value_or_none(get<"relation">(self)))
        .put_value<"load_option">(get<"load_option">(self))
        .put<"load_type">(value_or_none(get<"load_type">(self)))
        .done();
}

// ---- LoadCase ------------------------------------------------------------------------------------

ref load_case_init(const rt::Call& call) {
    // Base constructor, reached from subclasses through init_load_case. The unpacking must match
    // the order description, action_type, load_group, which is also the order init_load_case
    // passes.
    auto [self, object_id, name, description, action_type, load_group] = call.args<6>();
    init_base(call, object_id, name);
    set<"description">(self, description);
    set<"_load_group">(self, load_group);
    set<"action_type">(self, action_type);
    return {};
}

// The bodies of the abstract properties, and the properties that a kind of
// load case does not have.
ref nothing(const rt::Call&) { return ref::borrow(Py_None); }

// `super().__init__(object_id, name, description, action_type, load_group)`
void init_load_case(const rt::Call& call, PyObject* object_id, PyObject* name, PyObject* description,
                    const ref& action_type, PyObject* load_group) {
    // The subclass supplies action_type itself, so it is never a subclass parameter. This call
    // runs LoadCase's __init__, which in turn calls init_base; the subclass initialisers do not
    // call init_base directly.
    call.call_super(id<"__init__">(), {object_id, name, description, action_type.get(), load_group});
}

// The stored form of a load case's common part.
Properties load_case_properties(PyObject* self) {
    // Reads load_type through the property, which each concrete subclass overrides. The object is
    // returned by value so each serializer can append its own keys before done().
    Properties properties;
    properties.put_value<"action_type">(get<"action_type">(self))
        .put<"description">(get<"description">(self))
        .put_id<"load_group">(get<"_load_group">(self))
        .put_value<"load_type">(get<"load_type">(self));
    return properties;
}

// Shared by both initialisers when a PRIMARY_EFFECT load type comes without a primary_effect.
constexpr const char* kPrimaryEffectMessage = "Primary effect must be a valid load case'";

// ---- PermanentLoadCase ---------------------------------------------------------------------------

ref permanent_load_case_init(const rt::Call& call) {
    // action_type is not a parameter here; it is fixed to PERMANENT in the next call.
    auto [self, object_id, name, description, load_group, load_type, direction, primary_effect] = call.args<8>();
    // Runs first, so the base attributes exist before this subclass adds its own.
    init_load_case(call, object_id, name, description, member<"LoadCase", "ActionType", "PERMANENT">(call),
                   load_group);
    set<"_load_type">(self, load_type);
    // The load type decides which optional argument is kept. SELF_WEIGHT keeps direction,
    // PRIMARY_EFFECT keeps primary_effect (and requires it), and any other type clears both. A
    // STANDARD case passed direction=NEG_Z therefore stores direction as None.
    if (is_member<"LoadCase", "PermanentLoadType", "SELF_WEIGHT">(call, load_type)) {
        set<"_direction">(self, direction);
        set<"_primary_effect">(self, Py_None);
    } else if (is_member<"LoadCase", "PermanentLoadType", "PRIMARY_EFFECT">(call, load_type)) {
        if (is_none(primary_effect)) rt::raise(PyExc_ValueError, kPrimaryEffectMessage);
        set<"_direction">(self, Py_None);
        set<"_primary_effect">(self, primary_effect);
    } else {
        set<"_direction">(self, Py_None);
        set<"_primary_effect">(self, Py_None);
    }
    return {};
}

// direction and primary_effect are written only when set, and primary_effect is written by id.
ref permanent_load_case_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return load_case_properties(self)
        .put_value_if_set<"direction">(get<"direction">(self))
        .put_id_if_set<"primary_effect">(get<"primary_effect">(self))
        .done();
}

// ---- VariableLoadCase ----------------------------------------------------------------------------

ref variable_load_case_init(const rt::Call& call) {
    // Ten values: self, object_id, name and the seven declared parameters.
    auto [self, object_id, name, description, load_group, load_type, specification, duration, primary_effect,
          master] = call.args<10>();
    init_load_case(call, object_id, name, description, member<"LoadCase", "ActionType", "VARIABLE">(call),
                   load_group);
    // primary_effect and duration start as None and are overwritten only by the branches below
    // that require them.
    set<"_load_type">(self, load_type);
    set<"_master">(self, master);
    set<"_primary_effect">(self, Py_None);
    set<"_duration">(self, Py_None);
    // A PRIMARY_EFFECT case must have primary_effect, and its specification is forced to STANDARD
    // whatever was passed.
    if (is_member<"LoadCase", "VariableLoadType", "PRIMARY_EFFECT">(call, load_type)) {
        if (is_none(primary_effect)) rt::raise(PyExc_ValueError, kPrimaryEffectMessage);
        set<"_primary_effect">(self, primary_effect);
        set<"_specification">(self, member<"LoadCase", "Specification", "STANDARD">(call).get());
    } else {
        // Every other load type must pass a specification. The error message embeds the rejected
        // value, which here is None.
        if (is_none(specification)) value_error({"Specification '", specification, "' is not a valid option'"});
        set<"_specification">(self, specification);
    }
    // A duration is required and stored only with the STANDARD specification. For example, STATIC
    // with TEMPERATURE and duration=LONG stores duration as None.
    if (is_member<"LoadCase", "Specification", "STANDARD">(call, specification)) {
        if (is_none(duration)) value_error({"Duration '", duration, "' is not a valid option'"});
        set<"_duration">(self, duration);
    }
    return {};
}

// The four optional keys are written only when set; master is written unchanged and primary_effect
// by id.
ref variable_load_case_serialize_properties(const rt::Call& call) {
    PyObject* self = call[0];
    return load_case_properties(self)
        .put_value_if_set<"specification">(get<"specification">(self))
        .put_value_if_set<"duration">(get<"duration">(self))
        .put_if_set<"master">(get<"master">(self))
        .put_id_if_set<"primary_effect">(get<"primary_effect">(self))
        .done();
}

}  // namespace

// relation and load_type default to None, and load_group_init decides per load option whether each
// is required, forced or cleared. The LoadTypeOption values are not contiguous, so code should
// compare members rather than count positions.
const rt::Class load_group{
    .name = "LoadGroup",
    .base = "StruxObject",
    .body = {
        rt::Enumeration{
            .name = "LoadOption",
            .members = {{"PERMANENT", 0}, {"VARIABLE", 1}, {"ACCIDENTAL", 2}, {"SEISMIC", 3}},
        },
        rt::Enumeration{
            .name = "RelationOption",
            .members = {{"STANDARD", 0}, {"EXCLUSIVE", 1}, {"TOGETHER", 2}},
        },
        rt::Enumeration{
            .name = "LoadTypeOption",
            .members = {{"CAT_A", 0},
                        {"CAT_B", 1},
                        {"CAT_C", 2},
                        {"CAT_D", 3},
                        {"CAT_E", 4},
                        {"CAT_F", 5},
                        {"CAT_G", 6},
                        {"CAT_H", 7},
                        {"SNOW", 8},
                        {"WIND", 11},
                        {"TEMPERATURE", 12},
                        {"RAIN_WATER", 20},
                        {"CONSTRUCTION_LOADS", 21}},
            .doc = member_list({{"CAT_A", "Domestic"},
                                {"CAT_B", "Offices"},
                                {"CAT_C", "Congregation"},
                                {"CAT_D", "Shopping"},
                                {"CAT_E", "Storage"},
                                {"CAT_F", "Vehicle <30kN"},
                                {"CAT_G", "Vehicle >30kN"},
                                {"CAT_H", "Roofs"},
                                {"SNOW", "Snow"},
                                {"WIND", "Wind"},
                                {"TEMPERATURE", "Temperature"},
                                {"RAIN_WATER", "Rain water"},
                                {"CONSTRUCTION_LOADS", "Construction loads"}}),
        },
        rt::Def("__init__",
                object_params({{"load_option", "LoadOption"},
                               {"relation", "RelationOption", rt::none},
                               {"load_type", "LoadTypeOption", rt::none}}),
                &load_group_init)
            .doc(factory_doc("create_load_group"))
            .super_call(),
        property("relation", &stored<"_relation">, "Optional['LoadGroup.RelationOption']"),
        property("load_type", &stored<"_load_type">, "Optional['LoadGroup.LoadTypeOption']"),
        serializer(&load_group_serialize_properties),
    },
};

// The enumerations defined here are shared by both subclasses through member<"LoadCase", ...>.
// __init__ and the six listed properties are abstract with placeholder bodies, and each concrete
// subclass redefines all six.
const rt::Class load_case{
    .name = "LoadCase",
    .base = "StruxObject",
    .doc = " Abstract base class of all load cases. ",
    .body = {
        rt::Enumeration{.name = "ActionType", .members = {{"PERMANENT", 0}, {"VARIABLE", 1}}},
        rt::Enumeration{.name = "PermanentLoadType",
                        .members = {{"SELF_WEIGHT", 0}, {"STANDARD", 1}, {"PRIMARY_EFFECT", 2}}},
        rt::Enumeration{.name = "VariableLoadType", .members = {{"STATIC", 0}, {"PRIMARY_EFFECT", 1}}},
        rt::Enumeration{
            .name = "Specification",
            .members = {{"STANDARD", 100}, {"TEMPERATURE", 101}, {"STATIC_WIND", 102}, {"EARTHQUAKE", 103}, {"SNOW", 104}},
        },
        rt::Enumeration{.name = "Duration",
                        .members = {{"LONG", 0}, {"MEDIUM", 1}, {"SHORT", 2}, {"INSTANTANEOUS", 3}}},
        rt::Enumeration{
            .name = "Direction",
            .members = {{"NEG_Z", 0}, {"POS_Z", 1}, {"NEG_Y", 2}, {"POS_Y", 3}, {"NEG_X", 4}, {"POS_X", 5}},
            .doc = member_list({{"NEG_Z", "-Z"}, {"POS_Z", "+Z"}, {"NEG_Y", "-Y"}, {"POS_Y", "+Y"}, {"NEG_X", "-X"}, {"POS_X", "+X"}}),
        },
        rt::Def("__init__",
                object_params({{"description", "str"},
                               {"action_type", "ActionType"},
                               {"load_group", "LoadGroup"}}),
                &load_case_init)
            .abstract()
            .super_call(),
        property("load_group", &stored<"_load_group">, "LoadGroup"),
        rt::Def("load_type", {{"self"}}, &nothing)
            .returns("Union['LoadCase.PermanentLoadType', 'LoadCase.VariableLoadType']")
            .abstract()
            .property(),
        rt::Def("direction", {{"self"}}, &nothing).returns("Optional['LoadCase.Direction']").abstract().property(),
        rt::Def("specification", {{"self"}}, &nothing)
            .returns("Optional['LoadCase.Specification']")
            .abstract()
            .property(),
        rt::Def("duration", {{"self"}}, &nothing).returns("Optional['LoadCase.Duration']").abstract().property(),
        rt::Def("master", {{"self"}}, &nothing).returns("Optional[str]").abstract().property(),
        rt::Def("primary_effect", {{"self"}}, &nothing).returns("Optional['LoadCase']").abstract().property(),
    },
};

// specification, duration and master always read as None for permanent cases.
const rt::Class permanent_load_case{
    .name = "PermanentLoadCase",
    .base = "LoadCase",
    .body = {
        rt::Def("__init__",
                object_params({{"description", "str"},
                               {"load_group", "LoadGroup"},
                               {"load_type", "LoadCase.PermanentLoadType"},
                               {"direction", "LoadCase.Direction", rt::none},
                               {"primary_effect", "LoadCase", rt::none}}),
                &permanent_load_case_init)
            .doc(factory_doc("create_permanent_load_case"))
            .super_call(),
        property("load_type", &stored<"_load_type">, "LoadCase.PermanentLoadType"),
        property("direction", &stored<"_direction">, "Optional[LoadCase.Direction]"),
        property("specification", &nothing, "None"),
        property("duration", &nothing, "None"),
        property("master", &nothing, "None"),
        property("primary_effect", &stored<"_primary_effect">, "Optional['LoadCase']"),
        serializer(&permanent_load_case_serialize_properties),
    },
};

// direction always reads as None for variable cases, and master is passed through unchanged from
// the argument.
const rt::Class variable_load_case{
    .name = "VariableLoadCase",
    .base = "LoadCase",
    .body = {
        rt::Def("__init__",
                object_params({{"description", "str"},
                               {"load_group", "LoadGroup"},
                               {"load_type", "LoadCase.VariableLoadType"},
                               {"specification", "LoadCase.Specification", rt::none},
                               {"duration", "LoadCase.Duration", rt::none},
                               {"primary_effect", "LoadCase", rt::none},
                               {"master", "str", rt::none}}),
                &variable_load_case_init)
            .doc(factory_doc("create_variable_load_case"))
            .super_call(),
        property("load_type", &stored<"_load_type">, "LoadCase.VariableLoadType"),
        property("master", &stored<"_master">, "Optional[str]"),
        property("specification", &stored<"_specification">, "Optional[LoadCase.Specification]"),
        property("duration", &stored<"_duration">, "Optional[LoadCase.Duration]"),
        property("direction", &nothing, "None"),
        property("primary_effect", &stored<"_primary_effect">, "Optional['LoadCase']"),
        serializer(&variable_load_case_serialize_properties),
    },
};

}  // namespace ostrel::object
