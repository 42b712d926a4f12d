#include "classes.hpp"

namespace ostrel::object {

const rt::Class free_load{.name = "FreeLoad", .base = "StruxObject"};
const rt::Class free_line_load{.name = "FreeLineLoad", .base = "FreeLoad"};
const rt::Class free_point_load{.name = "FreePointLoad", .base = "FreeLoad"};
const rt::Class free_surface_load{.name = "FreeSurfaceLoad", .base = "FreeLoad"};

}  // namespace ostrel::object
