// The ARM kernels and what each needs at run time.
#pragma once

#include "viterbi/cpu_caps.h"
#include "viterbi/decoder_core.h"

namespace viterbi {

// AArch64 Advanced SIMD or ARMv7 NEON; decisions in neonLayout (neon_layout.h).
void forwardNeon(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

constexpr uint32_t needsNeon = VITERBI_CAP_NEON;

// The traceback of the NEON rows (both of their layouts): the bits of
// traceBackPortable, with segments of the frame traced side by side so that their
// serial chains of table loads overlap.
void traceBackArm(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table, uint8_t* outputBits);

// The features in the bits of cpu_caps.h from the Linux hardware capability word
// AT_HWCAP: NEON from HWCAP_ASIMD (AArch64) or HWCAP_NEON (ARMv7).
uint32_t featuresFromHwcap(unsigned long hwcap);

}  // namespace viterbi
