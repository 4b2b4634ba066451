#include "emulated_variants.h"

namespace viterbi {

// They need nothing beyond x86-64: digit -1, no selection file picks them.
const Variant emulatedVariants[] = {
    {"AVX512F_emulated", -1, 0, decodeAvx512Emulated},
};
const unsigned emulatedVariantCount = sizeof emulatedVariants / sizeof emulatedVariants[0];

}  // namespace viterbi
