// The dispatch table, the selection file and the active variant.
#include "variants.h"

#include <stdio.h>

#include <atomic>

#include "cpu_caps.h"
#include "kernels.h"
#include "platform.h"

namespace viterbi {

namespace {

constexpr uint32_t needsSsse3 = capSse3 | capSsse3;
constexpr uint32_t needsSse41 = needsSsse3 | capSse41;
constexpr uint32_t needsAvx = needsSse41 | capSse42 | capAvx;
constexpr uint32_t needsAvx2 = needsAvx | capAvx2;
constexpr uint32_t needsAvx512 = needsAvx2 | capAvx512 | capAvx512Vbmi;

// The gating bit of GetCPUCaps for each digit; 0 for SSE2, which is always taken
// to be runnable.
constexpr uint32_t gatingBit[6] = {0, capSsse3, capSse41, capAvx, capAvx2, capAvx512};

// Values of LOCALAPPDATA of 239 characters or more are not used, as the benchmark
// does not use them either.
constexpr uint32_t localAppDataLimit = 239;

// Read by every decode and written by initialize, possibly on other threads at
// the same time: each decode runs the one variant it read. Null: SSE2.
std::atomic<const Variant*> active{nullptr};

}  // namespace

const Variant variants[] = {
    {"AVX512F", 5, needsAvx512, decodeAvx512},
    {"AVX2", 4, needsAvx2, decodeAvx2},
    {"AVX", 3, needsAvx, decodeAvx},
    {"SSE4.1", 2, needsSse41, decodeSse41},
    {"SSSE3", 1, needsSsse3, decodeSsse3},
    {"SSE2", 0, 0, decodeSse2},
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
    if ((variant.requiredCaps & ~features) == 0) caps |= gatingBit[variant.digit];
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
  FILE* file = fopen(path, "rb");
  if (!file) return -1;
  const int byte = fgetc(file);
  fclose(file);
  return byte >= '0' && byte <= '5' ? byte - '0' : -1;
}

void applySelection() {
  active.store(&variantFor(readSelectionDigit(), processorFeatures()), std::memory_order_release);
}

}  // namespace viterbi
