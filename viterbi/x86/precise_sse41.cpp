// The precise decoder compiled for SSE4.1: the 128-bit precise kernel.
#include "viterbi/precise_kernels.h"
#include "viterbi/x86/precise_ops_128.h"

namespace viterbi {

int32_t decodePreciseSse41(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return decodePrecise128(workspace, frameBits, softSymbols, outputBits);
}

}  // namespace viterbi
