#include "emulated_variants.h"

#include "viterbi/precise_kernels.h"

namespace viterbi {

// They need nothing beyond x86-64: digit -1, no selection file picks them. The
// precise decoder has no AVX-512 kernel; the row carries the portable one.
const Variant emulatedVariants[] = {
    {"AVX512F_emulated", -1, 0, decodeAvx512Emulated, decodePrecisePortable},
};
const unsigned emulatedVariantCount = sizeof emulatedVariants / sizeof emulatedVariants[0];

}  // namespace viterbi
