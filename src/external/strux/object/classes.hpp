// The class statements of the structural object module, one declaration per class.
// Each is defined in the file of its family; module.cpp runs them in creation order.
#pragma once

#include "common.hpp"

namespace ostrel::object {

// These are declared extern so that every file including this header names the one object defined
// elsewhere. A const object at namespace scope otherwise has internal linkage in C++, so each
// includer would expect its own definition and would not see the shared one.
extern const rt::Class strux_object;
extern const rt::Class layer;
extern const rt::Class material;
extern const rt::Class non_linear_function;
extern const rt::Class subsoil;
extern const rt::Class orthotropy;
extern const rt::Class selection;
extern const rt::Class cross_section;
extern const rt::Class rectangular_cross_section;
extern const rt::Class circular_cross_section;
extern const rt::Class circular_hollow_cross_section;
extern const rt::Class composed_cross_section;
extern const rt::Class circular_composed_cross_section;
extern const rt::Class numerical_cross_section;
extern const rt::Class library_cross_section;
extern const rt::Class general_cross_section_element;
extern const rt::Class general_cross_section;
extern const rt::Class node;
extern const rt::Class beam;
extern const rt::Class cross_link;
extern const rt::Class arbitrary_profile_span;
extern const rt::Class arbitrary_profile;
extern const rt::Class hinge_on_beam;
extern const rt::Class hinge_on_plane;
extern const rt::Class plane;
extern const rt::Class line_support;
extern const rt::Class line_support_line;
extern const rt::Class line_support_surface;
extern const rt::Class surface_support_surface;
extern const rt::Class open_slab;
extern const rt::Class internal_edge;
extern const rt::Class point_support;
extern const rt::Class point_support_line;
extern const rt::Class rigid_arm;
extern const rt::Class section_on_beam;
extern const rt::Class load_group;
extern const rt::Class load_case;
extern const rt::Class permanent_load_case;
extern const rt::Class variable_load_case;
extern const rt::Class load_combination;
extern const rt::Class non_linear_load_combination;
extern const rt::Class result_class;
extern const rt::Class integration_strip;
extern const rt::Class averaging_strip;
extern const rt::Class section_on_plane;
extern const rt::Class project_data;
extern const rt::Class mesh_setup;
extern const rt::Class solver_setup;
extern const rt::Class concrete;
extern const rt::Class free_load;
extern const rt::Class free_line_load;
extern const rt::Class free_point_load;
extern const rt::Class free_surface_load;
extern const rt::Class line_load;
extern const rt::Class line_moment_on_beam;
extern const rt::Class line_moment_on_plane;
extern const rt::Class line_force_surface;
extern const rt::Class point_load_node;
extern const rt::Class point_load;
extern const rt::Class point_moment_node;
extern const rt::Class surface_load;
extern const rt::Class thermal_load;
extern const rt::Class thermal_surface_load;

}  // namespace ostrel::object
