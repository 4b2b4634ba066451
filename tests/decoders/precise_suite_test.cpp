// The precise decoder: its scalar model against an exhaustive maximum-likelihood
// search on short frames, then deconvolvePrecise's own cases for every precise
// decoder (decoder_entries.h) against the model, byte for byte, on buffers off
// every alignment grid: the ways the kernels cut the work, ties, the metrics'
// largest spread, frames beyond the limit and threads; with the contract every
// decoder keeps (contract_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoder_fixture.h"
#include "tests/model/precise_model.h"
#include "tests/model/test_frames.h"
#include "tests/model/viterbi_model.h"
#include "viterbi_contract.h"

namespace decoders {

namespace {

constexpr unsigned limit = VITERBI_MAX_FRAME_BITS;

std::vector<uint8_t> preciseModelDecode(unsigned frameBits, const std::vector<int32_t>& symbols) {
  return modelBytes(Model::precise, frameBits, symbols);
}

std::vector<uint8_t> bitsOf(unsigned frameBits, uint32_t value) {
  std::vector<uint8_t> bits;
  for (unsigned t = 0; t < frameBits; ++t) bits.push_back(static_cast<uint8_t>((value >> t) & 1));
  return bits;
}

std::vector<uint8_t> unpack(unsigned frameBits, const std::vector<uint8_t>& bytes) {
  std::vector<uint8_t> bits;
  for (unsigned t = 0; t < frameBits; ++t) bits.push_back((bytes[t / 8] >> (7 - t % 8)) & 1);
  return bits;
}

// The model is a true Viterbi decoder of its metric: over all 2^frameBits inputs,
// its output has the least total metric, its state 0 ends with that metric, and
// where one input alone has it, that is the output. Random symbols and noisy
// frames make ties of the total rare; the test counts that most cases are unique,
// so the equality of outputs is really tried.
TEST(PreciseModel, FindsTheMaximumLikelihoodPath) {
  std::mt19937 rng(31);
  unsigned unique = 0, cases = 0;
  for (unsigned frameBits = 1; frameBits <= 11; ++frameBits)
    for (int trial = 0; trial < 12; ++trial) {
      const std::vector<int32_t> symbols =
          trial % 3 == 0 ? model::randomSymbols(frameBits, 0, 255, rng)
                         : model::noisyFrame(frameBits, trial % 3 == 1 ? 40.0 : 90.0, rng).symbols;
      int64_t best = INT64_MAX;
      unsigned winners = 0;
      uint32_t winner = 0;
      for (uint32_t value = 0; value < (1u << frameBits); ++value) {
        const int64_t metric = model::precisePathMetric(bitsOf(frameBits, value), symbols.data());
        if (metric < best) best = metric, winners = 0, winner = value;
        winners += metric == best;
      }
      const std::vector<uint8_t> decoded = unpack(frameBits, preciseModelDecode(frameBits, symbols));
      const std::string what = "frameBits " + std::to_string(frameBits) + ", trial " + std::to_string(trial);
      EXPECT_EQ(model::precisePathMetric(decoded, symbols.data()), best) << what;
      EXPECT_EQ(model::preciseTrellis(frameBits, symbols.data()).finalMetrics[0], best) << what;
      if (winners == 1) {
        EXPECT_EQ(decoded, bitsOf(frameBits, winner)) << what;
        ++unique;
      }
      ++cases;
    }
  EXPECT_GE(unique, cases * 3 / 4);
}

class PreciseDecoder : public DecoderTest {};
// The kernels called directly, which also run frames beyond the limit.
class PreciseVariant : public DecoderTest {};
// The library bound by name, whose threads have a workspace each.
class PreciseLibrary : public DecoderTest {};

// Sizes at the edges of how the work is cut: the traceback's segments (from 38
// whole bytes on), the record blocks (8 or 40 steps, tail included), the layout
// cycle of 5 steps, the benchmark's sizes and the limit.
std::vector<unsigned> edgeSizes() {
  std::vector<unsigned> sizes;
  for (unsigned bytes = 37; bytes <= 46; ++bytes)
    for (unsigned extra : {0u, 1u, 7u}) sizes.push_back(8 * bytes + extra);
  for (unsigned bits : {33u, 34u, 35u, 74u, 75u, 76u, 77u, 78u, 79u, 80u, 768u, 1536u, 2304u, 3072u, 9215u, limit})
    sizes.push_back(bits);
  return sizes;
}

TEST_P(PreciseDecoder, MatchesModelOnRandomAndNoisyFramesAtEveryEdge) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(33);
    std::vector<unsigned> sizes = edgeSizes();
    for (int i = 0; i < 4; ++i) sizes.push_back(1 + rng() % limit);
    for (unsigned frameBits : sizes) {
      made.add(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
      for (double sigma : {8.0, 32.0, 64.0, 128.0})
        made.add(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                 "noisy frame, sigma " + std::to_string(sigma));
    }
    return made;
  }();
  expectMatchesModel(cases);
}

// Candidates of a state that tie in the exact recursion, over a frame.
unsigned tiesOf(unsigned frameBits, const std::vector<int32_t>& symbols) {
  std::vector<int64_t> pm(64, model::preciseStartPenalty), next(64);
  pm[0] = 0;
  unsigned ties = 0;
  for (unsigned t = 0; t < frameBits + 6; ++t) {
    int32_t step[4];
    for (unsigned k = 0; k < 4; ++k) step[k] = std::min(std::max(symbols[4 * t + k], 0), 255);
    for (unsigned s = 0; s < 64; ++s) {
      const unsigned lower = s >> 1, upper = lower + 32;
      const int64_t a = pm[lower] + model::preciseBranchMetric((lower << 1 | (s & 1)) & 0x7F, step);
      const int64_t b = pm[upper] + model::preciseBranchMetric((upper << 1 | (s & 1)) & 0x7F, step);
      ties += a == b;
      next[s] = std::min(a, b);
    }
    pm.swap(next);
  }
  return ties;
}

// Constant frames tie the candidates of many states on many steps (checked): the
// tie rule of every variant is the model's, the lower predecessor surviving.
TEST_P(PreciseDecoder, MatchesModelOnConstantFrames) {
  static const ModelCases cases = [] {
    ModelCases made;
    if (tiesOf(75, constantFrame(75, 128)) <= 300 || tiesOf(75, constantFrame(75, 0)) <= 300)
      made.notAsMeant = "75 bits at 128 or 0 tie on 300 candidates or fewer";
    for (int32_t value = 0; value <= 255; value += 5)
      for (unsigned frameBits : {16u, 75u, 400u})
        made.add(frameBits, constantFrame(frameBits, value), "constant " + std::to_string(value));
    for (int32_t value : {0, 127, 128, 255})
      made.add(limit, constantFrame(limit, value), "constant " + std::to_string(value));
    return made;
  }();
  expectMatchesModel(cases);
}

// The metrics' spread at its largest: data whose best path stays far from state 0,
// and clean frames at the extremes, over the longest frame (metrics wrap many
// times).
TEST_P(PreciseDecoder, MatchesModelAtTheLargestSpread) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(34);
    for (unsigned frameBits : {100u, 3072u, limit}) {
      std::vector<int32_t> ones;
      for (uint8_t c : model::encode(std::vector<uint8_t>(frameBits, 1))) ones.push_back(c ? 255 : 0);
      made.add(frameBits, ones, "all-ones data at 0 and 255");
      made.add(frameBits, model::cleanFrame(frameBits, 255, 0, rng).symbols, "clean frame at 0 and 255");
      made.add(frameBits, model::cleanFrame(frameBits, 0, 255, rng).symbols, "mirrored clean frame");
    }
    return made;
  }();
  expectMatchesModel(cases);
}

