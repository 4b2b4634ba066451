// CPUID and XGETBV, read the way the operating system allows their use.
#include "viterbi/x86/cpu_features.h"

#include <cpuid.h>

namespace viterbi {

namespace {

// Call only once CPUID leaf 1 has shown OSXSAVE set; without it XGETBV raises an invalid-opcode
// fault.
uint64_t readXcr0() {
  uint32_t low, high;
  // XGETBV by its encoding: no compiler flag is needed for it.
  __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0));
  // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
  return uint64_t{high} << 32 | low;
}

constexpr uint32_t osxsaveBit = 1u << 27;

}  // namespace

CpuidFacts readCpuidFacts() {
  // Whatever is not read below stays 0, which featuresFrom takes as absent.
  CpuidFacts facts{0, 0, 0, 0};
  unsigned eax, ebx, ecx, edx;
  const unsigned maxLeaf = __get_cpuid_max(0, nullptr);
  if (maxLeaf >= 1) {
    __cpuid(1, eax, ebx, ecx, edx);
    facts.leaf1Ecx = ecx;
    if (ecx & osxsaveBit) facts.xcr0 = readXcr0();
  }
  if (maxLeaf >= 7) {
    // Leaf 7 takes its subleaf in ECX, which plain __cpuid does not set.
    __cpuid_count(7, 0, eax, ebx, ecx, edx);
    facts.leaf7Ebx = ebx;
    facts.leaf7Ecx = ecx;
  }
  return facts;
}

uint32_t featuresFrom(const CpuidFacts& facts) {
  const uint32_t ecx = facts.leaf1Ecx;
  uint32_t features = 0;
  if (ecx & (1u << 0)) features |= capSse3;
  if (ecx & (1u << 9)) features |= capSsse3;
  if (ecx & (1u << 19)) features |= capSse41;
  if (ecx & (1u << 20)) features |= capSse42;
  // An XCR0 of 0x7 passes here but fails the ZMM test below, leaving AVX2 possible without
  // AVX-512; 0xE7 passes both.
  const bool osSavesYmm = (ecx & osxsaveBit) && (facts.xcr0 & 6) == 6;
  if (osSavesYmm) {
    const bool avx = ecx & (1u << 28);
    if (avx) features |= capAvx;
    if (avx && (facts.leaf7Ebx & (1u << 5))) features |= capAvx2;
    if (avx && (ecx & (1u << 12))) features |= capFma3;
    constexpr uint32_t avx512fBwVl = 1u << 16 | 1u << 30 | 1u << 31;  // leaf 7 EBX
    const bool osSavesZmm = (facts.xcr0 & 0xE0) == 0xE0;             // opmask, ZMM 0-15 high, ZMM 16-31
    // F and BW without VL report nothing, and VBMI is then not looked at either.
    if (avx && osSavesZmm && (facts.leaf7Ebx & avx512fBwVl) == avx512fBwVl) {
      features |= capAvx512;
      if (facts.leaf7Ecx & (1u << 1)) features |= capAvx512Vbmi;
    }
  }
  return features;
}

uint32_t detectFeatures() { return featuresFrom(readCpuidFacts()); }

}  // namespace viterbi
