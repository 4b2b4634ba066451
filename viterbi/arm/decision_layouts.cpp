// The traceback table of the NEON kernel's decision layouts.
#include "viterbi/arm/neon_layout.h"

namespace viterbi {

constexpr TracebackTable neonLayout = makeTracebackTable(neon::layouts, neon::decisionBitOf);

}  // namespace viterbi
