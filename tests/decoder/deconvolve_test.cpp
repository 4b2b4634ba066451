// The reference decoder, bound by name from the loaded library, against the
// scalar model and the frames whose decoding is known.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "loaded_reference.h"
#include "platform.h"
#include "test_frames.h"
#include "viterbi_model.h"

namespace {

// Runs the library's deconvolve and the scalar model on the same symbols and compares their output
// byte for byte. expectMatchesModel is the common path: referenceDecode copies the symbols into an
// OffGridBuffers, calls the library and returns the decoded bytes, and modelDecode supplies the
// expected ones. The remaining cases compare against fixed outputs, against the bits a frame was
// built from, or against a second run. Each test seeds its own generator, so its frames do not
// depend on which other tests ran.
constexpr size_t canaryBytes = 16;
constexpr uint8_t canary = 0xA5;

// Symbols 4 bytes past a 64-byte boundary and output 1 byte past one, with
// canaries after the output: no alignment is assumed, nothing extra is written.
class OffGridBuffers {
 public:
  OffGridBuffers(const std::vector<int32_t>& symbols, size_t outputBytes)
      : symbolCount_(symbols.size()), outputBytes_(outputBytes) {
    symbolBlock_ = static_cast<uint8_t*>(platform::allocateAligned(4 + 4 * symbols.size() + 1, 64));
    outputBlock_ = static_cast<uint8_t*>(platform::allocateAligned(1 + outputBytes + canaryBytes, 64));
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!symbols.empty()) memcpy(symbolBlock_ + 4, symbols.data(), 4 * symbols.size());
    // The output area is filled as well, so a byte the decoder fails to write reads back as 0xA5
    // instead of a plausible 0.
    memset(outputBlock_, canary, 1 + outputBytes + canaryBytes);
  }
  ~OffGridBuffers() {
    platform::freeAligned(symbolBlock_);
    platform::freeAligned(outputBlock_);
  }
  const int32_t* symbols() const { return reinterpret_cast<const int32_t*>(symbolBlock_ + 4); }
  uint8_t* output() { return outputBlock_ + 1; }
  std::vector<uint8_t> decoded() const { return {outputBlock_ + 1, outputBlock_ + 1 + outputBytes_}; }
  // Checks the single byte in front and the 16 behind. With no output bytes the trailing canaries
  // start right at output(), so even the first byte written would show.
  bool untouchedAround() const {
    if (outputBlock_[0] != canary) return false;
    for (size_t i = 0; i < canaryBytes; ++i)
      if (outputBlock_[1 + outputBytes_ + i] != canary) return false;
    return true;
  }
  int32_t symbolCount() const { return static_cast<int32_t>(symbolCount_); }

 private:
  size_t symbolCount_, outputBytes_;
  uint8_t* symbolBlock_;
  uint8_t* outputBlock_;
};

// Rounds up to whole bytes: 10 bits give 17 / 8 = 2, 16 bits give 23 / 8 = 2, and 0 bits give 0.
size_t outputBytesFor(unsigned frameBits) { return (frameBits + 7) / 8; }

std::vector<uint8_t> referenceDecode(unsigned frameBits, const std::vector<int32_t>& symbols,
                                     bool* tidy = nullptr) {
  OffGridBuffers buffers(symbols, outputBytesFor(frameBits));
  int32_t result = loadedReference().deconvolve(frameBits, buffers.symbols(), buffers.symbolCount(),
                                                buffers.output());
  // A non-zero status is recorded as a failure but does not stop the test; the caller still gets
  // the buffer's contents.
  EXPECT_EQ(result, 0);
  if (tidy) *tidy = buffers.untouchedAround();
  return buffers.decoded();
}

// The symbols must hold four values for each of the frameBits + 6 steps, since the model gets only
// a pointer and no count.
std::vector<uint8_t> modelDecode(unsigned frameBits, const std::vector<int32_t>& symbols) {
  std::vector<uint8_t> out(outputBytesFor(frameBits), 0);
  model::decode(frameBits, symbols.data(), out.data());
  return out;
}

void expectMatchesModel(unsigned frameBits, const std::vector<int32_t>& symbols, const char* what) {
  bool tidy = false;
  std::vector<uint8_t> decoded = referenceDecode(frameBits, symbols, &tidy);
  EXPECT_TRUE(tidy) << what << ", frameBits " << frameBits << ": wrote outside its bytes";
  EXPECT_EQ(decoded, modelDecode(frameBits, symbols)) << what << ", frameBits " << frameBits;
}

