// The extra entry point of the test-only build of the library: which variant
// deconvolve runs now.
#include <cstdint>

#include "variants.h"

extern "C" __attribute__((visibility("default"))) int32_t activeVariantDigit(void) {
  return viterbi::activeVariant().digit;
}
