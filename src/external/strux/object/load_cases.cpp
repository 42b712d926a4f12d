#include "classes.hpp"

namespace ostrel::object {

const rt::Class load_group{.name = "LoadGroup", .base = "StruxObject"};
const rt::Class load_case{.name = "LoadCase", .base = "StruxObject"};
const rt::Class permanent_load_case{.name = "PermanentLoadCase", .base = "LoadCase"};
const rt::Class variable_load_case{.name = "VariableLoadCase", .base = "LoadCase"};

}  // namespace ostrel::object
