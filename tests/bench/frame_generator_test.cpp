// The random source and the test frame generator, against a step-by-step model
// of the channel built from the code's taps and the polar method's draw order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "bench/frame_generator.h"
#include "bench/random_source.h"

namespace {

using namespace bench;

TEST(RandomSource, SeedZeroStartsWithTheClassicSequence) {
  const int32_t expected[] = {38, 7719, 21238, 2437, 8855, 11797, 8365, 32285, 10450, 30612};
  seedRandom(0);
  for (int32_t value : expected) EXPECT_EQ(drawRandom(), value);
  seedRandom(0);
  EXPECT_EQ(drawRandom(), 38) << "seeding restarts the sequence";
}

TEST(RandomSource, StaysInRange) {
  seedRandom(0);
  int32_t low = randomMax, high = 0;
  for (int n = 0; n < 200000; ++n) {
    int32_t value = drawRandom();
    low = std::min(low, value);
    high = std::max(high, value);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, randomMax);
}

TEST(SoftSymbols, NoiselessLevels) {
  EXPECT_EQ(softSymbol(1, 0.0), 159);  // 159.46...
  EXPECT_EQ(softSymbol(0, 0.0), 95);   // 95.53...
}

TEST(SoftSymbols, TruncatesThenClamps) {
  struct Case {
    double x;
    int32_t symbol;
  };
  // Beyond int32_t too: a signal of 160 dB and more must saturate, not wrap.
  const Case cases[] = {{255.0, 255}, {300.7, 255}, {254.9, 254}, {127.99, 127}, {1.0, 1},
                        {0.999, 0},   {0.0, 0},     {-0.7, 0},    {-300.0, 0},   {3e9, 255},
                        {1e300, 255}, {-3e9, 0},    {-1e300, 0},  {NAN, 0}};
  for (const Case& c : cases) EXPECT_EQ(quantizeSoftValue(c.x), c.symbol) << "x = " << c.x;
  EXPECT_EQ(softSymbol(1, 4.5), 255);
  EXPECT_EQ(softSymbol(0, -4.5), 0);
}

// Replays the channel from a recorded stream of draws, in the documented order:
// per step the bit draw (information steps only), then the draws that the four
// noise values need. Frames start from the all-zero encoder state.
class ChannelModel {
 public:
  explicit ChannelModel(size_t drawCount) {
    seedRandom(0);
    for (size_t n = 0; n < drawCount; ++n) draws_.push_back(drawRandom());
  }

  void frame(std::vector<int32_t>& symbols, std::vector<uint8_t>& packed) {
    // Taps (delays) of the four generators 0x6D, 0x4F, 0x53, 0x6D.
    static const std::vector<int> taps[4] = {{0, 2, 3, 5, 6}, {0, 1, 2, 3, 6}, {0, 1, 4, 6}, {0, 2, 3, 5, 6}};
    std::vector<int> bits(frameSteps, 0);
    symbols.assign(frameSymbols, -1);
    for (unsigned i = 0; i < frameSteps; ++i) {
      if (i < frameInformationBits) bits[i] = next() & 1;
      for (int j = 0; j < 4; ++j) {
        int code = 0;
        for (int d : taps[j])
          if (static_cast<int>(i) >= d) code ^= bits[i - d];
        double x = (noise() + (code ? 0.9988148764833449 : -0.9988148764833449)) * 32.0 + 127.5;
        symbols[4 * i + j] = std::clamp(static_cast<int32_t>(x), 0, 255);
      }
    }
    packed.assign(framePackedBytes + 1, 0);
    for (unsigned n = 0; n < frameInformationBits; ++n)
      packed[n / 8] |= static_cast<uint8_t>(bits[n] << (7 - n % 8));
  }

