#include "emulated_variants.h"

#include "viterbi/precise_kernels.h"

#ifdef VITERBI_FAMILY_X86
#include "viterbi/x86/decision_layouts.h"
#include "viterbi/x86/traceback_x86.h"
#endif

namespace viterbi {

// They need nothing beyond the family's base: digit -1, no selection file picks them.
// The precise decoder has no AVX-512 kernel; the row carries the portable one.
#ifdef VITERBI_FAMILY_X86
const Variant emulatedVariants[] = {
    {"AVX512F_emulated", -1, 0, forwardAvx512Emulated, &rotatingLayout, traceBackX86,
     forwardPrecisePortable, &butterflyOrderLayout},
};
const unsigned emulatedVariantCount = sizeof emulatedVariants / sizeof emulatedVariants[0];
#else
const Variant emulatedVariants[1] = {};
const unsigned emulatedVariantCount = 0;
#endif

}  // namespace viterbi
