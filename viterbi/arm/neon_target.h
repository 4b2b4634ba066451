// NEON as the kernel files see it: the compiler's own intrinsics on ARM, or, in
// the test-only emulated builds (VITERBI_NEON_EMULATED, with
// VITERBI_NEON_EMULATED_ARMV7 for the ARMv7 forms), SIMDe's on any processor, so
// that the kernels run through the sanitizers everywhere.
//   VITERBI_NEON_A64       1 where the AArch64 operations exist (16-byte table
//                          lookups, reductions across a vector), else 0
//   VITERBI_NEON_NAME(f)   f, or f with the emulated build's suffix, so that the
//                          three builds of a kernel link into one test program
#pragma once

#if defined(VITERBI_NEON_EMULATED)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#if defined(VITERBI_NEON_EMULATED_ARMV7)
#define VITERBI_NEON_A64 0
#define VITERBI_NEON_NAME(f) f##Armv7Emulated
#else
#define VITERBI_NEON_A64 1
#define VITERBI_NEON_NAME(f) f##Emulated
#endif
#else
#include <arm_neon.h>
#if defined(__aarch64__)
#define VITERBI_NEON_A64 1
#else
#define VITERBI_NEON_A64 0
#endif
#define VITERBI_NEON_NAME(f) f
#endif
