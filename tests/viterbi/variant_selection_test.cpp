// Which x86 variant a selection digit gives on processors of different means.
#include <gtest/gtest.h>

#include "viterbi/variants.h"
#include "viterbi/x86/cpu_features.h"

namespace {

using namespace viterbi;

// Leaves out capAvx512 and capAvx512Vbmi, so AVX2 is the most the cases below can expect, even for
// digits 5 and -1.
constexpr uint32_t all = capSse3 | capSsse3 | capSse41 | capSse42 | capAvx | capAvx2 | capFma3;
constexpr uint32_t noAvx2 = all & ~capAvx2;
constexpr uint32_t sse41Only = capSse3 | capSsse3 | capSse41;

TEST(VariantSelection, DigitsPickTheirVariantOrTheBestThatRuns) {
  struct Case {
    uint32_t features;
    int digit;
    const char* variant;
  };
  const Case cases[] = {
      {all, 0, "SSE2"},       {all, 1, "SSSE3"},     {all, 2, "SSE4.1"},     {all, 3, "AVX"},
      {all, 4, "AVX2"},       {all, 5, "AVX2"},      {all, -1, "AVX2"},      {noAvx2, 4, "AVX"},
      {noAvx2, 3, "AVX"},     {noAvx2, 1, "SSSE3"},  {sse41Only, 4, "SSE4.1"}, {sse41Only, 3, "SSE4.1"},
      {sse41Only, 0, "SSE2"}, {0, 4, "SSE2"},        {0, 1, "SSE2"},         {0, -1, "SSE2"},
      {capSsse3, 1, "SSE2"},  // SSSE3 without SSE3 does not count
      {all, 6, "portable"},   {0, 6, "portable"},    {all, 7, "AVX2"},       {0, 7, "SSE2"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(variantFor(c.digit, c.features).name, c.variant)
        << "digit " << c.digit << ", features " << std::hex << c.features;
}

// The portable variant comes after SSE2, so that it runs only when asked for.
TEST(VariantSelection, Sse2IsTheBestThatNeedsNothing) {
  EXPECT_STREQ(bestVariant(0).name, "SSE2");
}

}  // namespace
