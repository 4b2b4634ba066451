// The decoder compiled once per instruction set. Each needs its instruction set
// (and the ones below it) at run time; the dispatch table says which.
#pragma once

#include <cstdint>

namespace viterbi {

// Decode one frame as the reference does: frameBits information bits plus 6 tail
// steps from 4 * (frameBits + 6) soft symbols (clamped to 0..255, any 4-byte
// alignment) into ceil(frameBits / 8) bytes at any address. Returns 0; returns 1
// and writes nothing when frameBits exceeds 9216. Not reentrant: all share the
// one decision buffer.
int32_t decodeSse2(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeSsse3(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeSse41(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeAvx(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodeAvx2(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);

}  // namespace viterbi
