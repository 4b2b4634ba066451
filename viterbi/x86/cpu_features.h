// CPUID and XGETBV, read the way the operating system allows their use, in the bits
// of cpu_caps.h.
#pragma once

#include <cstdint>

#include "viterbi/cpu_caps.h"

namespace viterbi {

enum CpuCap : uint32_t {
  capSse3 = VITERBI_CAP_SSE3,
  capSsse3 = VITERBI_CAP_SSSE3,
  capSse41 = VITERBI_CAP_SSE41,
  capSse42 = VITERBI_CAP_SSE42,
  capAvx = VITERBI_CAP_AVX,
  capAvx2 = VITERBI_CAP_AVX2,
  capFma3 = VITERBI_CAP_FMA3,
  capAvx512 = VITERBI_CAP_AVX512,  // AVX512F+BW+VL
};

// Not a bit of GetCPUCaps: what the AVX-512 variant needs beyond bit 7.
constexpr uint32_t capAvx512Vbmi = firstInternalCap;

// The raw registers the features are read from.
struct CpuidFacts {
  uint32_t leaf1Ecx;   // CPUID leaf 1, ECX
  uint32_t leaf7Ebx;   // CPUID leaf 7 subleaf 0, EBX; 0 when leaf 7 is missing
  uint64_t xcr0;       // XGETBV(0); 0 when OSXSAVE is clear
  uint32_t leaf7Ecx;   // CPUID leaf 7 subleaf 0, ECX; 0 when leaf 7 is missing
};

CpuidFacts readCpuidFacts();

// Features the processor has and the OS supports: AVX, AVX2 and FMA3 count only
// with OSXSAVE set and XCR0 saving the XMM and YMM state (bits 1 and 2);
// AVX512F+BW+VL (and VBMI with them) only when it saves the opmask and ZMM state
// too (bits 5, 6 and 7).
uint32_t featuresFrom(const CpuidFacts& facts);

}  // namespace viterbi
