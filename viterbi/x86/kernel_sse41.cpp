// The forward pass compiled for SSE4.1: the trellis kernel over 128-bit SSE4.1 operations.
#include "viterbi/chain_pass.h"
#include "viterbi/trellis_kernel.h"
#include "viterbi/x86/ops_128.h"
#include "viterbi/x86/x86_kernels.h"

namespace viterbi {

void VITERBI_KERNEL_NAME(forwardSse41)(Workspace& workspace, unsigned stepCount,
                                       const int32_t* softSymbols) {
  ChainPass<TrellisKernel<Ops128<sse41Level>>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
