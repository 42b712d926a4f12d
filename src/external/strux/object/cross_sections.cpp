#include "classes.hpp"

namespace ostrel::object {

const rt::Class cross_section{.name = "CrossSection", .base = "StruxObject"};
const rt::Class rectangular_cross_section{.name = "RectangularCrossSection", .base = "CrossSection"};
const rt::Class circular_cross_section{.name = "CircularCrossSection", .base = "CrossSection"};
const rt::Class circular_hollow_cross_section{.name = "CircularHollowCrossSection", .base = "CrossSection"};
const rt::Class composed_cross_section{.name = "ComposedCrossSection", .base = "CrossSection"};
const rt::Class circular_composed_cross_section{.name = "CircularComposedCrossSection", .base = "ComposedCrossSection"};
const rt::Class numerical_cross_section{.name = "NumericalCrossSection", .base = "CrossSection"};
const rt::Class library_cross_section{.name = "LibraryCrossSection", .base = "CrossSection"};
const rt::Class general_cross_section_element{.name = "GeneralCrossSectionElement"};
const rt::Class general_cross_section{.name = "GeneralCrossSection", .base = "CrossSection"};

}  // namespace ostrel::object
