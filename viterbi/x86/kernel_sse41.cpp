// The forward pass compiled for SSE4.1: the trellis kernel over 128-bit SSE4.1 operations.
#include "viterbi/chain_pass.h"
#include "viterbi/x86/ops_128.h"
#include "viterbi/x86/x86_kernels.h"

namespace viterbi {

void forwardSse41(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<Ops128<sse41Level>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
