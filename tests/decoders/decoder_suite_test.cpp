// deconvolve's own cases, for every exact decoder (decoder_entries.h) against the
// scalar model of the reference decoder, byte for byte, on buffers off every
// alignment grid: the ways the kernels cut the work, renormalisation, saturation,
// ties and the frames whose decoding is known; with the contract every decoder
// keeps (contract_test.cpp). Decoders the processor cannot run are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <vector>

#include "decoder_fixture.h"
#include "tests/model/test_frames.h"
#include "tests/model/viterbi_model.h"
#include "tests/support/bound_library.h"
#include "viterbi_contract.h"

namespace decoders {

namespace {

constexpr unsigned limit = VITERBI_MAX_FRAME_BITS;

class ExactDecoder : public DecoderTest {};

// The benchmark's four sizes, the limit, empty and byte-sized frames, sizes that
// end a branch-metric block (16 or 32 steps, tail included) just before, on and
// after a boundary, and four multiples of 8 drawn at random.
TEST_P(ExactDecoder, MatchesModelOnRandomSymbols) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::vector<unsigned> sizes = {0, 8, 10, 16, 768, 1536, 2304, 3072, limit, 26, 27, 58, 59, 1018, 9210, 9209};
    std::mt19937 sizeRng(1);
    for (int i = 0; i < 4; ++i) sizes.push_back(8 * (1 + sizeRng() % 1152));
    std::mt19937 rng(11);
    for (unsigned frameBits : sizes)
      made.add(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
    return made;
  }();
  expectMatchesModel(cases);
}

// Light to heavy noise: on the benchmark's sizes, the limit, short frames and four
// multiples of 8 drawn afresh for each of four levels, and on three sizes at
// seven levels.
TEST_P(ExactDecoder, MatchesModelOnNoisyFrames) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 sizeRng(2), rng(13);
    for (double sigma : {8.0, 32.0, 64.0, 128.0}) {
      std::vector<unsigned> sizes = {0, 8, 10, 16, 768, 1536, 2304, 3072, limit};
      for (int i = 0; i < 4; ++i) sizes.push_back(8 * (1 + sizeRng() % 1152));
      for (unsigned frameBits : sizes)
        made.add(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                           "noisy frame, sigma " + std::to_string(sigma));
    }
    for (double sigma : {4.0, 16.0, 32.0, 48.0, 64.0, 96.0, 160.0})
      for (unsigned frameBits : {768u, 3072u, 1001u})
        made.add(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                           "noisy frame, sigma " + std::to_string(sigma));
    return made;
  }();
  expectMatchesModel(cases);
}

// Constant frames: ties everywhere, saturation and renormalisation together; and
// the ones whose decoding is known.
TEST_P(ExactDecoder, ConstantFrames) {
  static const ModelCases cases = [] {
    ModelCases made;
    for (int32_t value = 0; value <= 255; value += 3)
      for (unsigned frameBits : {16u, 75u, 400u})
        made.add(frameBits, constantFrame(frameBits, value), "constant " + std::to_string(value));
    return made;
  }();
  expectMatchesModel(cases);
  struct Known {
    int32_t value;
    unsigned frameBits;
    std::vector<uint8_t> output;
  };
  const Known known[] = {
      {128, 16, {0xFC, 0x3F}},
      {128, 32, {0xFC, 0x0F, 0xC0, 0xFF}},
      {127, 16, {0x00, 0x00}},
      {255, 16, {0x06, 0xF3}},
      {255, 32, {0x8A, 0x5C, 0x76, 0xF3}},
      {0, 3072, std::vector<uint8_t>(384, 0)},  // state 0 stays at 0: never renormalised
  };
  for (const Known& k : known)
    EXPECT_EQ(decoded(k.frameBits, constantFrame(k.frameBits, k.value)), k.output)
        << "constant " << k.value << ", frameBits " << k.frameBits;
}

