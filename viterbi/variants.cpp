// The dispatch (over the table of variant_table.cpp), the selection file and the
// active variant.
#include "variants.h"

#include <stdio.h>

#include <atomic>

#include "cpu_caps.h"
#include "platform/platform.h"

namespace viterbi {

namespace {

// Values of LOCALAPPDATA of 239 characters or more are not used, as the benchmark
// does not use them either.
constexpr uint32_t localAppDataLimit = 239;

// Read by every decode and written by initialize, possibly on other threads at
// the same time: each decode runs the one variant it read. Null: the best one
// that needs nothing.
std::atomic<const Variant*> active{nullptr};

}  // namespace


const Variant& bestVariant(uint32_t features) {
  for (unsigned i = 0; i < variantCount; ++i)
    if ((variants[i].requiredCaps & ~features) == 0) return variants[i];
  return variants[variantCount - 1];
}

const Variant& variantFor(int digit, uint32_t features) {
  for (unsigned i = 0; i < variantCount; ++i)
    if (variants[i].digit == digit && (variants[i].requiredCaps & ~features) == 0) return variants[i];
  return bestVariant(features);
}

uint32_t reportedCaps(uint32_t features) {
  uint32_t caps = features & (VITERBI_CAP_SSE3 | VITERBI_CAP_SSE42 | VITERBI_CAP_FMA3);
  for (unsigned i = 0; i < variantCount; ++i)
    if ((variants[i].requiredCaps & ~features) == 0) caps |= VITERBI_DIGIT_GATE(variants[i].digit);
  return caps;
}

const Variant& activeVariant() {
  const Variant* variant = active.load(std::memory_order_acquire);
  return variant ? *variant : bestVariant(0);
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
  for (unsigned i = 0; i < variantCount; ++i)
    if (variants[i].digit >= 0 && byte == '0' + variants[i].digit) return variants[i].digit;
  return -1;
}

void applySelection() {
  active.store(&variantFor(readSelectionDigit(), processorFeatures()), std::memory_order_release);
}

}  // namespace viterbi
