// The variants of the decoder, best first, and which one runs.
#pragma once

#include <cstdint>

#include "decoder_core.h"

namespace viterbi {

// One row of the dispatch table: a kernel and what it needs. The kernel owns its
// decision layout, so the traceback reads the decisions through the row's table.
struct Variant {
  const char* name;
  int digit;                        // its index in the selection file, '0' + digit; -1: none
  uint32_t requiredCaps;            // processor features it needs (cpu_caps.h bits)
  ForwardFunction forward;          // the kernel; null only in a build with no kernel at all
  const TracebackTable* decisions;  // where forward puts each state's decision
  TraceBackFunction traceBack;      // the fastest traceback of its family for that layout
  // deconvolvePrecise with this instruction set: its kernel and decision layout
  // (precise_kernels.h), traced back with the traceback above.
  ForwardFunction preciseForward;
  const TracebackTable* preciseDecisions;
};

// Best first; the last ones need nothing.
extern const Variant variants[];
extern const unsigned variantCount;

// Decode one frame with `variant` as the reference does: frameBits information bits
// plus 6 tail steps from 4 * (frameBits + 6) soft symbols (clamped to 0..255, any
// 4-byte alignment) into ceil(frameBits / 8) bytes at any address, using only
// `workspace`. Returns 0; returns 1 and writes nothing when frameBits exceeds 9216
// (or the build has no kernel). Calls with different workspaces may run at the
// same time.
inline int32_t decodeWith(const Variant& variant, Workspace& workspace, uint32_t frameBits,
                          const int32_t* softSymbols, uint8_t* outputBits) {
  if (frameBits > maxFrameBits || !variant.forward) return 1;
  variant.forward(workspace, frameBits + tailSteps, softSymbols);
  variant.traceBack(frameBits, workspace.decisions, *variant.decisions, outputBits);
  return 0;
}

// The variant's precise decoder (precise_core.h) on a frame of any length the
// workspace holds, frameBits + 6 steps of at most workspace.capacity: DAB's frames
// go beyond deconvolve's limit. Returns 1 and writes nothing when the frame is
// longer or the build has no kernel.
inline int32_t decodeLongPreciseWith(const Variant& variant, Workspace& workspace, uint32_t frameBits,
                                     const int32_t* softSymbols, uint8_t* outputBits) {
  if (frameBits > workspace.capacity - tailSteps || !variant.preciseForward) return 1;
  variant.preciseForward(workspace, frameBits + tailSteps, softSymbols);
  variant.traceBack(frameBits, workspace.decisions, *variant.preciseDecisions, outputBits);
  return 0;
}

// The same as deconvolvePrecise, with decodeWith's limit of 9216 bits.
inline int32_t decodePreciseWith(const Variant& variant, Workspace& workspace, uint32_t frameBits,
                                 const int32_t* softSymbols, uint8_t* outputBits) {
  if (frameBits > maxFrameBits) return 1;
  return decodeLongPreciseWith(variant, workspace, frameBits, softSymbols, outputBits);
}

// The first variant of the table whose requirements are all in `features`.
const Variant& bestVariant(uint32_t features);
// The variant with this digit if `features` let it run, else the best one.
const Variant& variantFor(int digit, uint32_t features);

// GetCPUCaps: SSE3, SSE4.2 and FMA3 as the processor reports them; a gating bit
// only for a variant this library has and the processor and OS can run.
uint32_t reportedCaps(uint32_t features);

// The variant that deconvolve runs; the best one that needs nothing until
// selectBestVariant or applySelection picks another.
const Variant& activeVariant();
void selectBestVariant();
// Reads byte 0 of <local application data>/viterbi/viterbi.txt: a selection digit
// asks for that variant; anything else, no byte, no file, no regular file (a FIFO,
// a device, a folder) or a variant the processor cannot run selects the best one.
void applySelection();

// The selection digit requested by the selection file, or -1 for none.
int readSelectionDigit();

}  // namespace viterbi
