// Error counting and the report lines of a measurement run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/frame_generator.h"
#include "bench/measurement.h"

namespace {

using namespace bench;

// The cases run from no bits to all 32, with a lone bit at each end of the word and patterns that
// fill every nibble or one half. 0x12345678 has a different count in neighbouring digits,
// 1+1+2+1+2+2+3+1 = 13, so a count that mixes up its fields shows here.
TEST(BitCount, CountsEverySetBit) {
  struct Case {
    uint32_t word, bits;
  };
  const Case cases[] = {{0, 0},           {1, 1},           {0x80000000u, 1}, {0xFFFFFFFFu, 32},
                        {0x77777777u, 24}, {0x88888888u, 8}, {0x12345678u, 13}, {0xF0F0F0F0u, 16},
                        {0x0000FFFFu, 16}, {0xFFFF0000u, 16}};
  for (const Case& c : cases) EXPECT_EQ(bitCount(c.word), c.bits) << std::hex << c.word;
}

// Both buffers run eight bytes past the frame, so damage behind it can be planted without leaving
// the allocation.
TEST(FrameBitErrors, ComparesTheFirst384BytesOnly) {
  std::vector<uint8_t> original(framePackedBytes + 8, 0x5A), decoded(original);
  EXPECT_EQ(frameBitErrors(original.data(), decoded.data()), 0);
  // Bytes 384 and 391 lie just behind the frame and at the end of the buffer. Differences there
  // must not be counted, because the generator's byte 384 also holds bits that are not part of the
  // compared frame.
  decoded[framePackedBytes] ^= 0xFF;
  decoded[framePackedBytes + 7] ^= 0x01;
  EXPECT_EQ(frameBitErrors(original.data(), decoded.data()), 0);
  // The top bit of the first byte and the lowest bit of the last one are the outermost bits of the
  // frame. A loop that starts late or stops early would miss one of them.
  decoded[0] ^= 0x80;
  decoded[383] ^= 0x01;
  EXPECT_EQ(frameBitErrors(original.data(), decoded.data()), 2);
  // Every frame byte becomes the complement of the original, which also replaces the two flips
  // above: 384 * 8 = 3072 errors. The damage behind the frame is still in place and still adds
  // nothing.
  for (unsigned b = 0; b < framePackedBytes; ++b) decoded[b] = static_cast<uint8_t>(~original[b]);
  EXPECT_EQ(frameBitErrors(original.data(), decoded.data()), 3072);
}

// The string is built from the buffer up to its terminator, so the formatter has to terminate what
// it writes.
std::string berLine(int32_t bitErrors, int32_t frameErrors) {
  char text[160];
  formatBerLine(text, sizeof text, bitErrors, frameErrors);
  return text;
}

// The totals are fixed at 1000 frames of 3072 bits, 3072000 in all. Each rate has three
// significant digits in a field ten wide: 1/3072000 = 3.2552e-07 prints as "  3.26e-07", and a
// count of zero prints a plain 0.
TEST(BerLine, Formats) {
  EXPECT_EQ(berLine(0, 0), "BER 0/3072000 (         0) FER 0/1000 (         0)\n");
  EXPECT_EQ(berLine(1, 1), "BER 1/3072000 (  3.26e-07) FER 1/1000 (     0.001)\n");
  EXPECT_EQ(berLine(3072, 1), "BER 3072/3072000 (     0.001) FER 1/1000 (     0.001)\n");
  EXPECT_EQ(berLine(1536000, 1000), "BER 1536000/3072000 (       0.5) FER 1000/1000 (         1)\n");
}

// The last argument makes one tick a nanosecond, so 500000000 ticks read as 0.5 seconds.
std::string timeText(RunRole role, int64_t ticks, int64_t referenceTicks) {
  char text[160];
  formatTimeText(text, sizeof text, role, ticks, referenceTicks, 1e-9);
  return text;
}

// The factor is reference ticks over measured ticks, 500000000 / 250000000 = 2.000, and an equal
// count gives no factor. It comes from the ticks and not from the printed time: 1000 ticks print
// as 0.0000 sec but still give 12345678 / 1000 = 12345.678. The field widths are minimums, so long
// numbers widen the line and are not cut.
TEST(TimeText, FasterOnlyForStrictlyFewerTicks) {
  EXPECT_EQ(timeText(RunRole::reference, 500000000, 0), "Time:   0.5000 sec\n");
  EXPECT_EQ(timeText(RunRole::reference, 500000000, 1), "Time:   0.5000 sec\n");
  EXPECT_EQ(timeText(RunRole::underTest, 500000000, 500000000), "Time:   0.5000 sec\n");
  EXPECT_EQ(timeText(RunRole::underTest, 500000001, 500000000), "Time:   0.5000 sec\n");
  EXPECT_EQ(timeText(RunRole::underTest, 250000000, 500000000), "Time:   0.2500 sec\t 2.000 x FASTER\n");
  EXPECT_EQ(timeText(RunRole::underTest, 1000, 12345678), "Time:   0.0000 sec\t12345.678 x FASTER\n");
  EXPECT_EQ(timeText(RunRole::reference, 1234567890123, 0), "Time: 1234.5679 sec\n");
}

// Test decoders for the error stage: each returns the frame's own bits (the
// generator's output, kept where the decoder can see it) with a planned damage.
enum class Damage { none, oneBitInFrame500, wholeFrame17, oneBitEveryFrame, beyondByte383 };
// The decoder is passed as a plain function with no context argument, so the test hands it its
// plan and gets its observations back through these globals. They must be set before countErrors
// runs.
Damage damage = Damage::none;
// Borrowed from the running test's vector, as are the two expected pointers below; they are valid
// only while that test's buffers live.
const uint8_t* currentOriginal = nullptr;
const int32_t* expectedSymbols = nullptr;
uint8_t* expectedOutput = nullptr;
// Index of the frame being decoded, counted from 0 in each run; it selects the frame to damage and
// ends as the number of calls.
int callIndex = 0;
// Set to true before a run and only ever cleared by the decoder, so one bad call among the
// thousand is enough to fail the test.
bool argumentsRight = true;
std::vector<uint32_t> frameDigests;

// Starts from a perfect decode and then damages it, so the expected error counts follow from the
// planned damage alone and no real decoder is involved.
int32_t damagingDecoder(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                        uint8_t* outputBits) {
  // 12312 is four symbols for each of 3072 + 6 steps. The pointers are compared too, so the stage
  // must pass the buffers of its own state and not copies.
  if (frameBits != 3072 || symbolCount != 12312 || softSymbols != expectedSymbols || outputBits != expectedOutput)
    argumentsRight = false;
  // Folds the symbols in order into one word, relying on unsigned wraparound. A word per frame is
  // enough to compare two runs; the symbols themselves would take about 49 MB for 1000 frames.
  uint32_t digest = 2166136261u;
  for (unsigned n = 0; n < frameSymbols; ++n) digest = (digest ^ static_cast<uint32_t>(softSymbols[n])) * 16777619u;
  frameDigests.push_back(digest);
  // Copies byte 384 as well, and overwrites the damage left in the frame by the previous call, so
  // errors do not build up from frame to frame.
  memcpy(outputBits, currentOriginal, framePackedBytes + 1);
  switch (damage) {
    case Damage::none: break;
    case Damage::oneBitInFrame500: if (callIndex == 500) outputBits[200] ^= 0x10; break;
    case Damage::wholeFrame17:
      if (callIndex == 17)
        for (unsigned b = 0; b < framePackedBytes; ++b) outputBits[b] ^= 0xFF;
      break;
    // The byte index wraps after 384 calls: call 384 hits byte 0 again and call 999 hits byte 231.
    // Each frame still gets exactly one wrong bit.
    case Damage::oneBitEveryFrame: outputBits[callIndex % framePackedBytes] ^= 0x01; break;
    // Writes bytes 384 to 391, so the output buffer, sized by VITERBI_MAX_FRAME_BITS, has to reach
    // that far.
    case Damage::beyondByte383: memset(outputBits + framePackedBytes, 0xA5, 8); break;
  }
  // Advanced only after the damage is applied, so the first frame is number 0.
  ++callIndex;
  return 77;  // the result means nothing to the benchmark
}

struct ErrorCase {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of letters,
  // digits or underscores.
  const char* name;
  Damage damage;
  // Expected totals over the 1000 frames of one run.
  int32_t bitErrors, frameErrors;
};

class ErrorStage : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorStage, CountsBitsAndFrames) {
  // Sized for the largest frame, although the benchmark frame has 3072 bits. The vectors must not
  // be resized after this, as the state and the globals keep pointers into them.
  std::vector<int32_t> inputInts(4 * (VITERBI_MAX_FRAME_BITS + 6));
  std::vector<uint8_t> originalBits(VITERBI_MAX_FRAME_BITS / 8 + 1), decodedBits(VITERBI_MAX_FRAME_BITS / 8 + 1);
  BenchState state{inputInts.data(), originalBits.data(), decodedBits.data(), 1e-9, {0, 0, 0, 0}};
  damage = GetParam().damage;
  currentOriginal = originalBits.data();
  expectedSymbols = inputInts.data();
  expectedOutput = decodedBits.data();
  std::vector<uint32_t> firstRun;
  int runs = GetParam().damage == Damage::none ? 2 : 1;  // the second run shows the frames repeat
  for (int run = 0; run < runs; ++run) {
    callIndex = 0;
    argumentsRight = true;
    frameDigests.clear();
    // The counts start at -1, so an expected 0 proves that countErrors stored a result.
    int32_t bitErrors = -1, frameErrors = -1;
    countErrors(state, damagingDecoder, &bitErrors, &frameErrors);
    EXPECT_EQ(callIndex, 1000);
    EXPECT_TRUE(argumentsRight);
    EXPECT_EQ(bitErrors, GetParam().bitErrors);
    EXPECT_EQ(frameErrors, GetParam().frameErrors);
    if (run == 0) firstRun = frameDigests;
  }
  EXPECT_EQ(frameDigests, firstRun) << "every run decodes the same frames";
}

// Together the cases separate the two counters: 3072 wrong bits in one frame count as one frame
// error, while 1000 single bits in different frames count as 1000.
INSTANTIATE_TEST_SUITE_P(Damages, ErrorStage,
                         ::testing::Values(ErrorCase{"none", Damage::none, 0, 0},
                                           ErrorCase{"oneBit", Damage::oneBitInFrame500, 1, 1},
                                           ErrorCase{"wholeFrame", Damage::wholeFrame17, 3072, 1},
                                           ErrorCase{"everyFrame", Damage::oneBitEveryFrame, 1000, 1000},
                                           ErrorCase{"beyond383", Damage::beyondByte383, 0, 0}),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) { return info.param.name; });

}  // namespace
