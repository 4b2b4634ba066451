// Every instruction-set variant against the scalar model of the reference
// decoder, byte for byte, and the test-only emulated ones after them. Variants
// this processor cannot run are skipped.
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cpu_caps.h"
#include "decode_harness.h"
#include "emulated_variants.h"
#include "test_frames.h"
#include "variants.h"

namespace {

using harness::modelDecode;
using harness::runOffGrid;

// The library's variants, then the emulated ones.
const viterbi::Variant& variantAt(unsigned index) {
  return index < viterbi::variantCount ? viterbi::variants[index]
                                       : viterbi::emulatedVariants[index - viterbi::variantCount];
}

class VariantDecoder : public ::testing::TestWithParam<unsigned> {
 protected:
  void SetUp() override {
    const viterbi::Variant& v = variant();
    if ((v.requiredCaps & ~viterbi::processorFeatures()) != 0)
      GTEST_SKIP() << v.name << " cannot run on this processor";
  }
  const viterbi::Variant& variant() const { return variantAt(GetParam()); }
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

// From 1494 bits on, the AVX512F kernel runs three chains over thirds of the
// forward pass, each checked where the one before it reaches its start. Every size
// across one period of that split; then frames whose thirds do not all meet: a
// constant stretch (where survivors do not merge) around one check at a time, so
// that one chain is run again and the other kept.
TEST_P(VariantDecoder, MatchesModelWhereTheForwardPassIsSplitInThree) {
  std::mt19937 rng(18);
  for (unsigned frameBits = 1486; frameBits <= 1520; ++frameBits)
    expectMatchesModel(frameBits, model::noisyFrame(frameBits, 32.0, rng).symbols, "noisy frame");
  for (unsigned frameBits : {1536u, 3072u, 9216u})
    for (unsigned third = 1; third < 3; ++third) {
      std::vector<int32_t> symbols = model::noisyFrame(frameBits, 32.0, rng).symbols;
      const size_t check = size_t{frameBits} * third / 3;
      for (size_t t = check - 200; t < check + 300; ++t)
        for (unsigned k = 0; k < 4; ++k) symbols[4 * t + k] = 128;
      expectMatchesModel(frameBits, symbols, "constant around check " + std::to_string(third));
    }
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

std::string variantName(const ::testing::TestParamInfo<unsigned>& info) {
  std::string name = variantAt(info.param).name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(AllVariants, VariantDecoder, ::testing::Range(0u, viterbi::variantCount), variantName);
INSTANTIATE_TEST_SUITE_P(EmulatedVariants, VariantDecoder,
                         ::testing::Range(viterbi::variantCount, viterbi::variantCount + viterbi::emulatedVariantCount),
                         variantName);

}  // namespace
