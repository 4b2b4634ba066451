// The contract every decoder keeps, exact or precise, whatever runs it: frames of
// every small size, noiseless frames, out-of-range symbols, short frames after
// long ones, the partial last byte, frames above the limit, the empty frame and
// repeated calls; at the libraries' exports also null pointers and threads coming
// and going. Each against the entry's own model and refusal status; each suite
// instantiates it for its model's entries (decoder_entries.h).
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "decoder_fixture.h"
#include "tests/model/test_frames.h"
#include "viterbi_contract.h"

namespace decoders {

namespace {

constexpr unsigned limit = VITERBI_MAX_FRAME_BITS;

// Every length up to 100 bits: empty, odd, partial last bytes, short blocks.
TEST_P(DecoderContract, MatchesModelOnEverySmallSize) {
  static const ModelCases cases = [] {
    ModelCases made;
    std::mt19937 rng(12);
    for (unsigned frameBits = 0; frameBits <= 100; ++frameBits) {
      made.add(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
      made.add(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "noisy frame");
    }
    return made;
  }();
  expectMatchesModel(cases);
}

// Noiseless frames match the model; with code bit 1 the higher level they also
// decode to their own bits, still with isolated symbols mirrored, and not with
// every symbol mirrored (the polarity is fixed).
TEST_P(DecoderContract, NoiselessFrames) {
  struct Levels {
    int32_t one, zero;
  };
  struct Noiseless {
    model::TestFrame frame;
    bool ownBits;  // code bit 1 the higher level
    std::string what;
  };
  static const std::vector<Noiseless> frames = [] {
    std::mt19937 rng(14);
    std::vector<Noiseless> made;
    for (Levels levels : {Levels{159, 95}, Levels{255, 0}, Levels{0, 255}})
      made.push_back({model::cleanFrame(3072, levels.one, levels.zero, rng), levels.one > levels.zero,
                      "noiseless " + std::to_string(levels.one) + "/" + std::to_string(levels.zero)});
    return made;
  }();
  static const ModelCases cases = [] {
    ModelCases made;
    for (const Noiseless& n : frames) made.add(3072, n.frame.symbols, n.what);
    return made;
  }();
  expectMatchesModel(cases);
  for (const Noiseless& n : frames) {
    if (!n.ownBits) continue;
    const std::string& what = n.what;
    EXPECT_EQ(decoded(3072, n.frame.symbols), n.frame.packedBits) << what;

    std::vector<int32_t> someMirrored = n.frame.symbols;
    for (size_t i = 7; i < someMirrored.size(); i += 307) someMirrored[i] = 255 - someMirrored[i];
    EXPECT_EQ(decoded(3072, someMirrored), n.frame.packedBits) << what << ", 40 isolated mirrored symbols";

    std::vector<int32_t> allMirrored = n.frame.symbols;
    for (int32_t& v : allMirrored) v = 255 - v;
    EXPECT_NE(decoded(3072, allMirrored), n.frame.packedBits) << what << ", polarity is fixed";
  }
}

// An over-range soft value means a confident one, an under-range value a
// confident zero, the extremes included: in each of a step's four places at the
// start, and in the tail.
TEST_P(DecoderContract, OutOfRangeSymbolsAreClamped) {
  static const ModelCases cases = [] {
    std::mt19937 rng(15);
    ModelCases made;
    const int32_t extremes[] = {INT_MIN, INT_MAX, -1, 256, 0, 255, -32769, 32768};
    for (unsigned frameBits : {16u, 101u, 768u, 3072u}) {
      std::vector<int32_t> wide = model::randomSymbols(frameBits, -1000, 1300, rng);
      for (size_t i = 0; i < 8; ++i) wide[i * 5] = extremes[i];
      wide[9] = 256;
      wide[13] = -1;
      wide[wide.size() - 1] = 32768;
      wide[wide.size() - 2] = -32769;
      made.add(frameBits, wide, "out-of-range symbols");
    }
    return made;
  }();
  for (const ModelCase& c : cases.list) {
    std::vector<int32_t> clamped = c.symbols;
    for (int32_t& v : clamped) v = v < 0 ? 0 : v > 255 ? 255 : v;
    EXPECT_EQ(decoded(c.frameBits, c.symbols), decoded(c.frameBits, clamped)) << "frameBits " << c.frameBits;
  }
  expectMatchesModel(cases);
}

// Odd and short frames run every step, so every bit is decoded from this call's
// own decisions; a long frame before each leaves decisions that must not matter.
TEST_P(DecoderContract, ShorterFramesAfterLongerOnesUseOnlyTheirOwnDecisions) {
  struct Pair {
    std::vector<int32_t> longFrame;
    ModelCase shortFrame;
  };
  static const std::vector<Pair> pairs = [] {
    std::mt19937 rng(16);
    std::vector<Pair> made;
    for (unsigned frameBits : {1u, 2u, 3u, 5u, 7u, 9u, 15u, 17u, 1001u, 3071u, limit - 1}) {
      std::vector<int32_t> longFrame = model::randomSymbols(limit, 0, 255, rng);
      made.push_back({longFrame, ModelCase(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols,
                                           "after a long frame")});
    }
    return made;
  }();
  for (const Pair& pair : pairs) {
    run(limit, pair.longFrame);
    expectMatchesModel(pair.shortFrame);
  }
}

TEST_P(DecoderContract, PartialLastByteHoldsItsBitsOnTop) {
  std::mt19937 rng(6);
  const model::TestFrame frame = model::cleanFrame(10, 255, 0, rng);
  const std::vector<uint8_t> bytes = decoded(10, frame.symbols);
  ASSERT_EQ(bytes.size(), 2u);
  EXPECT_EQ(bytes, frame.packedBits);
  EXPECT_EQ(bytes[1] & 0x3F, 0);
}

TEST_P(DecoderContract, FramesAboveTheLimitAreRefusedUntouched) {
  for (uint32_t frameBits : {limit + 1, 20000u, 0xFFFFFFFFu}) expectRefused(GetParam().decode, frameBits);
}

TEST_P(DecoderContract, EmptyFrameWritesNothing) {
  const support::DecodeRun r = run(0, std::vector<int32_t>(24, 0));  // exactly the 24 tail symbols it reads
  EXPECT_EQ(r.result, 0);
  EXPECT_TRUE(r.bytes.empty());
  EXPECT_TRUE(r.tidy);
}

TEST_P(DecoderContract, RepeatedCallsAgree) {
  std::mt19937 rng(7);
  const std::vector<int32_t> symbols = model::noisyFrame(2304, 40.0, rng).symbols;
  EXPECT_EQ(decoded(2304, symbols), decoded(2304, symbols));
}

// Threads starting and ending (attach and detach notifications on Windows) change
// nothing.
TEST_P(LibraryContract, ThreadsComingAndGoingChangeNothing) {
  std::mt19937 rng(8);
  const std::vector<int32_t> symbols = model::noisyFrame(768, 40.0, rng).symbols;
  const std::vector<uint8_t> before = decoded(768, symbols);
  for (int i = 0; i < 4; ++i) std::thread([] {}).join();
  EXPECT_EQ(decoded(768, symbols), before);
}

// Null pointers at the exports: no symbols, or no output for a frame with bits,
// are refused with 1 and nothing written; no output for an empty frame is no
// error, as there is nothing to write. A decode afterwards is as before.
TEST_P(LibraryContract, NullPointersAreRefusedUnlessNothingIsWritten) {
  std::mt19937 rng(9);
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

}  // namespace

}  // namespace decoders
