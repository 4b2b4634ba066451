// The traceback table of the NEON kernel's decision layouts.
#include "viterbi/arm/neon_layout.h"

namespace viterbi {

namespace {
constexpr neon_layout::DecisionBits neonDecisionBits = neon_layout::makeDecisionBits();
}  // namespace

constexpr TracebackTable neonLayout = makeTracebackTable(
    neon_layout::layouts, [](unsigned layout, unsigned state) -> unsigned { return neonDecisionBits.bit[layout][state]; });

}  // namespace viterbi
