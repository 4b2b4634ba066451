// Every instruction-set variant against the scalar model of the reference
// decoder, byte for byte. Variants this processor cannot run are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu_caps.h"
#include "decode_harness.h"
#include "test_frames.h"
#include "variants.h"
#include "viterbi_model.h"

namespace {

using harness::modelDecode;
using harness::runOffGrid;

class VariantDecoder : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    const viterbi::Variant& v = variant();
    if ((v.requiredCaps & ~viterbi::processorFeatures()) != 0)
      GTEST_SKIP() << v.name << " cannot run on this processor";
  }
  const viterbi::Variant& variant() const { return viterbi::variants[GetParam()]; }
  // The variant decoding in this test's own workspace.
  harness::DecodeCall decode() {
    return [this](uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
      return variant().decode(*workspace_, frameBits, softSymbols, outputBits);
    };
  }
  std::unique_ptr<viterbi::Workspace> workspace_ = std::make_unique<viterbi::Workspace>();

  void expectMatchesModel(unsigned frameBits, const std::vector<int32_t>& symbols, const std::string& what) {
    const harness::DecodeRun run = runOffGrid(decode(), frameBits, symbols);
    EXPECT_EQ(run.result, 0) << what << ", frameBits " << frameBits;
    EXPECT_TRUE(run.tidy) << what << ", frameBits " << frameBits << ": wrote outside its bytes";
    EXPECT_EQ(run.bytes, modelDecode(frameBits, symbols)) << what << ", frameBits " << frameBits;
  }
};

// The benchmark's four sizes, the limit, and sizes that end a branch-metric block
// (16 or 32 steps, tail included) just before, on and after a boundary.
const unsigned largeSizes[] = {768, 1536, 2304, 3072, 9216, 26, 27, 58, 59, 1018, 9210, 9209};

