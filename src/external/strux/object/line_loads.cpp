#include "classes.hpp"

namespace ostrel::object {

const rt::Class line_load{.name = "LineLoad", .base = "StruxObject"};
const rt::Class line_moment_on_beam{.name = "LineMomentOnBeam", .base = "StruxObject"};
const rt::Class line_moment_on_plane{.name = "LineMomentOnPlane", .base = "StruxObject"};
const rt::Class line_force_surface{.name = "LineForceSurface", .base = "StruxObject"};

}  // namespace ostrel::object