  double noise() {
    if (spareHeld_) {
      spareHeld_ = false;
      return spare_;
    }
    for (;;) {
      double u = next() * (2.0 / 32767) - 1, w = next() * (2.0 / 32767) - 1;
      double s = u * u + w * w;
      if (s >= 1 || s == 0) {
        ++rejectedPairs;
        continue;
      }
      double f = std::sqrt(std::log(s) * -2 / s);
      spare_ = u * f;
      spareHeld_ = true;
      return w * f;
    }
  }

  int32_t next() { return draws_.at(used_++); }
  int rejectedPairs = 0;

 private:
  std::vector<int32_t> draws_;
  size_t used_ = 0;
  double spare_ = 0;
  bool spareHeld_ = false;
};

// Every test here takes an even number of noise values, so no spare value is
// held between tests, as at program start.
TEST(GaussNoise, FirstCallDrawsAPairSecondReturnsTheSpare) {
  ChannelModel model(16);
  double modelFirst = model.noise();
  double modelSecond = model.noise();
  ASSERT_GT(model.rejectedPairs, 0) << "seed 0 starts with a pair outside the unit circle";

  seedRandom(0);
  double first = gaussNoise();   // from the second draw of the accepted pair
  double second = gaussNoise();  // the spare: from its first draw
  EXPECT_EQ(first, modelFirst);
  EXPECT_EQ(second, modelSecond);
  EXPECT_NE(first, second);
  EXPECT_EQ(drawRandom(), model.next()) << "the spare takes no draw, a rejected pair both of its draws";
}

TEST(FrameGenerator, FramesFollowTheChannelDrawByDraw) {
  ChannelModel model(80000);
  std::vector<int32_t> inputInts(frameSymbols + 8, -7);
  std::vector<uint8_t> originalBits(framePackedBytes + 1 + 8, 0xEE);
  startFrameSequence();
  for (int frame = 0; frame < 2; ++frame) {
    std::vector<int32_t> symbols;
    std::vector<uint8_t> packed;
    model.frame(symbols, packed);
    generateFrame(inputInts.data(), originalBits.data());
    EXPECT_TRUE(std::equal(symbols.begin(), symbols.end(), inputInts.begin())) << "frame " << frame;
    EXPECT_TRUE(std::equal(packed.begin(), packed.begin() + framePackedBytes, originalBits.begin()))
        << "frame " << frame;
    // Byte 384 ends with bits 3070 and 3071 on top, zeros from the tail below.
    uint8_t lastBits = static_cast<uint8_t>((packed[383] & 0x03) << 6);
    EXPECT_EQ(originalBits[framePackedBytes], lastBits) << "frame " << frame;
    // The next draw shows that the frame took exactly its draws; taking it from
    // both keeps them in step.
    EXPECT_EQ(drawRandom(), model.next()) << "frame " << frame;
  }
  EXPECT_TRUE(std::all_of(inputInts.begin() + frameSymbols, inputInts.end(), [](int32_t v) { return v == -7; }));
  EXPECT_TRUE(std::all_of(originalBits.begin() + framePackedBytes + 1, originalBits.end(),
                          [](uint8_t v) { return v == 0xEE; }));
}

TEST(FrameGenerator, EveryRunSeesTheSameFrames) {
  std::vector<int32_t> inputInts(frameSymbols);
  std::vector<uint8_t> originalBits(framePackedBytes + 1);
  std::vector<std::vector<int32_t>> firstSymbols;
  std::vector<std::vector<uint8_t>> firstBits;
  for (int run = 0; run < 2; ++run) {
    startFrameSequence();
    for (int frame = 0; frame < 3; ++frame) {
      generateFrame(inputInts.data(), originalBits.data());
      if (run == 0) {
        firstSymbols.push_back(inputInts);
        firstBits.push_back(originalBits);
      } else {
        EXPECT_EQ(inputInts, firstSymbols[frame]) << "frame " << frame;
        EXPECT_EQ(originalBits, firstBits[frame]) << "frame " << frame;
      }
    }
  }
  EXPECT_NE(firstBits[0], firstBits[1]);
}

}  // namespace
