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
// SIMDe's portable structure loads (vld4q and kin) fill an array of vectors lane
// by lane, which GCC's uninitialised-use analysis reports once they are inlined
// into a kernel (as some targets' inlining does): the report is about those
// headers' code, so it is silenced for them alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <simde/arm/neon.h>
#pragma GCC diagnostic pop
#else
#include <simde/arm/neon.h>
#endif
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
