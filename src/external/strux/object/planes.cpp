#include "classes.hpp"

namespace ostrel::object {

const rt::Class hinge_on_plane{.name = "HingeOnPlane", .base = "StruxObject"};
const rt::Class plane{.name = "Plane", .base = "StruxObject"};
const rt::Class open_slab{.name = "OpenSlab", .base = "StruxObject"};
const rt::Class internal_edge{.name = "InternalEdge", .base = "StruxObject"};

}  // namespace ostrel::object
