// The extra entry point of the test-only build of the library: which variant
// deconvolve runs now.
#include <cstdint>

#include "platform/export.h"
#include "variants.h"

extern "C" LIBRARY_EXPORT int32_t activeVariantDigit(void) {
  return viterbi::activeVariant().digit;
}
