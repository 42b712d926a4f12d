// The structural analysis, its two enumerations and the reader of its XML
// output: declarations that the module body runs in its order.
#pragma once

#include "runtime/decl.hpp"

namespace ostrel::strux {

namespace rt = ostrel::rt;

extern const rt::Enumeration calc_setting;
extern const rt::Enumeration result_type;
extern const rt::Class strux_analysis;
extern const rt::Class output_file_parser;

}  // namespace ostrel::strux
