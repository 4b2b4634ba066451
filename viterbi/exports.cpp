// The exported entry points of viterbi and its load and unload hooks.
#include "viterbi.h"

#include "cpu_caps.h"
#include "platform/export.h"
#include "platform/library_entry.h"
#include "thread_workspace.h"
#include "variants.h"

namespace {

// One call of either decoder at the exports: the null pointers refused (or, for
// no output of an empty frame, nothing to do), then the active variant's decoder
// of that kind in the calling thread's workspace.
template <class Decode>
int32_t decodeAtExport(Decode decode, uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  if (!softSymbols || (!outputBits && frameBits > 0)) return 1;
  if (!outputBits) return 0;  // an empty frame: nothing to write
  unsigned use = 0;
  viterbi::Workspace* workspace = viterbi::beginWorkspaceUse(use);
  if (!workspace) return 1;
  const int32_t status = decode(viterbi::activeVariant(), *workspace, frameBits, softSymbols, outputBits);
  viterbi::endWorkspaceUse(use);
  return status;
}

}  // namespace

extern "C" {

LIBRARY_EXPORT int32_t deconvolve(uint32_t frameBits, const int32_t* softSymbols, int32_t,
                                  uint8_t* outputBits) {
  return decodeAtExport(viterbi::decodeWith, frameBits, softSymbols, outputBits);
}

LIBRARY_EXPORT int32_t deconvolvePrecise(uint32_t frameBits, const int32_t* softSymbols, int32_t,
                                         uint8_t* outputBits) {
  return decodeAtExport(viterbi::decodePreciseWith, frameBits, softSymbols, outputBits);
}

LIBRARY_EXPORT int32_t initialize(void) {
  viterbi::applySelection();
  return 1;
}

LIBRARY_EXPORT int32_t GetCPUCaps(void) {
  return static_cast<int32_t>(viterbi::reportedCaps(viterbi::processorFeatures()));
}

}  // extern "C"

// Ready to decode right after loading, with the best variant.
bool onProcessAttach() {
  viterbi::selectBestVariant();
  return viterbi::openThreadWorkspaces();
}

void onProcessDetach() { viterbi::closeThreadWorkspaces(); }
