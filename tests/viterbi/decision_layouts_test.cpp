// The AVX2 kernel's layouts: each puts the 32 butterflies in 32 different lanes.
#include <gtest/gtest.h>

#include <vector>

#include "viterbi/x86/decision_layouts.h"

namespace {

using namespace viterbi;

TEST(CyclingLayouts, AreLanePermutations) {
  for (unsigned layout = 0; layout < cyclingLayouts; ++layout) {
    std::vector<bool> taken(32, false);
    for (unsigned j = 0; j < 32; ++j) {
      const unsigned lane = cyclingLaneOf(layout, j);
      ASSERT_LT(lane, 32u);
      EXPECT_FALSE(taken[lane]) << "layout " << layout << ", lane " << lane;
      taken[lane] = true;
    }
  }
}

}  // namespace
