// The dispatch table: every variant of this build, best first.
#include "kernel_name.h"
#include "variants.h"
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

// variants.h declares the shipped names; the test build's copy needs its own (only
// the kernels on the chain driver, chain_pass.h, are compiled again for it).
extern const Variant VITERBI_KERNEL_NAME(variants)[];
extern const unsigned VITERBI_KERNEL_NAME(variantCount);

// A new kernel is one row here, in its family's block, best first.
const Variant VITERBI_KERNEL_NAME(variants)[] = {
#ifdef VITERBI_FAMILY_X86
    {"AVX512F", VITERBI_DIGIT_AVX512F, needsAvx512, VITERBI_KERNEL_NAME(forwardAvx512), &rotatingLayout, traceBackX86,
     VITERBI_KERNEL_NAME(forwardPreciseAvx512), &butterflyOrderLayout},
    {"AVX2", VITERBI_DIGIT_AVX2, needsAvx2, VITERBI_KERNEL_NAME(forwardAvx2), &cyclingLayout, traceBackX86,
     VITERBI_KERNEL_NAME(forwardPreciseAvx2), &preciseAvx2Layout},
    {"AVX", VITERBI_DIGIT_AVX, needsAvx, VITERBI_KERNEL_NAME(forwardAvx), &butterflyOrderLayout, traceBackX86,
     forwardPreciseAvx, &preciseStateOrderLayout},
    {"SSE4.1", VITERBI_DIGIT_SSE41, needsSse41, VITERBI_KERNEL_NAME(forwardSse41), &butterflyOrderLayout, traceBackX86,
     forwardPreciseSse41, &preciseStateOrderLayout},
    {"SSSE3", VITERBI_DIGIT_SSSE3, needsSsse3, VITERBI_KERNEL_NAME(forwardSsse3), &butterflyOrderLayout, traceBackX86,
     forwardPreciseSsse3, &preciseStateOrderLayout},
    {"SSE2", VITERBI_DIGIT_SSE2, 0, VITERBI_KERNEL_NAME(forwardSse2), &butterflyOrderLayout, traceBackX86,
     forwardPreciseSse2, &preciseStateOrderLayout},
#endif
#ifdef VITERBI_FAMILY_ARM
    {"NEON", VITERBI_DIGIT_NEON, needsNeon, forwardNeon, &neonLayout, traceBackArm,
     forwardPreciseNeon, &preciseStateOrderLayout},
#endif
    // Every build, last: it needs nothing, so on a processor with any other
    // variant it runs only when the selection file asks for it.
    {"portable", VITERBI_DIGIT_PORTABLE, 0, forwardPortable, &butterflyOrderLayout, traceBackPortable,
     forwardPrecisePortable, &butterflyOrderLayout},
};
const unsigned VITERBI_KERNEL_NAME(variantCount) =
    sizeof VITERBI_KERNEL_NAME(variants) / sizeof VITERBI_KERNEL_NAME(variants)[0];

}  // namespace viterbi