TEST_P(VariantDecoder, MatchesModelOnRandomSymbols) {
  std::mt19937 rng(11);
  for (unsigned frameBits : largeSizes)
    expectMatchesModel(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
}

// Every length up to 100 bits: empty, odd, partial last bytes, short blocks.
TEST_P(VariantDecoder, MatchesModelOnEverySmallSize) {
  std::mt19937 rng(12);
  for (unsigned frameBits = 0; frameBits <= 100; ++frameBits) {
    expectMatchesModel(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
    expectMatchesModel(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "noisy frame");
  }
}

TEST_P(VariantDecoder, MatchesModelOnNoisyFrames) {
  std::mt19937 rng(13);
  for (double sigma : {4.0, 16.0, 32.0, 48.0, 64.0, 96.0, 160.0})
    for (unsigned frameBits : {768u, 3072u, 1001u})
      expectMatchesModel(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                         "noisy frame, sigma " + std::to_string(sigma));
}

TEST_P(VariantDecoder, MatchesModelOnNoiselessFrames) {
  std::mt19937 rng(14);
  for (auto levels : {std::pair<int32_t, int32_t>{159, 95}, {255, 0}, {0, 255}}) {
    const model::TestFrame frame = model::cleanFrame(3072, levels.first, levels.second, rng);
    expectMatchesModel(3072, frame.symbols, "noiseless frame");
  }
}

// Out-of-range values are clamped, the extremes included.
TEST_P(VariantDecoder, MatchesModelOnSymbolsOutsideTheRange) {
  std::mt19937 rng(15);
  for (unsigned frameBits : {16u, 101u, 3072u}) {
    std::vector<int32_t> wide = model::randomSymbols(frameBits, -1000, 1300, rng);
    wide[0] = INT_MIN;
    wide[5] = INT_MAX;
    wide[9] = 256;
    wide[13] = -1;
    wide[wide.size() - 1] = 32768;
    wide[wide.size() - 2] = -32769;
    expectMatchesModel(frameBits, wide, "out-of-range symbols");
  }
}

// Constant frames: ties everywhere, saturation and renormalisation together.
TEST_P(VariantDecoder, MatchesModelOnConstantFrames) {
  for (int32_t value = 0; value <= 255; value += 3)
    for (unsigned frameBits : {16u, 75u, 400u}) {
      const std::vector<int32_t> symbols(4 * (frameBits + 6), value);
      expectMatchesModel(frameBits, symbols, "constant " + std::to_string(value));
    }
  struct Known {
    int32_t value;
    unsigned frameBits;
    std::vector<uint8_t> output;
  };
  const Known known[] = {
      {128, 16, {0xFC, 0x3F}},         {128, 32, {0xFC, 0x0F, 0xC0, 0xFF}}, {127, 16, {0x00, 0x00}},
      {255, 16, {0x06, 0xF3}},         {255, 32, {0x8A, 0x5C, 0x76, 0xF3}},
      {0, 3072, std::vector<uint8_t>(384, 0)},
  };
  for (const Known& k : known)
    EXPECT_EQ(runOffGrid(decode(), k.frameBits, std::vector<int32_t>(4 * (k.frameBits + 6), k.value)).bytes,
              k.output)
        << "constant " << k.value << ", frameBits " << k.frameBits;
}

// From 694 bits on, the AVX2 kernel runs the two halves of the forward pass side
// by side and checks where they meet, with a longer overlap from 994 bits on.
// Every size across one period of how the frame is split, from the first that is
// split and from the first with the longer overlap; on noisy frames the halves
// meet, on long constant frames they do not and the second half is run again.
TEST_P(VariantDecoder, MatchesModelWhereTheForwardPassIsSplit) {
  std::mt19937 rng(17);
  for (unsigned first : {690u, 990u})
    for (unsigned frameBits = first; frameBits <= first + 44; ++frameBits)
      expectMatchesModel(frameBits, model::noisyFrame(frameBits, 32.0, rng).symbols, "noisy frame");
  for (int32_t value : {1, 64, 100, 128, 200, 254})
    for (unsigned frameBits : {800u, 1300u, 3072u, 9216u})
      expectMatchesModel(frameBits, std::vector<int32_t>(4 * (frameBits + 6), value),
                         "constant " + std::to_string(value));
}

// A long frame first leaves decisions behind that a shorter one must not use.
TEST_P(VariantDecoder, ShorterFramesAfterLongerOnesUseOnlyTheirOwnDecisions) {
  std::mt19937 rng(16);
  for (unsigned frameBits : {1u, 7u, 9u, 17u, 3071u, 9215u}) {
    runOffGrid(decode(), 9216, model::randomSymbols(9216, 0, 255, rng));
    expectMatchesModel(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "after a long frame");
  }
}

TEST_P(VariantDecoder, FramesAboveTheLimitAreRefusedUntouched) {
  const std::vector<int32_t> fewSymbols(4, 100);  // never read
  for (uint32_t frameBits : {9217u, 20000u, 0xFFFFFFFFu}) {
    uint8_t output[8];
    memset(output, 0xA5, sizeof output);
    EXPECT_EQ(decode()(frameBits, fewSymbols.data(), output), 1);
    for (uint8_t b : output) EXPECT_EQ(b, 0xA5);
  }
}

// How a frame's metrics renormalise in the plain scalar recursion: on how many
// steps, the longest run of consecutive ones, and whether a candidate metric
// saturated. The cases below check that their frames really do what they are
// meant to exercise.
struct RenormalisationProfile {
  unsigned steps = 0;
  unsigned longestRun = 0;
  bool saturated = false;
};

RenormalisationProfile renormalisationProfile(unsigned frameBits, const std::vector<int32_t>& symbols) {
  RenormalisationProfile profile;
  unsigned metric[64], next[64], run = 0;
  for (unsigned s = 0; s < 64; ++s) metric[s] = s == 0 ? 0 : 63;
  for (unsigned t = 0; t < frameBits + 6; ++t) {
    int32_t clamped[4];
    for (unsigned k = 0; k < 4; ++k) clamped[k] = std::min(std::max(symbols[4 * t + k], 0), 255);
    for (unsigned j = 0; j < 32; ++j) {
      const unsigned bm = model::branchMetric(j, clamped), cm = 63 - bm;
      const unsigned sums[4] = {metric[j] + bm, metric[j + 32] + cm, metric[j] + cm, metric[j + 32] + bm};
      for (unsigned sum : sums) profile.saturated = profile.saturated || sum > 255;
      next[2 * j] = std::min(std::min(sums[0], sums[1]), 255u);
      next[2 * j + 1] = std::min(std::min(sums[2], sums[3]), 255u);
    }
    const bool renormalises = next[0] > 150;
    const unsigned least = *std::min_element(next, next + 64);
    for (unsigned s = 0; s < 64; ++s) metric[s] = renormalises ? next[s] - least : next[s];
    run = renormalises ? run + 1 : 0;
    profile.steps += renormalises;
    profile.longestRun = std::max(profile.longestRun, run);
  }
  return profile;
}

// Frame sizes at the edges of every way the work is cut: the traceback's six
// segments (from 34 whole bytes on; a segment grows every 6 bytes and its row
// offsets cycle with period 5), the AVX2 kernel's split forward pass (from 694
// bits, its longer overlap from 994, its offset in units of 20 steps) and the
// branch-metric batches (16 or 32 steps), the limit included.
std::vector<unsigned> edgeSizes() {
  std::vector<unsigned> sizes;
  for (unsigned bytes = 33; bytes <= 46; ++bytes)
    for (unsigned extra : {0u, 1u, 7u}) sizes.push_back(8 * bytes + extra);
  for (unsigned bits : {693u, 694u, 695u, 713u, 714u, 733u, 993u, 994u, 995u, 1013u, 1014u, 1034u, 3072u, 9215u, 9216u})
    sizes.push_back(bits);
  return sizes;
}

// Symbols of a coded frame whose every data bit is `bit`: code bit 1 at `one`,
// 0 at `zero`, with uniform noise of up to `noise` either way.
std::vector<int32_t> constantDataFrame(unsigned frameBits, unsigned bit, int32_t one, int32_t zero, int32_t noise,
                                       std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> jitter(-noise, noise);
  std::vector<int32_t> symbols;
  for (uint8_t c : model::encode(std::vector<uint8_t>(frameBits, static_cast<uint8_t>(bit))))
    symbols.push_back((c ? one : zero) + jitter(rng));
  return symbols;
}

// Data of all ones keeps state 0 far from the best path, so its metric stays above
// the threshold and the metrics renormalise on (almost) every step, by small and
// varying amounts where there is noise.
TEST_P(VariantDecoder, MatchesModelWhenStepAfterStepRenormalises) {
  std::mt19937 rng(18);
  for (unsigned frameBits : edgeSizes())
    for (int32_t noise : {0, 10, 20}) {
      const std::vector<int32_t> symbols = constantDataFrame(frameBits, 1, 230, 25, noise, rng);
      const RenormalisationProfile profile = renormalisationProfile(frameBits, symbols);
      ASSERT_GE(profile.steps, frameBits / 2) << "frameBits " << frameBits << ", noise " << noise;
      ASSERT_GE(profile.longestRun, 30u) << "frameBits " << frameBits << ", noise " << noise;
      expectMatchesModel(frameBits, symbols, "all-ones data, noise " + std::to_string(noise));
    }
}

// Data of all zeros with its code bits at 0..3: state 0 is the best path at
// metric 0 all along and never passes the threshold, while the metrics of the
// others climb to saturation.
TEST_P(VariantDecoder, MatchesModelWhenNoStepRenormalises) {
  std::mt19937 rng(19);
  for (unsigned frameBits : edgeSizes()) {
    const std::vector<int32_t> symbols = constantDataFrame(frameBits, 0, 255, 1, 2, rng);
    const RenormalisationProfile profile = renormalisationProfile(frameBits, symbols);
    ASSERT_EQ(profile.steps, 0u) << "frameBits " << frameBits;
    ASSERT_TRUE(profile.saturated) << "frameBits " << frameBits;
    expectMatchesModel(frameBits, symbols, "all-zero data at 0..3");
  }
}

// The extreme inputs of bad input, at every edge size: random data whose symbols
// are the largest values either way, with saturating metrics and irregular
// renormalisation, and frames made only of out-of-range values.
TEST_P(VariantDecoder, MatchesModelOnExtremeSymbolsAtEveryEdge) {
  std::mt19937 rng(20);
  const int32_t extremes[] = {INT_MIN, INT_MAX, -1, 256, 0, 255, -32769, 32768};
  std::uniform_int_distribution<unsigned> pick(0, 7);
  bool sawSaturation = false;
  for (unsigned frameBits : edgeSizes()) {
    model::TestFrame frame = model::cleanFrame(frameBits, INT_MAX, INT_MIN, rng);
    sawSaturation = sawSaturation || renormalisationProfile(frameBits, frame.symbols).saturated;
    expectMatchesModel(frameBits, frame.symbols, "clean frame at INT_MAX and INT_MIN");
    std::vector<int32_t> wild(4 * (frameBits + 6));
    for (int32_t& s : wild) s = extremes[pick(rng)];
    expectMatchesModel(frameBits, wild, "extreme symbols");
  }
  EXPECT_TRUE(sawSaturation);
}

// The benchmark's channel and a poorer one at every edge size: the guessed
// traceback segments and the second forward chain mostly right, sometimes not.
TEST_P(VariantDecoder, MatchesModelOnNoisyFramesAtEveryEdge) {
  std::mt19937 rng(21);
  for (unsigned frameBits : edgeSizes())
    for (double sigma : {32.0, 90.0})
      expectMatchesModel(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                         "noisy frame, sigma " + std::to_string(sigma));
}

std::string variantName(const ::testing::TestParamInfo<unsigned>& info) {
  std::string name = viterbi::variants[info.param].name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, VariantDecoder, ::testing::Range(0u, viterbi::variantCount), variantName);

}  // namespace
