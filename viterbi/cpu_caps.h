// What the processor and the operating system let this library run, in the bit
// layout of GetCPUCaps.
#pragma once

#include <cstdint>

namespace viterbi {

enum CpuCap : uint32_t {
  capSse3 = 1u << 0,
  capSsse3 = 1u << 1,
  capSse41 = 1u << 2,
  capSse42 = 1u << 3,
  capAvx = 1u << 4,
  capAvx2 = 1u << 5,
  capFma3 = 1u << 6,
  capAvx512 = 1u << 7,  // AVX512F+BW+VL
  // Not a bit of GetCPUCaps: what the AVX-512 variant needs beyond bit 7.
  capAvx512Vbmi = 1u << 8,
};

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

// This machine's features, read once.
uint32_t processorFeatures();

}  // namespace viterbi