class Deconvolve : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test here calls through a
  // null pointer.
  void SetUp() override { ASSERT_NE(loadedReference().deconvolve, nullptr) << "reference library not loaded"; }
};

std::vector<unsigned> comparedSizes(std::mt19937& rng) {
  std::vector<unsigned> sizes = {0, 8, 10, 16, 768, 1536, 2304, 3072, 9216};
  // Draws multiples of 8 from 8 (remainder 0) to 9216 (remainder 1151), the largest size that is
  // accepted. The draws advance the caller's generator, so changing their number changes the
  // symbols that follow.
  for (int i = 0; i < 4; ++i) sizes.push_back(8 * (1 + rng() % 1152));
  return sizes;
}

// Random symbols over the whole range drive ties, saturation and renormalisation.
TEST_F(Deconvolve, MatchesModelOnRandomSymbols) {
  std::mt19937 rng(1);
  for (unsigned frameBits : comparedSizes(rng))
    expectMatchesModel(frameBits, model::randomSymbols(frameBits, 0, 255, rng), "random symbols");
}

TEST_F(Deconvolve, MatchesModelOnNoisyFrames) {
  std::mt19937 rng(2);
  for (double sigma : {8.0, 32.0, 64.0, 128.0})
    for (unsigned frameBits : comparedSizes(rng))
      expectMatchesModel(frameBits, model::noisyFrame(frameBits, sigma, rng).symbols, "noisy frame");
}

// Odd and short frames run every step, so every bit is decoded from this call's
// own decisions; a long frame before them leaves decisions that must not matter.
TEST_F(Deconvolve, OddAndShortFramesUseOnlyTheirOwnDecisions) {
  std::mt19937 rng(3);
  for (unsigned frameBits : {1u, 2u, 3u, 5u, 7u, 9u, 15u, 17u, 1001u, 3071u, 9215u}) {
    // Only the state this call leaves behind matters; its bytes are dropped, though its status is
    // still checked.
    referenceDecode(9216, model::randomSymbols(9216, 0, 255, rng));
    expectMatchesModel(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "odd frame");
  }
}

// An over-range soft value means a confident one, an under-range value a confident zero.
TEST_F(Deconvolve, OutOfRangeSymbolsAreClamped) {
  std::mt19937 rng(4);
  for (unsigned frameBits : {16u, 768u, 3072u}) {
    std::vector<int32_t> wide = model::randomSymbols(frameBits, -1000, 1300, rng);
    // The smallest frame here has 4 * (16 + 6) = 88 symbols, so these fixed indexes exist at each
    // size. 256 and -1 sit just outside the range, the INT values at its far ends.
    wide[0] = INT_MIN;
    wide[5] = INT_MAX;
    wide[9] = 256;
    wide[13] = -1;
    std::vector<int32_t> clamped = wide;
    for (int32_t& s : clamped) s = s < 0 ? 0 : s > 255 ? 255 : s;
    // Comparing the library with itself shows the clamping without relying on the model; the model
    // is then given the unclamped symbols too.
    EXPECT_EQ(referenceDecode(frameBits, wide), referenceDecode(frameBits, clamped));
    expectMatchesModel(frameBits, wide, "out-of-range symbols");
  }
}

TEST_F(Deconvolve, FramesAboveTheLimitAreRefusedUntouched) {
  std::vector<int32_t> fewSymbols(4, 100);  // never read
  // 9217 is the first size refused. For 0xFFFFFFFF, adding the 6 tail steps wraps to 5 in 32 bits,
  // so the limit has to be tested on frameBits itself.
  for (uint32_t frameBits : {9217u, 20000u, 0xFFFFFFFFu}) {
    uint8_t output[8];
    memset(output, canary, sizeof output);
    // Called directly because referenceDecode expects status 0 and would size its output from
    // frameBits.
    EXPECT_NE(loadedReference().deconvolve(frameBits, fewSymbols.data(), 4, output), 0);
    for (uint8_t b : output) EXPECT_EQ(b, canary);
  }
}