// From 694 bits on the AVX2 kernel runs two chains over halves of the frame, the
// second checked, relative to state 0, where the first reaches its start (a longer
// early start from 1094 bits). Every size across one period of the split, from the
// first that is split and from the first with the longer early start; then frames
// whose halves do not meet at the check: a constant stretch around it (where
// survivors do not merge), so that the second chain is run again.
TEST_P(PreciseDecoder, MatchesModelWhereTheForwardPassIsSplit) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(40);
    for (unsigned first : {690u, 1090u})
      for (unsigned frameBits = first; frameBits <= first + 14; ++frameBits)
        made.add(frameBits, model::noisyFrame(frameBits, 32.0, rng).symbols, "noisy frame");
    for (unsigned frameBits : {800u, 1300u, 3072u, limit}) {
      std::vector<int32_t> symbols = model::noisyFrame(frameBits, 32.0, rng).symbols;
      const size_t check = frameBits / 2;
      for (size_t t = check - 200; t < check + 300 && t < frameBits; ++t)
        for (unsigned k = 0; k < 4; ++k) symbols[4 * t + k] = 128;
      made.add(frameBits, symbols, "constant around the check");
      made.add(frameBits, constantFrame(frameBits, 100), "constant 100");
    }
    return made;
  }();
  expectMatchesModel(cases);
}

