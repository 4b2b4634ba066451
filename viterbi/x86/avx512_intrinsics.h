// The AVX-512 intrinsics of both AVX-512 kernels: SIMDe's, which are the native
// instructions under the kernels' AVX-512 flags and SIMDe's portable code in the
// tests' emulated build (VITERBI_AVX512_EMULATED). A kernel file includes it
// first: in the emulated build GCC notes once per file that a 512-bit vector
// return without AVX-512 changes the ABI (every such function here is internal),
// and the first one it meets must lie in SIMDe's headers, where the note is not
// shown.
#pragma once

// GCC's AVX-512 intrinsics start some results from an undefined register, which
// its uninitialised-use analysis reports once they are inlined into a kernel: the
// report is about those headers' code, so it is silenced for them alone.
#if defined(__GNUC__) && !defined(__clang__) && !defined(VITERBI_AVX512_EMULATED)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <simde/x86/avx512.h>
#pragma GCC diagnostic pop
#else
#include <simde/x86/avx512.h>
#endif