TEST_F(Deconvolve, ConstantSymbolFrames) {
  struct Case {
    int32_t value;
    unsigned frameBits;
    std::vector<uint8_t> output;
  };
  const Case cases[] = {
      {128, 16, {0xFC, 0x3F}},
      {128, 32, {0xFC, 0x0F, 0xC0, 0xFF}},
      {127, 16, {0x00, 0x00}},
      {255, 16, {0x06, 0xF3}},
      {255, 32, {0x8A, 0x5C, 0x76, 0xF3}},
      {0, 3072, std::vector<uint8_t>(384, 0)},  // state 0 stays at 0: never renormalised
  };
  for (const Case& c : cases) {
    // Four symbols per step and six tail steps after the data: 16 bits need 4 * 22 = 88 symbols.
    std::vector<int32_t> symbols(4 * (c.frameBits + 6), c.value);
    EXPECT_EQ(referenceDecode(c.frameBits, symbols), c.output) << "value " << c.value;
  }
}

TEST_F(Deconvolve, NoiselessFramesDecodeToTheirBits) {
  std::mt19937 rng(5);
  for (auto levels : {std::pair<int32_t, int32_t>{159, 95}, {255, 0}}) {
    // Both pairs lie around the middle of the range, so mirroring nearly swaps the levels: 159
    // becomes 96, next to 95, and 255 becomes 0.
    model::TestFrame frame = model::cleanFrame(3072, levels.first, levels.second, rng);
    EXPECT_EQ(referenceDecode(3072, frame.symbols), frame.packedBits);

    std::vector<int32_t> someMirrored = frame.symbols;
    // A stride of 307 keeps the errors at least 76 steps apart. As 307 leaves 3 when divided by 4,
    // the position within a step moves on each time: index 7 is position 3, 314 is 2, 621 is 1 and
    // 928 is 0.
    for (size_t i = 7; i < someMirrored.size(); i += 307) someMirrored[i] = 255 - someMirrored[i];
    EXPECT_EQ(referenceDecode(3072, someMirrored), frame.packedBits) << "40 isolated mirrored symbols";

    std::vector<int32_t> allMirrored = frame.symbols;
    for (int32_t& s : allMirrored) s = 255 - s;
    EXPECT_NE(referenceDecode(3072, allMirrored), frame.packedBits) << "polarity is fixed";
  }
}

TEST_F(Deconvolve, PartialLastByteHoldsItsBitsOnTop) {
  std::mt19937 rng(6);
  model::TestFrame frame = model::cleanFrame(10, 255, 0, rng);
  std::vector<uint8_t> decoded = referenceDecode(10, frame.symbols);
  // Fatal, because decoded[1] is read below.
  ASSERT_EQ(decoded.size(), 2u);
  EXPECT_EQ(decoded, frame.packedBits);
  // Bits 8 and 9 occupy the top two bits of the second byte; the mask covers the six unused ones,
  // which must be 0.
  EXPECT_EQ(decoded[1] & 0x3F, 0);
}

TEST_F(Deconvolve, EmptyFrameWritesNothing) {
  std::vector<int32_t> symbols(24, 0);  // exactly the 24 tail symbols it reads
  bool tidy = false;
  EXPECT_TRUE(referenceDecode(0, symbols, &tidy).empty());
  EXPECT_TRUE(tidy);
}

TEST_F(Deconvolve, RepeatedCallsAgree) {
  std::mt19937 rng(7);
  std::vector<int32_t> symbols = model::noisyFrame(2304, 40.0, rng).symbols;
  // Each call gets freshly filled buffers, so a difference could only come from state kept between
  // calls.
  EXPECT_EQ(referenceDecode(2304, symbols), referenceDecode(2304, symbols));
}

// Threads starting and ending (attach and detach notifications on Windows) change nothing.
TEST_F(Deconvolve, ThreadsComingAndGoingChangeNothing) {
  std::mt19937 rng(8);
  std::vector<int32_t> symbols = model::noisyFrame(768, 40.0, rng).symbols;
  std::vector<uint8_t> before = referenceDecode(768, symbols);
  // Each thread is joined before the next starts, so all four have ended when the second decode
  // begins.
  for (int i = 0; i < 4; ++i) std::thread([] {}).join();
  EXPECT_EQ(referenceDecode(768, symbols), before);
}

TEST(Initialize, AlwaysAnswersOne) {
  // Outside the Deconvolve fixture, since it needs only this entry point and must check that one
  // for null itself.
  ASSERT_NE(loadedReference().initialize, nullptr);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(loadedReference().initialize(), 1);
}

// Tests the model alone, so a rounding error in it shows up apart from any disagreement with the
// library.
TEST(BranchMetricModel, RoundsEachAverageUp) {
  const int32_t symbols[4] = {3, 4, 4, 4};
  EXPECT_EQ(model::branchMetric(0, symbols), 1u);  // a truncated mean would give 0
}

}  // namespace
