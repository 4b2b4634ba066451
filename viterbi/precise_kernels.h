// The precise decoder (deconvolvePrecise) compiled once per instruction set, and
// its portable form. Each decodes one frame with the contract of the exact ones
// (kernels.h), but with full-resolution decisions (precise_core.h); each needs its
// instruction set (and the ones below it) at run time.
#pragma once

#include <cstdint>

#include "decoder_core.h"

namespace viterbi {

int32_t decodePrecisePortable(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols,
                              uint8_t* outputBits);
int32_t decodePreciseSse2(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodePreciseSsse3(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodePreciseSse41(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodePreciseAvx(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);
int32_t decodePreciseAvx2(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits);

}  // namespace viterbi
