// The SSE2 intrinsics the reference decoder is written in: the compiler's own on
// x86-64 (the x86 family); on any other processor SIMDe's definitions of them under the same names
// (NEON where the target has it, plain C otherwise), which give the same bits, so
// the reference decodes alike everywhere.
#pragma once

#ifdef VITERBI_FAMILY_X86
#include <emmintrin.h>
#else
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>
#endif
