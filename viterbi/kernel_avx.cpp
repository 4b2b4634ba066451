// The decoder compiled for AVX: the SSE4.1 kernel VEX-encoded (128-bit, three
// operands), as this file's flags make it.
#include "chain_pass.h"
#include "kernels.h"
#include "ops_128.h"

namespace viterbi {

int32_t decodeAvx(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return ChainPass<Ops128<sse41Level>>::decode(workspace, frameBits, softSymbols, outputBits);
}

}  // namespace viterbi
