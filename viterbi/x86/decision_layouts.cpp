// The traceback tables of the AVX2 and AVX512F kernels' layouts, outside the
// kernel files, whose objects hold their forward pass and nothing else.
#include "viterbi/x86/decision_layouts.h"

namespace viterbi {

static_assert(cyclingLayouts <= maxLayoutPeriod && rotatingLayouts <= maxLayoutPeriod, "tables hold the rows");
constexpr TracebackTable cyclingLayout = makeTracebackTable(cyclingLayouts, cyclingBitOf);
constexpr TracebackTable rotatingLayout = makeTracebackTable(rotatingLayouts, rotatingBitOf);

}  // namespace viterbi
