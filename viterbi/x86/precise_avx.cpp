// The precise decoder compiled for AVX: the 128-bit precise kernel, its records spread
// by byte shuffles.
#include "viterbi/precise_kernels.h"
#include "viterbi/x86/precise_ops_128.h"

namespace viterbi {

void forwardPreciseAvx(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  Steps128Ssse3::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
