// Processor detection: the CPUID and XGETBV rules on made-up registers, the
// capability word the library reports, and this machine's own flags.
#include <gtest/gtest.h>

#include <string>

#include "viterbi/x86/cpu_features.h"
#include "tests/support/processor_flags.h"
#include "viterbi/variants.h"

namespace {

using namespace viterbi;

// CPUID leaf 1 ECX bits, leaf 7 EBX bits (AVX2, AVX512F, BW, VL) and leaf 7 ECX bit 1 (VBMI).
constexpr uint32_t sse3 = 1u << 0, ssse3 = 1u << 9, fma = 1u << 12, sse41 = 1u << 19, sse42 = 1u << 20,
                   osxsave = 1u << 27, avx = 1u << 28;
constexpr uint32_t avx2 = 1u << 5, avx512f = 1u << 16, avx512bw = 1u << 30, avx512vl = 1u << 31;
constexpr uint32_t avx512 = avx2 | avx512f | avx512bw | avx512vl;
constexpr uint32_t vbmi = 1u << 1;
constexpr uint32_t everything = sse3 | ssse3 | fma | sse41 | sse42 | osxsave | avx;

TEST(CpuFeatures, FollowCpuidAndTheOperatingSystem) {
  struct Case {
    const char* what;
    CpuidFacts facts;
    uint32_t features;
  };
  const Case cases[] = {
      {"nothing", {0, 0, 0, 0}, 0},
      {"everything, YMM saved", {everything, avx2, 0x7, 0}, 0x7F},
      {"SSE only", {sse3 | ssse3 | sse41 | sse42, avx2, 0, 0}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"AVX without OSXSAVE", {everything & ~osxsave, avx2, 0x7, 0}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"XMM saved, YMM not", {everything, avx2, 0x3, 0}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"YMM saved, XMM not", {everything, avx2, 0x5, 0}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"AVX2 flag without AVX", {everything & ~avx, avx2, 0x7, 0}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"FMA without AVX", {everything & ~avx, 0, 0x7, 0}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"AVX without AVX2", {everything, 0, 0x7, 0}, 0x7F & ~capAvx2},
      {"AVX-512 state saved too", {everything, avx2, 0xE7, 0}, 0x7F},
      {"AVX-512 and VBMI, ZMM saved", {everything, avx512, 0xE7, vbmi}, 0x7F | capAvx512 | capAvx512Vbmi},
      {"AVX-512 without VBMI", {everything, avx512, 0xE7, 0}, 0x7F | capAvx512},
      {"VBMI alone", {everything, avx2, 0xE7, vbmi}, 0x7F},
      {"AVX-512 without BW", {everything, avx512 & ~avx512bw, 0xE7, vbmi}, 0x7F},
      {"AVX-512 without VL", {everything, avx512 & ~avx512vl, 0xE7, vbmi}, 0x7F},
      {"AVX-512 without F", {everything, avx512 & ~avx512f, 0xE7, vbmi}, 0x7F},
      {"opmask not saved", {everything, avx512, 0xC7, vbmi}, 0x7F},
      {"upper ZMM 0-15 not saved", {everything, avx512, 0xA7, vbmi}, 0x7F},
      {"ZMM 16-31 not saved", {everything, avx512, 0x67, vbmi}, 0x7F},
      {"AVX-512, YMM not saved", {everything, avx512, 0xE3, vbmi}, capSse3 | capSsse3 | capSse41 | capSse42},
      {"AVX-512 without OSXSAVE", {everything & ~osxsave, avx512, 0xE7, vbmi},
       capSse3 | capSsse3 | capSse41 | capSse42},
  };
  for (const Case& c : cases) EXPECT_EQ(featuresFrom(c.facts), c.features) << c.what;
}

TEST(ReportedCaps, GateOnlyVariantsThatCanRun) {
  struct Case {
    uint32_t features;
    uint32_t caps;
  };
  const Case cases[] = {
      {0, 0},
      {0x7F, 0x7F},
      {0x7F | capAvx512 | capAvx512Vbmi, 0xFF},
      {0x7F | capAvx512, 0x7F},  // bit 7 only where the variant runs: it needs VBMI too
      {0x7F | capAvx512Vbmi, 0x7F},
      {capAvx512 | capAvx512Vbmi, 0},  // and everything below it
      {capSse3, capSse3},
      {capSse3 | capSsse3, capSse3 | capSsse3},
      {capSsse3, 0},  // the SSSE3 variant may use SSE3 too
      {capSse42 | capFma3, capSse42 | capFma3},
      {0x7F & ~capSse42, capSse3 | capSsse3 | capSse41 | capFma3},  // AVX needs what -mavx implies
      {0x7F & ~capAvx2, 0x7F & ~capAvx2},
      {capAvx | capAvx2, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(reportedCaps(c.features), c.caps) << std::hex << "features " << c.features;
}

TEST(ReportedCaps, AgreeWithWhatTheDispatchRuns) {
  const uint32_t features = processorFeatures();
  const uint32_t caps = reportedCaps(features);
  for (unsigned i = 0; i < variantCount; ++i) {
    const Variant& v = variants[i];
    const bool runs = (v.requiredCaps & ~features) == 0;
    if (VITERBI_DIGIT_GATE(v.digit) != 0) {
      EXPECT_EQ((caps & VITERBI_DIGIT_GATE(v.digit)) != 0, runs) << v.name;
    }
    EXPECT_EQ(&variantFor(v.digit, features) == &v, runs) << v.name;
  }
  EXPECT_EQ(caps & ~0xFFu, 0u);
}

// The capability word against this machine's flags as another source reports them
// (/proc/cpuinfo lists the flags that the processor has and the kernel lets
// programs use; AVX, AVX2 and FMA need the saved YMM state, the AVX-512 flags the
// saved opmask and ZMM state).
TEST(ReportedCaps, MatchThisMachinesFlags) {
  const support::ProcessorFlags flags = support::readProcessorFlags();
  const uint32_t caps = reportedCaps(processorFeatures());
  EXPECT_EQ(caps & 0xFFu, support::expectedCaps(flags)) << std::hex << "caps 0x" << caps << "\nflags from "
                                                        << flags.source;
}

}  // namespace
