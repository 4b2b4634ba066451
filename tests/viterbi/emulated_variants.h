// Decoders built only for the tests: kernels compiled against a portable
// implementation of their instruction set, so that their logic runs through the
// variant tests on any processor. Never in a shipped library.
#pragma once

#include "viterbi/kernel_name.h"
#include "viterbi/variants.h"

namespace viterbi {

// The AVX512F kernel source compiled without AVX-512 (SIMDe's portable forms).
void VITERBI_KERNEL_NAME(forwardAvx512Emulated)(Workspace& workspace, unsigned stepCount,
                                                const int32_t* softSymbols);
// The precise AVX-512 kernel, likewise.
void VITERBI_KERNEL_NAME(forwardPreciseAvx512Emulated)(Workspace& workspace, unsigned stepCount,
                                                       const int32_t* softSymbols);
// The NEON kernel source through SIMDe's NEON, with the AArch64 operations and
// with the ARMv7 forms.
void forwardNeonEmulated(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void forwardNeonArmv7Emulated(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
// The precise NEON kernel, likewise in both forms.
void forwardPreciseNeonEmulated(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);
void forwardPreciseNeonArmv7Emulated(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

extern const Variant VITERBI_KERNEL_NAME(emulatedVariants)[];
extern const unsigned VITERBI_KERNEL_NAME(emulatedVariantCount);

}  // namespace viterbi
