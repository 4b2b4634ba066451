#include "emulated_variants.h"

#include "viterbi/precise_kernels.h"

#ifdef VITERBI_FAMILY_X86
#include "viterbi/x86/decision_layouts.h"
#include "viterbi/x86/traceback_x86.h"
#endif
#ifdef VITERBI_NEON_EMULATED_KERNELS
#include "viterbi/arm/neon_layout.h"
#endif

namespace viterbi {

// They need nothing beyond the family's base: digit -1, no selection file picks them.
// The precise decoder has no AVX-512 or NEON kernel; the rows carry the portable one.
#ifdef VITERBI_FAMILY_X86
const Variant emulatedVariants[] = {
    {"AVX512F_emulated", -1, 0, forwardAvx512Emulated, &rotatingLayout, traceBackX86,
     forwardPrecisePortable, &butterflyOrderLayout},
    {"NEON_emulated", -1, 0, forwardNeonEmulated, &neonLayout, traceBackX86,
     forwardPrecisePortable, &butterflyOrderLayout},
    {"NEON_ARMv7_emulated", -1, 0, forwardNeonArmv7Emulated, &neonLayout, traceBackX86,
     forwardPrecisePortable, &butterflyOrderLayout},
};
const unsigned emulatedVariantCount = sizeof emulatedVariants / sizeof emulatedVariants[0];
#else
const Variant emulatedVariants[1] = {};
const unsigned emulatedVariantCount = 0;
#endif

}  // namespace viterbi
