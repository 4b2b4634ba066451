// The reference soft-decision Viterbi decoder (rate 1/4, K=7, 64 states, SSE2).
#pragma once

#include <cstdint>

namespace vesk {

// Decodes one frame: frameBits information bits plus 6 tail steps from
// 4 * (frameBits + 6) soft symbols into ceil(frameBits / 8) packed bytes.
// Symbols outside 0..255 are clamped. Returns 0; returns 1 and writes nothing when
// frameBits exceeds maxFrameBits or the library holds no decision buffer.
int32_t decodeFrame(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);

// The same without clamping (symbols must lie in 0..255): only for measuring what
// the clamp costs.
int32_t decodeFrameUnclamped(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);

}  // namespace vesk