// From 694 bits on, the AVX2 and 128-bit kernels run the two halves of the forward
// pass side by side and check where they meet, with a longer early start from 1094
// bits on (the 128-bit kernels' halves in units of 16 steps, AVX2's of 20; 994
// bits is where an earlier overlap grew). Every size across one period of how the
// frame is split, from the first that is split and from the first with the longer
// early start; on noisy frames the halves meet, on long constant frames they do
// not and the second half is run again.
TEST_P(ExactDecoder, MatchesModelWhereTheForwardPassIsSplit) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(17);
    for (unsigned first : {690u, 990u, 1090u})
      for (unsigned frameBits = first; frameBits <= first + 44; ++frameBits)
        made.add(frameBits, model::noisyFrame(frameBits, 32.0, rng).symbols, "noisy frame");
    for (int32_t value : {1, 64, 100, 128, 200, 254})
      for (unsigned frameBits : {800u, 1300u, 3072u, limit})
        made.add(frameBits, constantFrame(frameBits, value), "constant " + std::to_string(value));
    return made;
  }();
  expectMatchesModel(cases);
}

// From 1494 bits on, the AVX512F and AVX2 kernels run three chains over thirds of
// the forward pass, each checked where the one before it reaches its start. Every
// size across one period of that split (60 steps for AVX2's thirds in units of 20
// steps); then frames whose thirds do not all meet: a
// constant stretch (where survivors do not merge) around one check at a time, so
// that one chain is run again and the other kept.
TEST_P(ExactDecoder, MatchesModelWhereTheForwardPassIsSplitInThree) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(18);
    for (unsigned frameBits = 1486; frameBits <= 1550; ++frameBits)
      made.add(frameBits, model::noisyFrame(frameBits, 32.0, rng).symbols, "noisy frame");
    for (unsigned frameBits : {1536u, 3072u, 9216u})
      for (unsigned third = 1; third < 3; ++third) {
        std::vector<int32_t> symbols = model::noisyFrame(frameBits, 32.0, rng).symbols;
        const size_t check = size_t{frameBits} * third / 3;
        for (size_t t = check - 200; t < check + 300; ++t)
          for (unsigned k = 0; k < 4; ++k) symbols[4 * t + k] = 128;
        made.add(frameBits, symbols, "constant around check " + std::to_string(third));
      }
    return made;
  }();
  expectMatchesModel(cases);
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

// Frame sizes at the edges of every way the work is cut: the traceback's eight
// segments (from 38 whole bytes on; a segment grows every 8 bytes and its row
// offsets cycle with period 5), the split forward passes (two chains from 694 bits,
// a longer early start from 1094, three AVX2 chains from 1494; offsets in units of
// 20 steps for AVX2 and 16 for the 128-bit kernels; 994 bits where an earlier
// overlap grew)
// and the branch-metric batches (16 or 32 steps), the limit included.
std::vector<unsigned> edgeSizes() {
  std::vector<unsigned> sizes;
  for (unsigned bytes = 37; bytes <= 54; ++bytes)
    for (unsigned extra : {0u, 1u, 7u}) sizes.push_back(8 * bytes + extra);
  for (unsigned bits : {693u, 694u, 695u, 713u, 714u, 733u, 993u, 994u, 995u, 1013u, 1014u, 1034u, 1093u, 1094u, 1095u,
                        1109u, 1110u, 1493u, 1494u, 1495u, 1513u, 1514u, 3072u, 9215u, 9216u})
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
TEST_P(ExactDecoder, MatchesModelWhenStepAfterStepRenormalises) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(18);
    for (unsigned frameBits : edgeSizes())
      for (int32_t noise : {0, 10, 20}) {
        const std::vector<int32_t> symbols = constantDataFrame(frameBits, 1, 230, 25, noise, rng);
        const RenormalisationProfile profile = renormalisationProfile(frameBits, symbols);
        if (profile.steps < frameBits / 2 || profile.longestRun < 30)
          made.notAsMeant += "frameBits " + std::to_string(frameBits) + ", noise " + std::to_string(noise) + "; ";
        made.add(frameBits, symbols, "all-ones data, noise " + std::to_string(noise));
      }
    return made;
  }();
  expectMatchesModel(cases);
}

