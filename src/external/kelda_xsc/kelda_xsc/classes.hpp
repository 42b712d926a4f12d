// The class statements of the cross-section module and the few forms their
// behaviour shares. Each class is defined in the file of its concern;
// module.cpp runs them in creation order.
#pragma once

#include "runtime/calls.hpp"
#include "runtime/decl.hpp"
#include "runtime/function.hpp"
#include "runtime/names.hpp"
#include "runtime/ref.hpp"

#include <initializer_list>
#include <source_location>
#include <vector>

namespace ostrel::kelda_xsc {

namespace rt = ostrel::rt;
using rt::fixed_string;
using rt::id;
using rt::ref;

extern const rt::Class analysis;            // KeldaXscAnalysis
extern const rt::Class check_model;         // _Model
extern const rt::Class enum_encoder;        // _EnumEncoder
extern const rt::Class open_model;          // OpenModel
extern const rt::Class section_prototype;   // _SectionPrototype
extern const rt::Class section_prototype_1d;
extern const rt::Class rect_section;
extern const rt::Class general_shape;
extern const rt::Class section_prototype_2d;
extern const rt::Class member;
extern const rt::Class beam;
extern const rt::Class compression_member;
extern const rt::Class one_way_slab;
extern const rt::Class design_model;        // Model

// ---- attributes and calls ------------------------------------------------------------------------

using rt::call_method;
using rt::get;
using rt::set;

// `<Global>.<Member>`, looked up now in the module namespace.
template <fixed_string Global, fixed_string Member>
ref member_of(const rt::Call& call) {
    ref holder = call.global<Global>();
    return get<Member>(holder.get());
}

// `table[key][field]`, for a base-material table.
ref table_value(PyObject* table, PyObject* key, PyObject* field);

// The material parameters after `self`, shared by the check model's private
// factories and the open model's public ones: all by position or keyword, or
// (`open`) keyword-only after `base_material` and `name`.
std::vector<rt::Param> concrete_material_params(bool open);
// The concrete parameters from `stone_diameter` to `dep_params`, which the
// design model's concrete factory takes too.
std::vector<rt::Param> concrete_options();
std::vector<rt::Param> reinforcement_material_params(bool open);
// The member data parameters after `self`; the options keyword-only when `open`.
std::vector<rt::Param> member_data_params(bool open);

// `__init__(self, *, project_data=None, code_settings=None) -> None` of the
// two public models, which hands both to the check model's constructor.
rt::Def public_model_init(const char* doc, std::source_location where = std::source_location::current());

// The model document and its exchange with the template service (members of `_Model`).
ref serialize_model(const rt::Call& call);
ref generate_xml_input(const rt::Call& call);

}  // namespace ostrel::kelda_xsc
