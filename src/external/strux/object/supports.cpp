#include "classes.hpp"

namespace ostrel::object {

const rt::Class line_support{.name = "LineSupport", .base = "StruxObject"};
const rt::Class line_support_line{.name = "LineSupportLine", .base = "LineSupport"};
const rt::Class line_support_surface{.name = "LineSupportSurface", .base = "LineSupport"};
const rt::Class surface_support_surface{.name = "SurfaceSupportSurface", .base = "StruxObject"};
const rt::Class point_support{.name = "PointSupport", .base = "StruxObject"};
const rt::Class point_support_line{.name = "PointSupportLine", .base = "StruxObject"};

}  // namespace ostrel::object
