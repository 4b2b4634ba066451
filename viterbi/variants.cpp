// The dispatch table, the selection file and the active variant.
#include "variants.h"

#include <stdio.h>

#include <atomic>

#include "cpu_caps.h"
#include "kernels.h"
#include "precise_kernels.h"
#include "platform/platform.h"

namespace viterbi {

namespace {

constexpr uint32_t needsSsse3 = capSse3 | capSsse3;
constexpr uint32_t needsSse41 = needsSsse3 | capSse41;
constexpr uint32_t needsAvx = needsSse41 | capSse42 | capAvx;
constexpr uint32_t needsAvx2 = needsAvx | capAvx2;
constexpr uint32_t needsAvx512 = needsAvx2 | capAvx512 | capAvx512Vbmi;

// Values of LOCALAPPDATA of 239 characters or more are not used, as the benchmark
// does not use them either.
constexpr uint32_t localAppDataLimit = 239;

// Read by every decode and written by initialize, possibly on other threads at
// the same time: each decode runs the one variant it read. Null: SSE2.
std::atomic<const Variant*> active{nullptr};

}  // namespace

// The AVX512F variant runs the AVX2 precise kernel: it has no 512-bit one.
const Variant variants[] = {
    {"AVX512F", VITERBI_DIGIT_AVX512F, needsAvx512, decodeAvx512, decodePreciseAvx2},
    {"AVX2", VITERBI_DIGIT_AVX2, needsAvx2, decodeAvx2, decodePreciseAvx2},
    {"AVX", VITERBI_DIGIT_AVX, needsAvx, decodeAvx, decodePreciseAvx},
    {"SSE4.1", VITERBI_DIGIT_SSE41, needsSse41, decodeSse41, decodePreciseSse41},
    {"SSSE3", VITERBI_DIGIT_SSSE3, needsSsse3, decodeSsse3, decodePreciseSsse3},
    {"SSE2", VITERBI_DIGIT_SSE2, 0, decodeSse2, decodePreciseSse2},
};
const unsigned variantCount = sizeof variants / sizeof variants[0];

const Variant& bestVariant(uint32_t features) {
  for (const Variant& variant : variants)
    if ((variant.requiredCaps & ~features) == 0) return variant;
  return variants[variantCount - 1];
}

const Variant& variantFor(int digit, uint32_t features) {
  for (const Variant& variant : variants)
    if (variant.digit == digit && (variant.requiredCaps & ~features) == 0) return variant;
  return bestVariant(features);
}

uint32_t reportedCaps(uint32_t features) {
  uint32_t caps = features & (capSse3 | capSse42 | capFma3);
  for (const Variant& variant : variants)
    if ((variant.requiredCaps & ~features) == 0) caps |= VITERBI_DIGIT_GATE(variant.digit);
  return caps;
}

const Variant& activeVariant() {
  const Variant* variant = active.load(std::memory_order_acquire);
  return variant ? *variant : variants[variantCount - 1];
}

void selectBestVariant() { active.store(&bestVariant(processorFeatures()), std::memory_order_release); }

int readSelectionDigit() {
  char folder[localAppDataLimit];
  const uint32_t length = platform::readLocalAppData(folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) return -1;
  char path[localAppDataLimit + 32];
  snprintf(path, sizeof path, "%s%cviterbi%cviterbi.txt", folder, platform::pathSeparator,
           platform::pathSeparator);
  // Only a regular file counts: a FIFO there would block, a device answer anything.
  FILE* file = platform::openRegularFile(path, "rb");
  if (!file) return -1;
  const int byte = fgetc(file);
  fclose(file);
  return byte >= '0' && byte < '0' + VITERBI_DIGIT_COUNT ? byte - '0' : -1;
}

void applySelection() {
  active.store(&variantFor(readSelectionDigit(), processorFeatures()), std::memory_order_release);
}

}  // namespace viterbi
