// The forward pass compiled for AVX: the SSE4.1 kernel VEX-encoded (128-bit, three
// operands), as this file's flags make it.
#include "viterbi/chain_pass.h"
#include "viterbi/trellis_kernel.h"
#include "viterbi/x86/ops_128.h"
#include "viterbi/x86/x86_kernels.h"

namespace viterbi {

void VITERBI_KERNEL_NAME(forwardAvx)(Workspace& workspace, unsigned stepCount,
                                     const int32_t* softSymbols) {
  ChainPass<TrellisKernel<Ops128<sse41Level>>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
