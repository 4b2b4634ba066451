// The exported entry points of viterbi_vesk and its load and unload hooks.
#include "viterbi_vesk.h"

#include "platform/export.h"
#include "platform/library_entry.h"
#include "library_state.h"
#include "rs_check.h"
#include "viterbi_decoder.h"

extern "C" {

LIBRARY_EXPORT int32_t deconvolve(uint32_t frameBits, const int32_t* softSymbols, int32_t,
                                  uint8_t* outputBits) {
  // Refused rather than read or written through; an empty frame writes nothing.
  if (!softSymbols || (!outputBits && frameBits > 0)) return 1;
  if (!outputBits) return 0;
  return vesk::decodeFrame(frameBits, softSymbols, outputBits);
}

// Holds no set-up of its own: the tables and the decision buffer come from onProcessAttach, so
// repeated calls change nothing.
LIBRARY_EXPORT int32_t initialize(void) { return 1; }

LIBRARY_EXPORT int32_t RScheckSuperframe(const uint8_t* superframe, intptr_t, uint32_t codewordCount,
                                         uint8_t* correctedData) {
  return vesk::checkSuperframe(superframe, codewordCount, correctedData);
}

}  // extern "C"

// The result is false when either block could not be allocated.
bool onProcessAttach() { return vesk::attachLibrary(vesk::systemPageAllocator); }

void onProcessDetach() { vesk::detachLibrary(vesk::systemPageAllocator); }
