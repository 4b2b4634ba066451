// The decoder compiled for SSE2: the trellis kernel over 128-bit SSE2 operations.
#include "chain_pass.h"
#include "kernels.h"
#include "ops_128.h"

namespace viterbi {

int32_t decodeSse2(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return ChainPass<Ops128<sse2Level>>::decode(workspace, frameBits, softSymbols, outputBits);
}

}  // namespace viterbi
