// Every kernel's forward pass through every way its chain checks can turn out,
// forced by the test build's hook (viterbi/chain_testing.h) on the kernels'
// second copy: a check met, a run again that meets its kept metrics before the
// next meeting point, after it, or never, and points not kept, which must lead to
// a run again or a run of the whole frame, never to a match. Every frame's output
// against the scalar model (the precise kernels' against theirs), and each forced
// outcome seen to happen.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "tests/model/precise_model.h"
#include "tests/model/test_frames.h"
#include "tests/support/off_grid.h"
#include "tests/viterbi/chain_testing_variants.h"
#include "tests/viterbi/emulated_variants.h"
#include "viterbi/cpu_caps.h"
#include "tests/support/test_workspace.h"

namespace {

using viterbi::ChainForcing;
using viterbi::ChainOutcome;

struct Frame {
  unsigned frameBits;
  std::vector<int32_t> symbols;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> expectedPrecise;  // deconvolvePrecise's, from its model
};

// Frames split in two, three and four chains, short enough that the kept points reach
// past the next meeting point and long; noisy ones, where most checks meet, and
// constant ones, where they do not. Made, and decoded by the model, once.
const std::vector<Frame>& frames() {
  static const std::vector<Frame> list = [] {
    std::mt19937 rng(41);
    std::vector<Frame> made;
    for (unsigned bits : {694u, 768u, 800u, 1094u, 1200u, 1494u, 1536u, 2304u, 3072u, 9216u})
      made.push_back({bits, model::noisyFrame(bits, 32.0, rng).symbols, {}, {}});
    for (unsigned bits : {768u, 1536u, 3072u}) made.push_back({bits, std::vector<int32_t>(4 * (bits + 6), 128), {}, {}});
    // A run again ends where its chain's part does, a few steps (less than a pass
    // per chain) past the next meeting point: it can meet a kept point after that
    // only on sizes where one falls in between. Every size of a span, for each unit.
    for (unsigned bits = 764; bits <= 800; ++bits) made.push_back({bits, model::noisyFrame(bits, 32.0, rng).symbols, {}, {}});
    for (unsigned bits = 1494; bits <= 1530; ++bits)
      made.push_back({bits, model::noisyFrame(bits, 32.0, rng).symbols, {}, {}});
    // Noisy frames with a constant stretch around the middle, where the precise
    // decoder's chains (ties to the lower predecessor, no renormalisation) do not
    // meet either.
    for (unsigned bits : {800u, 3072u}) {
      std::vector<int32_t> symbols = model::noisyFrame(bits, 32.0, rng).symbols;
      for (size_t t = bits / 2 - 200; t < bits / 2 + 300; ++t)
        for (unsigned k = 0; k < 4; ++k) symbols[4 * t + k] = 128;
      made.push_back({bits, symbols, {}, {}});
    }
    for (Frame& frame : made) {
      frame.expected = support::modelDecode(frame.frameBits, frame.symbols);
      frame.expectedPrecise.assign(frame.expected.size(), 0);
      model::preciseDecode(frame.frameBits, frame.symbols.data(), frame.expectedPrecise.data());
    }
    return made;
  }();
  return list;
}

struct Case {
  const viterbi::Variant* variant;
  ChainForcing forcing;
  bool precise;  // the row's deconvolvePrecise kernel
};

const char* forcingName(ChainForcing forcing) {
  static const char* const names[] = {"Unforced",        "RerunEveryChain", "RerunWithoutStops",
                                      "RerunStopsAfterMeet", "CheckNotKept",    "MeetNotKept",
                                      "LaterNotKept",    "RerunMeetNotKept"};
  static_assert(sizeof names / sizeof names[0] == static_cast<unsigned>(ChainForcing::count), "a name each");
  return names[static_cast<unsigned>(forcing)];
}

// The rows whose kernel runs on the chain driver: those compiled again with the
// hook, whose forward pass is not the shipped row's.
std::vector<Case> cases() {
  std::vector<std::pair<const viterbi::Variant*, bool>> variants;
  for (unsigned i = 0; i < viterbi::variantCountChainTesting; ++i) {
    if (viterbi::variantsChainTesting[i].forward != viterbi::variants[i].forward)
      variants.push_back({&viterbi::variantsChainTesting[i], false});
    // One row per precise kernel on the driver, the last that has it (AVX512F's is
    // AVX2's).
    const bool preciseAgain = i + 1 < viterbi::variantCountChainTesting &&
                              viterbi::variantsChainTesting[i].preciseForward ==
                                  viterbi::variantsChainTesting[i + 1].preciseForward;
    if (viterbi::variantsChainTesting[i].preciseForward != viterbi::variants[i].preciseForward && !preciseAgain)
      variants.push_back({&viterbi::variantsChainTesting[i], true});
  }
  for (unsigned i = 0; i < viterbi::emulatedVariantCountChainTesting; ++i) {
    if (viterbi::emulatedVariantsChainTesting[i].forward != viterbi::emulatedVariants[i].forward)
      variants.push_back({&viterbi::emulatedVariantsChainTesting[i], false});
    if (viterbi::emulatedVariantsChainTesting[i].preciseForward != viterbi::emulatedVariants[i].preciseForward)
      variants.push_back({&viterbi::emulatedVariantsChainTesting[i], true});
  }
  std::vector<Case> list;
  for (const auto& variant : variants)
    for (unsigned f = 0; f < static_cast<unsigned>(ChainForcing::count); ++f)
      list.push_back({variant.first, static_cast<ChainForcing>(f), variant.second});
  return list;
}

// Failing cases print as their test name does.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.variant->name << ", " << forcingName(c.forcing);
}

