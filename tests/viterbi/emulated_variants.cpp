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
// The NEON rows carry the precise NEON kernel, whose decisions lie as the 128-bit
// x86 precise kernels' do.
#ifdef VITERBI_FAMILY_X86
const Variant VITERBI_KERNEL_NAME(emulatedVariants)[] = {
    {"AVX512F_emulated", -1, 0, VITERBI_KERNEL_NAME(forwardAvx512Emulated), &rotatingLayout, traceBackX86,
     VITERBI_KERNEL_NAME(forwardPreciseAvx512Emulated), &butterflyOrderLayout},
#ifndef VITERBI_CHAIN_TESTING  // one chain of its own: no copy with the chain-testing hook
    {"NEON_emulated", -1, 0, forwardNeonEmulated, &neonLayout, traceBackX86,
     forwardPreciseNeonEmulated, &preciseStateOrderLayout},
    {"NEON_ARMv7_emulated", -1, 0, forwardNeonArmv7Emulated, &neonLayout, traceBackX86,
     forwardPreciseNeonArmv7Emulated, &preciseStateOrderLayout},
#endif
};
const unsigned VITERBI_KERNEL_NAME(emulatedVariantCount) =
    sizeof VITERBI_KERNEL_NAME(emulatedVariants) / sizeof VITERBI_KERNEL_NAME(emulatedVariants)[0];
#else
const Variant VITERBI_KERNEL_NAME(emulatedVariants)[1] = {};
const unsigned VITERBI_KERNEL_NAME(emulatedVariantCount) = 0;
#endif

}  // namespace viterbi
