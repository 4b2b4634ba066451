// The decoder compiled once per instruction set. Each needs its instruction set
// (and the ones below it) at run time; the dispatch table says which.
#pragma once

#include <cstdint>

#include "decoder_core.h"

namespace viterbi {

// Decode one frame as the reference does: frameBits information bits plus 6 tail
// steps from 4 * (frameBits + 6) soft symbols (clamped to 0..255, any 4-byte
// alignment) into ceil(frameBits / 8) bytes at any address, using only
// `workspace`. Returns 0; returns 1 and writes nothing when frameBits exceeds
// 9216. Calls with different workspaces may run at the same time.
int32_t decodeSse2(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeSsse3(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeSse41(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeAvx(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeAvx2(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
// AVX512F, BW, VL and VBMI.
int32_t decodeAvx512(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);

}  // namespace viterbi
