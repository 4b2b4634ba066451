// The traceback table of the NEON kernel's decision layouts.
#include "viterbi/arm/neon_layout.h"

namespace viterbi {

constexpr TracebackTable neonLayout = makeTracebackTable(neon_layout::layouts, neon_layout::makeLayoutBits());

}  // namespace viterbi