// In a workspace of DAB's longest frame, every precise kernel decodes frames
// beyond deconvolvePrecise's limit as the model does (dabDecode runs them so), and
// a frame one step longer than the workspace holds is refused untouched.
TEST_P(PreciseVariant, DecodesFramesBeyondTheLimitInALargerWorkspace) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(38);
    for (unsigned frameBits : {limit + 1, 12288u, 24576u, 43776u}) {
      made.add(frameBits, model::noisyFrame(frameBits, 48.0, rng).symbols, "noisy frame");
      made.add(frameBits, model::randomSymbols(frameBits, -20, 275, rng), "random symbols");
    }
    return made;
  }();
  expectMatchesModel(GetParam().decodeLong, cases);
  expectRefused(GetParam().decodeLong, 43777);
}

// Threads decoding different frames at once each get their own frame's bytes.
TEST_P(PreciseLibrary, ThreadsDecodingAtOnceAgreeWithTheModel) {
  std::mt19937 rng(38);
  constexpr unsigned threads = 6;
  std::vector<std::vector<int32_t>> frames;
  std::vector<std::vector<uint8_t>> expected;
  for (unsigned i = 0; i < threads; ++i) {
    const unsigned frameBits = 768 * (1 + i % 4) + i;
    frames.push_back(model::noisyFrame(frameBits, 48.0, rng).symbols);
    expected.push_back(preciseModelDecode(frameBits, frames.back()));
  }
  std::vector<int> agreed(threads, 0);
  std::vector<std::thread> running;
  for (unsigned i = 0; i < threads; ++i)
    running.emplace_back([&, i] {
      const unsigned frameBits = 768 * (1 + i % 4) + i;
      std::vector<uint8_t> out(support::outputBytesFor(frameBits));
      bool all = true;
      for (int n = 0; n < 30; ++n) {
        all = all && GetParam().decode(frameBits, frames[i].data(), static_cast<int32_t>(frames[i].size()),
                                       out.data()) == 0;
        all = all && out == expected[i];
      }
      agreed[i] = all;
    });
  for (std::thread& t : running) t.join();
  for (unsigned i = 0; i < threads; ++i) EXPECT_TRUE(agreed[i]) << "thread " << i;
}

INSTANTIATE_TEST_SUITE_P(Precise, DecoderContract, ::testing::ValuesIn(decoderEntries(Model::precise)), entryName);
INSTANTIATE_TEST_SUITE_P(Precise, LibraryContract,
                         ::testing::ValuesIn(decoderEntries(Model::precise, Kind::library)), entryName);
INSTANTIATE_TEST_SUITE_P(Precise, PreciseDecoder, ::testing::ValuesIn(decoderEntries(Model::precise)), entryName);
INSTANTIATE_TEST_SUITE_P(Precise, PreciseVariant,
                         ::testing::ValuesIn(decoderEntries(Model::precise, Kind::variant)), entryName);
INSTANTIATE_TEST_SUITE_P(Precise, PreciseLibrary,
                         ::testing::ValuesIn(decoderEntries(Model::precise, Kind::library)), entryName);

}  // namespace

}  // namespace decoders
