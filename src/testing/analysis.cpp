// The analysis-mock factories in the order the module binds them.

#include "analysis_mocks.hpp"

namespace ostrel::testing {

using namespace analysis;

// The factories of the first group, in binding order; the array bound is written out, so one
// initializer too many fails to compile and one too few leaves a null entry at the end.
const rt::Def* const analysis_factories_before_cell_value[21] = {
    &mock_strux_analysis,        &mock_dsettlement_analysis, &mock_dsheetpiling_analysis, &mock_dstability_analysis,
    &mock_dgeostability_analysis, &mock_dfoundations_analysis, &mock_grlweap_analysis,     &mock_kelda_xsc_analysis,
    &mock_robot_analysis,        &mock_axisvm_analysis,      &mock_generic_type_analysis, &mock_generic_analysis,
    &mock_calvex_analysis,       &mock_dynamo_analysis,      &mock_python_type_analysis,  &mock_python_analysis,
    &mock_etabs_analysis,        &mock_plaxis_analysis,      &mock_revit_analysis,        &mock_sap2000_analysis,
    &mock_tekla_analysis,
};

// The two factories bound after the first group; this bound must likewise equal its count of
// entries.
const rt::Def* const analysis_factories_after_cell_value[2] = {&mock_excel, &mock_rfem_analysis};

}  // namespace ostrel::testing
