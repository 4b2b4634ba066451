// The precise decoder: its scalar model against an exhaustive maximum-likelihood
// search on short frames, then every precise decoder (each variant of viterbi's
// table called directly, and the shipped library's deconvolvePrecise bound by
// name) against the model, byte for byte, on buffers off every alignment grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "precise_entries.h"
#include "tests/model/precise_model.h"
#include "tests/model/test_frames.h"
#include "tests/model/viterbi_model.h"
#include "viterbi_contract.h"

namespace {

using decoders::DecoderEntry;

constexpr unsigned limit = VITERBI_MAX_FRAME_BITS;

std::vector<uint8_t> preciseModelDecode(unsigned frameBits, const std::vector<int32_t>& symbols) {
  std::vector<uint8_t> out(support::outputBytesFor(frameBits), 0);
  model::preciseDecode(frameBits, symbols.data(), out.data());
  return out;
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

// The frames every precise decoder is tried on, with their names.
class PreciseDecoder : public ::testing::TestWithParam<DecoderEntry> {
 protected:
  void SetUp() override {
    const std::string missing = GetParam().missing();
    if (missing.empty()) return;
    if (GetParam().kind == decoders::Kind::variant) GTEST_SKIP() << missing;
    FAIL() << missing;
  }
  support::DecodeRun run(unsigned frameBits, const std::vector<int32_t>& symbols) const {
    return support::runOffGrid(GetParam().decode, frameBits, symbols);
  }
  std::vector<uint8_t> decoded(unsigned frameBits, const std::vector<int32_t>& symbols) const {
    const support::DecodeRun r = run(frameBits, symbols);
    EXPECT_EQ(r.result, 0) << "frameBits " << frameBits;
    return r.bytes;
  }
  void expectMatchesModel(unsigned frameBits, const std::vector<int32_t>& symbols, const std::string& what) const {
    const support::DecodeRun r = run(frameBits, symbols);
    EXPECT_EQ(r.result, 0) << what << ", frameBits " << frameBits;
    EXPECT_TRUE(r.tidy) << what << ", frameBits " << frameBits << ": wrote outside its bytes";
    EXPECT_EQ(r.bytes, preciseModelDecode(frameBits, symbols)) << what << ", frameBits " << frameBits;
  }
};

std::vector<int32_t> constantFrame(unsigned frameBits, int32_t value) {
  return std::vector<int32_t>(4 * (frameBits + 6), value);
}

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

TEST_P(PreciseDecoder, MatchesModelOnEverySmallSize) {
  std::mt19937 rng(32);
  for (unsigned frameBits = 0; frameBits <= 100; ++frameBits) {
    expectMatchesModel(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
    expectMatchesModel(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "noisy frame");
  }
}

TEST_P(PreciseDecoder, MatchesModelOnRandomAndNoisyFramesAtEveryEdge) {
  std::mt19937 rng(33);
  std::vector<unsigned> sizes = edgeSizes();
  for (int i = 0; i < 4; ++i) sizes.push_back(1 + rng() % limit);
  for (unsigned frameBits : sizes) {
    expectMatchesModel(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
    for (double sigma : {8.0, 32.0, 64.0, 128.0})
      expectMatchesModel(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols,
                         "noisy frame, sigma " + std::to_string(sigma));
  }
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
  ASSERT_GT(tiesOf(75, constantFrame(75, 128)), 300u);
  ASSERT_GT(tiesOf(75, constantFrame(75, 0)), 300u);
  for (int32_t value = 0; value <= 255; value += 5)
    for (unsigned frameBits : {16u, 75u, 400u})
      expectMatchesModel(frameBits, constantFrame(frameBits, value), "constant " + std::to_string(value));
  for (int32_t value : {0, 127, 128, 255})
    expectMatchesModel(limit, constantFrame(limit, value), "constant " + std::to_string(value));
}

// The metrics' spread at its largest: data whose best path stays far from state 0,
// and clean frames at the extremes, over the longest frame (metrics wrap many
// times).
TEST_P(PreciseDecoder, MatchesModelAtTheLargestSpread) {
  std::mt19937 rng(34);
  for (unsigned frameBits : {100u, 3072u, limit}) {
    std::vector<int32_t> ones;
    for (uint8_t c : model::encode(std::vector<uint8_t>(frameBits, 1))) ones.push_back(c ? 255 : 0);
    expectMatchesModel(frameBits, ones, "all-ones data at 0 and 255");
    expectMatchesModel(frameBits, model::cleanFrame(frameBits, 255, 0, rng).symbols, "clean frame at 0 and 255");
    expectMatchesModel(frameBits, model::cleanFrame(frameBits, 0, 255, rng).symbols, "mirrored clean frame");
  }
}

// From 694 bits on the AVX2 kernel runs two chains over halves of the frame, the
// second checked, relative to state 0, where the first reaches its start (a longer
// early start from 1094 bits). Every size across one period of the split, from the
// first that is split and from the first with the longer early start; then frames
// whose halves do not meet at the check: a constant stretch around it (where
// survivors do not merge), so that the second chain is run again.
TEST_P(PreciseDecoder, MatchesModelWhereTheForwardPassIsSplit) {
  std::mt19937 rng(40);
  for (unsigned first : {690u, 1090u})
    for (unsigned frameBits = first; frameBits <= first + 14; ++frameBits)
      expectMatchesModel(frameBits, model::noisyFrame(frameBits, 32.0, rng).symbols, "noisy frame");
  for (unsigned frameBits : {800u, 1300u, 3072u, limit}) {
    std::vector<int32_t> symbols = model::noisyFrame(frameBits, 32.0, rng).symbols;
    const size_t check = frameBits / 2;
    for (size_t t = check - 200; t < check + 300 && t < frameBits; ++t)
      for (unsigned k = 0; k < 4; ++k) symbols[4 * t + k] = 128;
    expectMatchesModel(frameBits, symbols, "constant around the check");
    expectMatchesModel(frameBits, constantFrame(frameBits, 100), "constant 100");
  }
}

// Noiseless frames decode to their own bits, still with isolated symbols
// mirrored, and not with every symbol mirrored (the polarity is fixed).
TEST_P(PreciseDecoder, NoiselessFrames) {
  std::mt19937 rng(35);
  for (int32_t one : {159, 255}) {
    const int32_t zero = one == 159 ? 95 : 0;
    const model::TestFrame frame = model::cleanFrame(3072, one, zero, rng);
    EXPECT_EQ(decoded(3072, frame.symbols), frame.packedBits);
    std::vector<int32_t> someMirrored = frame.symbols;
    for (size_t i = 7; i < someMirrored.size(); i += 307) someMirrored[i] = 255 - someMirrored[i];
    EXPECT_EQ(decoded(3072, someMirrored), frame.packedBits) << "40 isolated mirrored symbols";
    std::vector<int32_t> allMirrored = frame.symbols;
    for (int32_t& s : allMirrored) s = 255 - s;
    EXPECT_NE(decoded(3072, allMirrored), frame.packedBits) << "polarity is fixed";
  }
}

TEST_P(PreciseDecoder, OutOfRangeSymbolsAreClamped) {
  std::mt19937 rng(36);
  const int32_t extremes[] = {INT_MIN, INT_MAX, -1, 256, 0, 255, -32769, 32768};
  for (unsigned frameBits : {16u, 101u, 768u, 3072u}) {
    std::vector<int32_t> wide = model::randomSymbols(frameBits, -1000, 1300, rng);
    for (size_t i = 0; i < 8; ++i) wide[i * 5] = extremes[i];
    std::vector<int32_t> clamped = wide;
    for (int32_t& s : clamped) s = s < 0 ? 0 : s > 255 ? 255 : s;
    EXPECT_EQ(decoded(frameBits, wide), decoded(frameBits, clamped)) << "frameBits " << frameBits;
    expectMatchesModel(frameBits, wide, "out-of-range symbols");
  }
}

// Odd and short frames run every step, so every bit is decoded from this call's
// own decisions; a long frame before each leaves decisions that must not matter.
TEST_P(PreciseDecoder, ShorterFramesAfterLongerOnesUseOnlyTheirOwnDecisions) {
  std::mt19937 rng(37);
  for (unsigned frameBits : {1u, 2u, 3u, 5u, 7u, 9u, 15u, 17u, 1001u, 3071u, limit - 1}) {
    run(limit, model::randomSymbols(limit, 0, 255, rng));
    expectMatchesModel(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "after a long frame");
  }
}

TEST_P(PreciseDecoder, FramesAboveTheLimitAreRefusedUntouched) {
  const std::vector<int32_t> fewSymbols(4, 100);  // never read
  for (uint32_t frameBits : {limit + 1, 20000u, 0xFFFFFFFFu}) {
    uint8_t output[8];
    memset(output, 0xA5, sizeof output);
    EXPECT_EQ(GetParam().decode(frameBits, fewSymbols.data(), 4, output), 1) << frameBits;
    for (uint8_t b : output) EXPECT_EQ(b, 0xA5) << frameBits;
  }
}

// In a workspace of DAB's longest frame, every precise kernel decodes frames
// beyond deconvolvePrecise's limit as the model does (dabDecode runs them so), and
// a frame one step longer than the workspace holds is refused untouched.
TEST_P(PreciseDecoder, DecodesFramesBeyondTheLimitInALargerWorkspace) {
  if (!GetParam().decodeLong) GTEST_SKIP() << "a library: deconvolvePrecise keeps to the limit";
  const support::DecodeCall decodeLong = GetParam().decodeLong;
  std::mt19937 rng(38);
  for (unsigned frameBits : {limit + 1, 12288u, 24576u, 43776u}) {
    const std::vector<int32_t> frames[2] = {model::noisyFrame(frameBits, 48.0, rng).symbols,
                                            model::randomSymbols(frameBits, -20, 275, rng)};
    for (const std::vector<int32_t>& symbols : frames) {
      const support::DecodeRun r = support::runOffGrid(decodeLong, frameBits, symbols);
      EXPECT_EQ(r.result, 0) << "frameBits " << frameBits;
      EXPECT_TRUE(r.tidy) << "frameBits " << frameBits << ": wrote outside its bytes";
      EXPECT_EQ(r.bytes, preciseModelDecode(frameBits, symbols)) << "frameBits " << frameBits;
    }
  }
  const std::vector<int32_t> fewSymbols(4, 100);  // never read
  uint8_t output[8];
  memset(output, 0xA5, sizeof output);
  EXPECT_EQ(decodeLong(43777, fewSymbols.data(), 4, output), 1);
  for (uint8_t b : output) EXPECT_EQ(b, 0xA5);
}

TEST_P(PreciseDecoder, EmptyFrameWritesNothing) {
  const support::DecodeRun r = run(0, std::vector<int32_t>(24, 0));
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(r.tidy);
}

// Threads decoding different frames at once each get their own frame's bytes.
TEST_P(PreciseDecoder, ThreadsDecodingAtOnceAgreeWithTheModel) {
  if (GetParam().kind != decoders::Kind::library) GTEST_SKIP() << "a variant entry has one workspace";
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

// Null pointers at the export, as deconvolve takes them: no symbols, or no output
// for a frame with bits, are refused with 1 and nothing written; no output for an
// empty frame is no error. A decode afterwards is as before.
TEST_P(PreciseDecoder, NullPointersAreRefusedUnlessNothingIsWritten) {
  if (GetParam().kind != decoders::Kind::library) GTEST_SKIP() << "the export checks pointers, not the kernels";
  std::mt19937 rng(39);
  const std::vector<int32_t> symbols = model::noisyFrame(limit, 40.0, rng).symbols;
  const std::vector<uint8_t> before = decoded(768, symbols);
  for (uint32_t frameBits : {0u, 1u, 768u, limit, limit + 1}) {
    std::vector<uint8_t> output(limit / 8 + 8, 0xA5);
    EXPECT_EQ(GetParam().decode(frameBits, nullptr, 0, output.data()), 1) << "no symbols, " << frameBits << " bits";
    for (uint8_t b : output) ASSERT_EQ(b, 0xA5) << "no symbols, " << frameBits << " bits";
    EXPECT_EQ(GetParam().decode(frameBits, nullptr, 0, nullptr), 1) << "nothing, " << frameBits << " bits";
    if (frameBits > 0) {
      EXPECT_EQ(GetParam().decode(frameBits, symbols.data(), static_cast<int32_t>(symbols.size()), nullptr), 1)
          << "no output, " << frameBits << " bits";
    }
  }
  EXPECT_EQ(GetParam().decode(0, symbols.data(), 24, nullptr), 0) << "no output for an empty frame";
  EXPECT_EQ(decoded(768, symbols), before);
}

std::string entryName(const ::testing::TestParamInfo<DecoderEntry>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(AllPreciseDecoders, PreciseDecoder, ::testing::ValuesIn(decoders::preciseEntries()),
                         entryName);

}  // namespace
