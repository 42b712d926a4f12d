#include "classes.hpp"

namespace ostrel::object {

const rt::Class project_data{.name = "ProjectData", .base = "StruxObject"};
const rt::Class mesh_setup{.name = "MeshSetup", .base = "StruxObject"};
const rt::Class solver_setup{.name = "SolverSetup", .base = "StruxObject"};
const rt::Class concrete{.name = "Concrete", .base = "StruxObject"};

}  // namespace ostrel::object