class ChainOutcomes : public ::testing::TestWithParam<Case> {};

TEST_P(ChainOutcomes, GiveTheModelsBitsAndHappen) {
  const viterbi::Variant& variant = *GetParam().variant;
  if ((variant.requiredCaps & ~viterbi::processorFeatures()) != 0)
    GTEST_SKIP() << variant.name << " cannot run on this processor";
  static support::TestWorkspace storage;
  viterbi::Workspace& workspace = storage.workspace;
  viterbi::chainTesting = {};
  viterbi::chainTesting.forcing = GetParam().forcing;
  for (const Frame& frame : frames()) {
    std::vector<uint8_t> out(frame.expected.size());
    if (GetParam().precise) {
      ASSERT_EQ(viterbi::decodePreciseWith(variant, workspace, frame.frameBits, frame.symbols.data(), out.data()), 0);
      EXPECT_EQ(out, frame.expectedPrecise) << frame.frameBits << " bits";
    } else {
      ASSERT_EQ(viterbi::decodeWith(variant, workspace, frame.frameBits, frame.symbols.data(), out.data()), 0);
      EXPECT_EQ(out, frame.expected) << frame.frameBits << " bits";
    }
  }
  const viterbi::ChainTesting seen = viterbi::chainTesting;
  viterbi::chainTesting = {};
  auto times = [&](ChainOutcome outcome) { return seen.outcomes[static_cast<unsigned>(outcome)]; };
  const unsigned accepted = times(ChainOutcome::accepted), before = times(ChainOutcome::metBeforeMeet),
                 after = times(ChainOutcome::metAfterMeet), toTheEnd = times(ChainOutcome::ranToTheEnd),
                 whole = times(ChainOutcome::wholeFrameAgain);
  const std::string counts = "accepted " + std::to_string(accepted) + ", met before " + std::to_string(before) +
                             ", met after " + std::to_string(after) + ", to the end " + std::to_string(toTheEnd) +
                             ", whole frame " + std::to_string(whole);
  switch (GetParam().forcing) {
    case ChainForcing::none:
      EXPECT_GT(accepted, 0u) << counts;
      EXPECT_GT(before + after + toTheEnd, 0u) << counts;  // the constant frames' checks fail
      break;
    case ChainForcing::rerunEveryChain:
      EXPECT_EQ(accepted, 0u) << counts;
      EXPECT_GT(before, 0u) << counts;
      break;
    case ChainForcing::rerunWithoutStops:
    case ChainForcing::laterNotKept:
      EXPECT_EQ(accepted + before + after, 0u) << counts;
      EXPECT_GT(toTheEnd, 0u) << counts;
      break;
    case ChainForcing::rerunStopsAfterMeet:
      EXPECT_EQ(accepted + before, 0u) << counts;
      EXPECT_GT(after, 0u) << counts;
      break;
    case ChainForcing::checkNotKept:
      EXPECT_EQ(accepted, 0u) << counts;
      EXPECT_GT(before + after + toTheEnd, 0u) << counts;
      break;
    case ChainForcing::meetNotKept:
      EXPECT_EQ(accepted + before + after + toTheEnd, 0u) << counts;
      EXPECT_GT(whole, 0u) << counts;
      break;
    case ChainForcing::rerunMeetNotKept:
      // The last chain's run again needs no exact metrics after it; with three
      // chains the second one's does, and the frame runs again as one chain.
      EXPECT_GT(toTheEnd, 0u) << counts;
      if (seen.mostChains >= 3) {
        EXPECT_GT(whole, 0u) << counts;
      }
      break;
    case ChainForcing::count:
      break;
  }
}

std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.variant->name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name + (info.param.precise ? "_precise_" : "_") + forcingName(info.param.forcing);
}

INSTANTIATE_TEST_SUITE_P(EveryKernel, ChainOutcomes, ::testing::ValuesIn(cases()), caseName);
// A family none of whose kernels runs on the chain driver (ARM today) has no case.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ChainOutcomes);

}  // namespace
