// The decoder compiled for SSE4.1: the trellis kernel over 128-bit SSE4.1 operations.
#include "chain_pass.h"
#include "kernels.h"
#include "ops_128.h"

namespace viterbi {

int32_t decodeSse41(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return ChainPass<Ops128<sse41Level>>::decode(workspace, frameBits, softSymbols, outputBits);
}

}  // namespace viterbi
