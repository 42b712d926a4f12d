#include "classes.hpp"

namespace ostrel::object {

const rt::Class node{.name = "Node", .base = "StruxObject"};
const rt::Class beam{.name = "Beam", .base = "StruxObject"};
const rt::Class cross_link{.name = "CrossLink", .base = "StruxObject"};
const rt::Class arbitrary_profile_span{.name = "ArbitraryProfileSpan"};
const rt::Class arbitrary_profile{.name = "ArbitraryProfile", .base = "StruxObject"};
const rt::Class hinge_on_beam{.name = "HingeOnBeam", .base = "StruxObject"};
const rt::Class rigid_arm{.name = "RigidArm", .base = "StruxObject"};
const rt::Class section_on_beam{.name = "SectionOnBeam", .base = "StruxObject"};

}  // namespace ostrel::object
