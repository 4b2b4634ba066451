// The dispatch table's shape, whatever families the build holds: best first, each
// selection digit at most once and one character, the last row the portable
// variant (it needs nothing), and the dispatch choosing what the table says.
#include <gtest/gtest.h>

#include <set>

#include "viterbi/cpu_caps.h"
#include "viterbi/variants.h"
#include "viterbi_contract.h"

namespace {

using namespace viterbi;

TEST(VariantTable, IsBestFirstWithEachDigitOnce) {
  ASSERT_GT(variantCount, 0u);
  std::set<int> digits;
  for (unsigned i = 0; i < variantCount; ++i) {
    const Variant& v = variants[i];
    EXPECT_NE(v.forward, nullptr) << v.name << " has no kernel";
    EXPECT_NE(v.decisions, nullptr) << v.name;
    EXPECT_NE(v.traceBack, nullptr) << v.name;
    EXPECT_GE(v.digit, 0) << v.name;
    EXPECT_LE(v.digit, 9) << v.name << ": a selection digit is one character";
    EXPECT_TRUE(digits.insert(v.digit).second) << v.name << ": digit " << v.digit << " twice";
    if (i > 0) {
      EXPECT_EQ(v.requiredCaps & ~variants[i - 1].requiredCaps, 0u)
          << v.name << " needs what " << variants[i - 1].name << " does not";
    }
  }
  EXPECT_EQ(variants[variantCount - 1].requiredCaps, 0u);
  EXPECT_STREQ(variants[variantCount - 1].name, "portable");
  EXPECT_EQ(variants[variantCount - 1].digit, VITERBI_DIGIT_PORTABLE);
  EXPECT_STREQ(bestVariant(processorFeatures()).name, variantFor(-1, processorFeatures()).name);
}

}  // namespace
