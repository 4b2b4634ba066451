// The ARM family's processor detection and digits: NEON from the hardware
// capabilities Linux reports (under qemu-user those of the emulated processor),
// GetCPUCaps with bit 8 alone, and which variant each digit gives.
#include <gtest/gtest.h>
#include <sys/auxv.h>

#include "tests/support/processor_flags.h"
#include "viterbi/arm/arm_kernels.h"
#include "viterbi/variants.h"

namespace {

using namespace viterbi;

#if defined(__aarch64__)
constexpr unsigned long neonHwcap = 1ul << 1;  // HWCAP_ASIMD
#else
constexpr unsigned long neonHwcap = 1ul << 12;  // HWCAP_NEON
#endif

TEST(ArmFeatures, NeonFromItsHwcapBitAlone) {
  struct Case {
    unsigned long hwcap;
    uint32_t features;
  };
  const Case cases[] = {
      {0, 0}, {neonHwcap, VITERBI_CAP_NEON}, {~neonHwcap, 0}, {~0ul, VITERBI_CAP_NEON}, {neonHwcap | 1, VITERBI_CAP_NEON},
  };
  for (const Case& c : cases) EXPECT_EQ(featuresFromHwcap(c.hwcap), c.features) << std::hex << c.hwcap;
}

// The features as this process's AT_HWCAP gives them, and as the processor's name
// (QEMU_CPU) or the kernel's word says, through the tests' own reading.
TEST(ArmFeatures, MatchThisProcessor) {
  const uint32_t features = processorFeatures();
  EXPECT_EQ(features, featuresFromHwcap(getauxval(AT_HWCAP)));
  const support::ProcessorFlags flags = support::readProcessorFlags();
  EXPECT_EQ((features & VITERBI_CAP_NEON) != 0, flags.neon) << "flags from " << flags.source;
  EXPECT_EQ(reportedCaps(features), flags.neon ? VITERBI_CAP_NEON : 0u) << "bits 0 to 7 clear";
}

TEST(ArmVariants, DigitsPickTheirVariantOrTheBestThatRuns) {
  struct Case {
    uint32_t features;
    int digit;
    const char* variant;
  };
  const Case cases[] = {
      {VITERBI_CAP_NEON, VITERBI_DIGIT_NEON, "NEON"},
      {VITERBI_CAP_NEON, VITERBI_DIGIT_PORTABLE, "portable"},
      {VITERBI_CAP_NEON, -1, "NEON"},
      {0, VITERBI_DIGIT_NEON, "portable"},
      {0, VITERBI_DIGIT_PORTABLE, "portable"},
      {0, -1, "portable"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(variantFor(c.digit, c.features).name, c.variant)
        << "digit " << c.digit << ", features " << std::hex << c.features;
  // The x86 digits name no variant here: each gives the best that runs.
  for (int digit = VITERBI_DIGIT_SSE2; digit <= VITERBI_DIGIT_AVX512F; ++digit) {
    EXPECT_STREQ(variantFor(digit, VITERBI_CAP_NEON).name, "NEON") << digit;
    EXPECT_STREQ(variantFor(digit, 0).name, "portable") << digit;
  }
  EXPECT_EQ(reportedCaps(VITERBI_CAP_NEON), static_cast<uint32_t>(VITERBI_CAP_NEON));
  EXPECT_EQ(reportedCaps(0), 0u);
}

}  // namespace
