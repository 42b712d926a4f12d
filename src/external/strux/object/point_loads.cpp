#include "classes.hpp"

namespace ostrel::object {

const rt::Class point_load_node{.name = "PointLoadNode", .base = "StruxObject"};
const rt::Class point_load{.name = "PointLoad", .base = "StruxObject"};
const rt::Class point_moment_node{.name = "PointMomentNode", .base = "StruxObject"};

}  // namespace ostrel::object
