// The traceback table of the precise kernels of eight lanes in state order, which
// the x86 and ARM families share.
#include "viterbi/precise_kernel.h"
#include "viterbi/precise_kernels.h"

namespace viterbi {

constexpr TracebackTable preciseStateOrderLayout =
    makeTracebackTable(5, preciseLayoutBits(preciseStateOrder<3>, 1, 8, preciseStateOrderDecisionBit));

}  // namespace viterbi
