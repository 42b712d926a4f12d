#include "classes.hpp"

namespace ostrel::object {

const rt::Class surface_load{.name = "SurfaceLoad", .base = "StruxObject"};
const rt::Class thermal_load{.name = "ThermalLoad", .base = "StruxObject"};
const rt::Class thermal_surface_load{.name = "ThermalSurfaceLoad", .base = "StruxObject"};

}  // namespace ostrel::object
