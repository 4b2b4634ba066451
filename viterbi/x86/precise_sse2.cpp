// The precise decoder compiled for SSE2: the 128-bit precise kernel.
#include "viterbi/precise_kernels.h"
#include "viterbi/x86/precise_ops_128.h"

namespace viterbi {

void forwardPreciseSse2(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  Steps128::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
