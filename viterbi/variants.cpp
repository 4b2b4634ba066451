// The dispatch table, the selection file and the active variant.
#include "variants.h"

#include <stdio.h>

#include <atomic>

#include "cpu_caps.h"
#include "platform/platform.h"
#include "portable_kernel.h"
#include "precise_kernels.h"
#ifdef VITERBI_FAMILY_ARM
#include "viterbi/arm/arm_kernels.h"
#include "viterbi/arm/neon_layout.h"
#endif
#ifdef VITERBI_FAMILY_X86
#include "viterbi/x86/decision_layouts.h"
#include "viterbi/x86/traceback_x86.h"
#include "viterbi/x86/x86_kernels.h"
#endif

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

// A new kernel is one row here, in its family's block, best first. The AVX512F
// variant runs the AVX2 precise kernel: it has no 512-bit one.
const Variant variants[] = {
#ifdef VITERBI_FAMILY_X86
    {"AVX512F", VITERBI_DIGIT_AVX512F, needsAvx512, forwardAvx512, &rotatingLayout, traceBackX86,
     forwardPreciseAvx2, &preciseAvx2Layout},
    {"AVX2", VITERBI_DIGIT_AVX2, needsAvx2, forwardAvx2, &cyclingLayout, traceBackX86,
     forwardPreciseAvx2, &preciseAvx2Layout},
    {"AVX", VITERBI_DIGIT_AVX, needsAvx, forwardAvx, &butterflyOrderLayout, traceBackX86,
     forwardPreciseAvx, &precise128Layout},
    {"SSE4.1", VITERBI_DIGIT_SSE41, needsSse41, forwardSse41, &butterflyOrderLayout, traceBackX86,
     forwardPreciseSse41, &precise128Layout},
    {"SSSE3", VITERBI_DIGIT_SSSE3, needsSsse3, forwardSsse3, &butterflyOrderLayout, traceBackX86,
     forwardPreciseSsse3, &precise128Layout},
    {"SSE2", VITERBI_DIGIT_SSE2, 0, forwardSse2, &butterflyOrderLayout, traceBackX86,
     forwardPreciseSse2, &precise128Layout},
#endif
#ifdef VITERBI_FAMILY_ARM
    {"NEON", VITERBI_DIGIT_NEON, needsNeon, forwardNeon, &neonLayout, traceBackPortable,
     forwardPrecisePortable, &butterflyOrderLayout},
#endif
    // Every build, last: it needs nothing, so on a processor with any other
    // variant it runs only when the selection file asks for it.
    {"portable", VITERBI_DIGIT_PORTABLE, 0, forwardPortable, &butterflyOrderLayout, traceBackPortable,
     forwardPrecisePortable, &butterflyOrderLayout},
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
  uint32_t caps = features & (VITERBI_CAP_SSE3 | VITERBI_CAP_SSE42 | VITERBI_CAP_FMA3);
  for (const Variant& variant : variants)
    if ((variant.requiredCaps & ~features) == 0) caps |= VITERBI_DIGIT_GATE(variant.digit);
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
  for (const Variant& variant : variants)
    if (variant.digit >= 0 && byte == '0' + variant.digit) return variant.digit;
  return -1;
}

void applySelection() {
  active.store(&variantFor(readSelectionDigit(), processorFeatures()), std::memory_order_release);
}

}  // namespace viterbi
