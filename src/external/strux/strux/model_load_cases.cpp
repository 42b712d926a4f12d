// Factories of the model for what organises the loads: load groups, permanent
// and variable load cases (one numbering), linear and nonlinear combinations
// and result classes.

#include "model_loads.hpp"

namespace ostrel::strux {

namespace {

// ---- behaviour -----------------------------------------------------------------------------------

ref create_load_group(const rt::Call& call) {
    // call.args<5>() returns the arguments in the order of the parameter list declared for
    // create_load_group in load_case_factories, self first. Each binding here takes its meaning
    // from its position, so the two lists must change together.
    auto [self, name, load_option, relation, load_type] = call.args<5>();
    // The group is stored in load_groups, the collection that both load case factories check
    // against. nullptr stands where other factories pass a prefix; name is a required parameter
    // here with no documented default. relation and load_type are passed on even when they are
    // left at None.
    return build<"LoadGroup">(call, Collection::load_groups, name, nullptr, {load_option, relation, load_type});
}

// These messages go to the checks below. Both load case factories share them, so the wording is
// the same for either kind of case.
constexpr const char* kLoadGroupMissing = "Load group not defined in current model";
constexpr const char* kPrimaryEffectMissing = "Primary effect load case not defined in current model";

ref create_permanent_load_case(const rt::Call& call) {
    // The binding follows the declared order, with direction and primary_effect last and both
    // defaulting to None.
    auto [self, name, description, load_group, load_type, direction, primary_effect] = call.args<7>();
    // The load group must already be held by the model, so groups are made before the cases placed
    // in them.
    require(self, Collection::load_groups, load_group, kLoadGroupMissing);
    // A primary effect is looked up in load_cases, the one collection that permanent and variable
    // cases both join, so either kind may serve. It is checked only when given.
    require_if_given(self, Collection::load_cases, primary_effect, kPrimaryEffectMissing);
    // The value list keeps the declared order without self and name, which build takes on its own.
    return build<"PermanentLoadCase">(call, Collection::load_cases, name, nullptr,
                                      {description, load_group, load_type, direction, primary_effect});
}

ref create_variable_load_case(const rt::Call& call) {
    // The checks are the same as for the permanent case. specification and duration sit between
    // load_type and primary_effect, and both default to None.
    auto [self, name, description, load_group, load_type, specification, duration, primary_effect] = call.args<8>();
    require(self, Collection::load_groups, load_group, kLoadGroupMissing);
    require_if_given(self, Collection::load_cases, primary_effect, kPrimaryEffectMissing);
    // This is stored in load_cases too, so a combination may list permanent and variable cases
    // side by side.
    return build<"VariableLoadCase">(call, Collection::load_cases, name, nullptr,
                                     {description, load_group, load_type, specification, duration, primary_effect});
}

constexpr const char* kLoadCasesMissing = "One or more load cases not defined in current model";

ref create_load_combination(const rt::Call& call) {
    auto [self, name, load_type, load_cases, description] = call.args<5>();
    // load_cases is declared as Dict[LoadCase, float] and handed whole to require_each. Iterating
    // a Python dict yields its keys, which are the load cases, not the coefficients.
    require_each(self, Collection::load_cases, load_cases, kLoadCasesMissing);
    // description is keyword-only and defaults to None. The name given to build corresponds to it,
    // the last entry of the value list.
    return build<"LoadCombination">(call, Collection::load_combinations, name, nullptr,
                                    {load_type, load_cases, description}, rt::names<"description">());
}

ref create_nonlinear_load_combination(const rt::Call& call) {
    // Here load_type comes first and name is keyword-only with a None default, unlike
    // create_load_combination, so the binding order differs too.
    auto [self, load_type, load_cases, name, description] = call.args<5>();
    require_each(self, Collection::load_cases, load_cases, kLoadCasesMissing);
    // Both combination factories hand their class the same value order, load_type, load_cases,
    // description, despite their different signatures. The prefix "NC" matches the documented
    // default name 'NC{i}'.
    return build<"NonLinearLoadCombination">(call, Collection::nonlinear_load_combinations, name, "NC",
                                             {load_type, load_cases, description}, rt::names<"description">());
}

// The given list when it tests true, else a new empty one.
ref list_or_new(PyObject* items) {
    // Truth is tested the Python way, so None and an empty list both fall through to a new empty
    // list. Anything non-empty is passed on as given, list or not.
    if (rt::truth(items)) return ref::borrow(items);
    return rt::check(PyList_New(0));
}

ref create_result_class(const rt::Call& call) {
    auto [self, name, combinations_arg, nonlinear_arg] = call.args<4>();
    // Both arguments default to None and go through list_or_new first, so neither require_each nor
    // ResultClass is handed None. A missing or empty argument gives a check over nothing.
    ref combinations = list_or_new(combinations_arg);
    // Linear and nonlinear combinations live in separate collections, so each argument is checked
    // against its own, the linear list first.
    require_each(self, Collection::load_combinations, combinations.get(),
                 "One or more load combinations not defined in current model");
    ref nonlinear = list_or_new(nonlinear_arg);
    require_each(self, Collection::nonlinear_load_combinations, nonlinear.get(),
                 "One or more nonlinear load combinations not defined in current model");
    // The class receives the normalised lists, not the raw arguments.
    return build<"ResultClass">(call, Collection::result_classes, name, nullptr, {combinations.get(), nonlinear.get()});
}

}  // namespace

// ---- declarations --------------------------------------------------------------------------------

Members load_case_factories() {
    // Each Def names a parameter, gives its type as text and, when it is optional, a default, with
    // rt::none for None. The create_ function behind it reads the arguments by position in this
    // order.
    Members defs;
    defs.push_back(rt::Def("create_load_group",
                           {{"self"},
                            {"name", "str"},
                            {"load_option", "LoadGroup.LoadOption"},
                            {"relation", "LoadGroup.RelationOption", rt::none},
                            {"load_type", "LoadGroup.LoadTypeOption", rt::none}},
                           &create_load_group)
                       .returns("LoadGroup")
                       .doc(method_doc("", {
                           {"name", "name of the load group as shown in Strux"},
                           {"load_option", "load option type"},
                           {"relation", "relation type"},
                           {"load_type", "load type"},
                       })));
    defs.push_back(rt::Def("create_permanent_load_case",
                           {{"self"},
                            {"name", "str"},
                            {"description", "str"},
                            {"load_group", "LoadGroup"},
                            {"load_type", "LoadCase.PermanentLoadType"},
                            {"direction", "LoadCase.Direction", rt::none},
                            {"primary_effect", "LoadCase", rt::none}},
                           &create_permanent_load_case)
                       .returns("PermanentLoadCase")
                       .doc(method_doc("", {
                           {"name", "name of the load case as shown in Strux"},
                           {"description", "description of the load case as shown in Strux"},
                           {"load_group", "load group (created by :meth:`create_load_group`) in which the load case "
                                          "is placed"},
                           {"load_type", "permanent load type"},
                           {"direction", "direction of the load, for load type SELF_WEIGHT"},
                           {"primary_effect", "a previously created load case, for load type PRIMARY_EFFECT"},
                       })));
    defs.push_back(rt::Def("create_variable_load_case",
                           {{"self"},
                            {"name", "str"},
                            {"description", "str"},
                            {"load_group", "LoadGroup"},
                            {"load_type", "LoadCase.VariableLoadType"},
                            {"specification", "LoadCase.Specification", rt::none},
                            {"duration", "LoadCase.Duration", rt::none},
                            {"primary_effect", "LoadCase", rt::none}},
                           &create_variable_load_case)
                       .returns("VariableLoadCase")
                       .doc(method_doc("", {
                           {"name", "name of the load case as shown in Strux"},
                           {"description", "description of the load case as shown in Strux"},
                           {"load_group", "load group (created by :meth:`create_load_group`) in which the load case "
                                          "is placed"},
                           {"load_type", "variable load type"},
                           {"specification", "specification type"},
                           {"duration", "duration type"},
                           {"primary_effect", "a previously created load case, for load type PRIMARY_EFFECT"},
                       })));
    // The bare "*" entry, as in a Python signature, makes the parameters after it keyword-only.
    // call.args does not count it, so the five other entries match call.args<5>().
    defs.push_back(rt::Def("create_load_combination",
                           {{"self"},
                            {"name", "str"},
                            {"load_type", "LoadCombination.Type"},
                            {"load_cases", "Dict[LoadCase, float]"},
                            {"*"},
                            {"description", "str", rt::none}},
                           &create_load_combination)
                       .returns("LoadCombination")
                       .doc(method_doc("", {
                           {"name", "name of the combination as shown in Strux"},
                           {"load_type", "type of combination"},
                           {"load_cases", "dictionary of previously created load cases, each mapped to its coefficient"},
                           {"description", "description of the combination"},
                       })));
    // name comes after "*" with a None default, so this is the only factory in this list whose
    // name may be left out.
    defs.push_back(rt::Def("create_nonlinear_load_combination",
                           {{"self"},
                            {"load_type", "NonLinearLoadCombination.Type"},
                            {"load_cases", "Dict[LoadCase, float]"},
                            {"*"},
                            {"name", "str", rt::none},
                            {"description", "str", rt::none}},
                           &create_nonlinear_load_combination)
                       .returns("NonLinearLoadCombination")
                       .doc(method_doc("", {
                           {"load_type", "type of combination"},
                           {"load_cases", "dictionary of previously created load cases, each mapped to its coefficient"},
                           {"name", "name of the combination as shown in Strux (default: 'NC{i}')"},
                           {"description", "description of the combination"},
                       })));
    // Both combination lists are optional. create_result_class turns a None or empty one into a
    // new empty list.
    defs.push_back(rt::Def("create_result_class",
                           {{"self"},
                            {"name", "str"},
                            {"combinations", "List[LoadCombination]", rt::none},
                            {"nonlinear_combinations", "List[NonLinearLoadCombination]", rt::none}},
                           &create_result_class)
                       .returns("ResultClass")
                       .doc(method_doc("", {
                           {"name", "name of the result class as shown in Strux"},
                           {"combinations", "load combinations created by :meth:`create_load_combination`"},
                           {"nonlinear_combinations", "load combinations made by "
                                                      ":meth:`create_nonlinear_load_combination`"},
                       })));
    return defs;
}

}  // namespace ostrel::strux
