#include "classes.hpp"

namespace ostrel::object {

const rt::Class load_combination{.name = "LoadCombination", .base = "StruxObject"};
const rt::Class non_linear_load_combination{.name = "NonLinearLoadCombination", .base = "StruxObject"};
const rt::Class result_class{.name = "ResultClass", .base = "StruxObject"};
const rt::Class integration_strip{.name = "IntegrationStrip", .base = "StruxObject"};
const rt::Class averaging_strip{.name = "AveragingStrip", .base = "StruxObject"};
const rt::Class section_on_plane{.name = "SectionOnPlane", .base = "StruxObject"};

}  // namespace ostrel::object