// Data of all zeros with its code bits at 0..3: state 0 is the best path at
// metric 0 all along and never passes the threshold, while the metrics of the
// others climb to saturation.
TEST_P(ExactDecoder, MatchesModelWhenNoStepRenormalises) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(19);
    for (unsigned frameBits : edgeSizes()) {
      const std::vector<int32_t> symbols = constantDataFrame(frameBits, 0, 255, 1, 2, rng);
      const RenormalisationProfile profile = renormalisationProfile(frameBits, symbols);
      if (profile.steps != 0 || !profile.saturated) made.notAsMeant += "frameBits " + std::to_string(frameBits) + "; ";
      made.add(frameBits, symbols, "all-zero data at 0..3");
    }
    return made;
  }();
  expectMatchesModel(cases);
}

// The extreme inputs of bad input, at every edge size: random data whose symbols
// are the largest values either way, with saturating metrics and irregular
// renormalisation, and frames made only of out-of-range values.
TEST_P(ExactDecoder, MatchesModelOnExtremeSymbolsAtEveryEdge) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(20);
    const int32_t extremes[] = {INT_MIN, INT_MAX, -1, 256, 0, 255, -32769, 32768};
    std::uniform_int_distribution<unsigned> pick(0, 7);
    bool sawSaturation = false;
    for (unsigned frameBits : edgeSizes()) {
      model::TestFrame frame = model::cleanFrame(frameBits, INT_MAX, INT_MIN, rng);
      sawSaturation = sawSaturation || renormalisationProfile(frameBits, frame.symbols).saturated;
      made.add(frameBits, frame.symbols, "clean frame at INT_MAX and INT_MIN");
      std::vector<int32_t> wild(4 * (frameBits + 6));
      for (int32_t& s : wild) s = extremes[pick(rng)];
      made.add(frameBits, wild, "extreme symbols");
    }
    if (!sawSaturation) made.notAsMeant = "no frame saturated";
    return made;
  }();
  expectMatchesModel(cases);
}

// The benchmark's channel and a poorer one at every edge size: the guessed
// traceback segments and the second forward chain mostly right, sometimes not.
TEST_P(ExactDecoder, MatchesModelOnNoisyFramesAtEveryEdge) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(21);
    for (unsigned frameBits : edgeSizes())
      for (double sigma : {32.0, 90.0})
        made.add(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                           "noisy frame, sigma " + std::to_string(sigma));
    return made;
  }();
  expectMatchesModel(cases);
}

INSTANTIATE_TEST_SUITE_P(Exact, DecoderContract, ::testing::ValuesIn(decoderEntries(Model::exact)), entryName);
INSTANTIATE_TEST_SUITE_P(Exact, LibraryContract, ::testing::ValuesIn(decoderEntries(Model::exact, Kind::library)),
                         entryName);
INSTANTIATE_TEST_SUITE_P(Exact, ExactDecoder, ::testing::ValuesIn(decoderEntries(Model::exact)), entryName);

// The reference's initialize does nothing but answer.
TEST(ReferenceLibrary, InitializeAlwaysAnswersOne) {
  const support::BoundLibrary& reference = support::boundLibrary(platform::referenceLibraryFileName);
  ASSERT_NE(reference.initialize, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(reference.initialize(), 1);
}

TEST(BranchMetricModel, RoundsEachAverageUp) {
  const int32_t symbols[4] = {3, 4, 4, 4};
  EXPECT_EQ(model::branchMetric(0, symbols), 1u);  // a truncated mean would give 0
}

}  // namespace

}  // namespace decoders
