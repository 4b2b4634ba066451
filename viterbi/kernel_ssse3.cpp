// The decoder compiled for SSSE3: the trellis kernel over 128-bit SSSE3 operations.
#include "chain_pass.h"
#include "kernels.h"
#include "ops_128.h"

namespace viterbi {

int32_t decodeSsse3(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return ChainPass<Ops128<ssse3Level>>::decode(workspace, frameBits, softSymbols, outputBits);
}

}  // namespace viterbi
