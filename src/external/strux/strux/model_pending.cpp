// The places of the support, hinge and load factories in the class body of
// `Model`, empty until those factories are declared: their source files
// define these two pieces instead, and this file goes.

#include "model.hpp"

namespace ostrel::strux {

Members hinge_on_beam_factory() { return {}; }

Members support_and_load_factories() { return {}; }

}  // namespace ostrel::strux
