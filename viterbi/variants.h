// The instruction-set variants of the decoder, best first, and which one runs.
#pragma once

#include <cstdint>

#include "decoder_core.h"

namespace viterbi {

struct Variant {
  const char* name;
  int digit;              // its index in the selection file, '0' + digit
  uint32_t requiredCaps;  // processor features it needs (cpu_caps.h bits)
  DecodeFunction decode;
  DecodeFunction decodePrecise;  // deconvolvePrecise with this instruction set (precise_kernels.h)
};

// Best first; SSE2 last, needing nothing.
extern const Variant variants[];
extern const unsigned variantCount;

// The first variant of the table whose requirements are all in `features`.
const Variant& bestVariant(uint32_t features);
// The variant with this digit if `features` let it run, else the best one.
const Variant& variantFor(int digit, uint32_t features);

// GetCPUCaps: SSE3, SSE4.2 and FMA3 as the processor reports them; a gating bit
// only for a variant this library has and the processor and OS can run.
uint32_t reportedCaps(uint32_t features);

// The variant that deconvolve runs; SSE2 until selectBestVariant or
// applySelection picks another.
const Variant& activeVariant();
void selectBestVariant();
// Reads byte 0 of <local application data>/viterbi/viterbi.txt: '0'..'5' asks for
// that variant; anything else, no byte, no file, no regular file (a FIFO, a
// device, a folder) or a variant the processor cannot run selects the best one.
void applySelection();

// The selection digit requested by the selection file, or -1 for none.
int readSelectionDigit();

}  // namespace viterbi
