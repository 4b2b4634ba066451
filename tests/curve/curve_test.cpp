// viterbi_curve's parts: the channel with its parameters against the benchmark's
// own frames and the scalar model's encoder, the unquantised decoder against an
// exhaustive search, and the options.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/frame_generator.h"
#include "curve/options.h"
#include "curve/report.h"
#include "curve/sweep.h"
#include "curve/unquantised_decoder.h"
#include "tests/model/viterbi_model.h"

namespace {

using namespace bench;

// One frame as generateFrame fills it: the quantised symbols, the same positions as unquantised
// values, and the information bits packed eight to a byte.
struct Frame {
  std::vector<int32_t> symbols;
  std::vector<float> received;
  std::vector<uint8_t> original;
};

// Each information bit and each of the 6 tail bits gives 4 symbols. The buffers start with values
// that a frame does not hold in those places, so a position left unwritten shows up in the
// comparisons. The state is taken by reference and moves on, so repeated calls give successive
// frames.
Frame makeFrame(ChannelState& state, const ChannelSettings& settings) {
  Frame f;
  f.symbols.assign(4 * (settings.informationBits + 6), -1);
  f.received.assign(f.symbols.size(), -99.0f);
  f.original.assign(settings.informationBits / 8 + 2, 0xEE);
  generateFrame(state, settings, f.symbols.data(), f.original.data(), f.received.data());
  return f;
}

// A 1 sends the code bit at that position and a 0 drops it, and the pattern repeats along the
// frame. With four code bits to an information bit, the first sends 3 for 1 bit, and the second 3
// for 2 bits.
const uint8_t rateThird[4] = {1, 1, 1, 0};
const uint8_t rateTwoThirds[8] = {1, 1, 0, 0, 1, 0, 0, 0};

TEST(Channel, BenchmarkSettingsGiveTheBenchmarksFrames) {
  std::vector<int32_t> symbols(frameSymbols);
  std::vector<uint8_t> original(framePackedBytes + 1);
  // The call without a state draws from the sequence started here, makeFrame from its own state
  // with seed 0. Both must start together and advance one frame per turn, or the frames no longer
  // line up.
  startFrameSequence();
  ChannelState state = startChannel(0);
  for (int frame = 0; frame < 3; ++frame) {
    generateFrame(symbols.data(), original.data());
    Frame mine = makeFrame(state, benchmarkSettings());
    EXPECT_TRUE(std::equal(symbols.begin(), symbols.end(), mine.symbols.begin())) << "frame " << frame;
    // The comparison runs one byte past the packed bits. That byte starts as 0 in one buffer and
    // as 0xEE in the other, so equality needs it to be written.
    EXPECT_TRUE(std::equal(original.begin(), original.end(), mine.original.begin())) << "frame " << frame;
  }
  EXPECT_EQ(channelAmplitude(3.0, 0.25), symbolAmplitude[0]);
  // The amplitude is the square root of 2 x rate x 10^(dB / 10). At 6 dB and rate 1/3 that is
  // sqrt(0.6667 x 3.981), about 1.629.
  EXPECT_DOUBLE_EQ(channelAmplitude(6.0, 1.0 / 3), std::sqrt(2.0 / 3 * std::pow(10.0, 0.6)));
}

struct SettingsCase {
  unsigned bits;
  const uint8_t* keep;
  unsigned keepLength;
};
// A null pattern sends every position. 13, 1 and 101 bits do not fill their last byte, and 101
// bits give 428 positions, which is 53 whole patterns of 8 and half of another, so the pattern is
// also cut short.
const SettingsCase settingsCases[] = {
    {3072, nullptr, 0}, {13, nullptr, 0}, {1, nullptr, 0}, {768, rateThird, 4}, {101, rateTwoThirds, 8}};

TEST(Channel, SkippingAFrameLeavesTheStateMakingItLeaves) {
  for (const SettingsCase& c : settingsCases) {
    ChannelSettings settings{c.bits, 0.7, c.keep, c.keepLength};
    for (int spare = 0; spare < 2; ++spare) {
      // Both states begin as copies of one another; one makes each frame and the other only skips
      // it, and they must agree after each. The second frame starts from whatever the first left
      // behind.
      ChannelState made = startChannel(12345), skipped = made;
      if (spare) {  // a spare held at the start is carried through the frame
        gaussNoise(made);
        skipped = made;
      }
      for (int frame = 0; frame < 2; ++frame) {
        makeFrame(made, settings);
        skipFrame(skipped, settings);
        EXPECT_EQ(made.randomState, skipped.randomState) << c.bits << " bits";
        EXPECT_EQ(made.encoderRegister, skipped.encoderRegister) << c.bits << " bits";
        EXPECT_EQ(made.gaussSpareValid, skipped.gaussSpareValid) << c.bits << " bits";
        // The spare's value means something only while its flag is set, so it is compared only
        // then.
        if (made.gaussSpareValid) {
          EXPECT_EQ(made.gaussSpare, skipped.gaussSpare) << c.bits << " bits";
        }
      }
    }
  }
}

// The information bits, read back through the model's encoder: its code bits must
// be the signs of the noiseless received values, and punctured positions neutral.
TEST(Channel, FramesCarryTheirBitsPackedAndPuncturedAsSet) {
  for (const SettingsCase& c : settingsCases) {
    ChannelSettings settings{c.bits, 40.0, c.keep, c.keepLength};  // noise far below the amplitude
    ChannelState state = startChannel(7);
    Frame f = makeFrame(state, settings);
    std::vector<uint8_t> bits(c.bits);
    // Bits are packed with the first in the highest place: bit 10 is in byte 1, shifted down by 5.
    for (unsigned n = 0; n < c.bits; ++n) bits[n] = f.original[n / 8] >> (7 - n % 8) & 1;
    std::vector<uint8_t> packed = model::pack(bits);
    EXPECT_TRUE(std::equal(packed.begin(), packed.end(), f.original.begin())) << "unused low bits are 0";
    std::vector<uint8_t> code = model::encode(bits);
    for (size_t p = 0; p < code.size(); ++p) {
      // The pattern index is the position modulo the pattern's length, counted over the whole
      // frame with its tail.
      bool sent = c.keep == nullptr || c.keep[p % c.keepLength];
      if (!sent) {
        EXPECT_EQ(f.symbols[p], neutralSymbol) << p;
        EXPECT_EQ(f.received[p], 0.0f) << p;
      } else {
        // At this amplitude the quantised symbols sit at the ends of their range: 255 for a code
        // bit of 1 and 0 for a code bit of 0.
        EXPECT_EQ(f.symbols[p], code[p] ? 255 : 0) << p;
        EXPECT_EQ(f.received[p] > 0, code[p] == 1) << p;
      }
    }
  }
}

TEST(UnquantisedDecoder, NoiselessFramesDecodeExactly) {
  for (const SettingsCase& c : settingsCases) {
    // Each puncturing pattern is also run at 9216 bits, so long frames are covered with and
    // without puncturing.
    for (unsigned bits : {c.bits, 9216u}) {
      ChannelSettings settings{bits, 40.0, c.keep, c.keepLength};
      ChannelState state = startChannel(99);
      Frame f = makeFrame(state, settings);
      std::vector<uint8_t> workspace(curve::unquantisedWorkspaceBytes(bits));
      // The packed answer takes the bit count rounded up to whole bytes, 2 for 13 bits; the 4
      // bytes after it are guards.
      std::vector<uint8_t> decoded((bits + 7) / 8 + 4, 0xCC);
      curve::decodeUnquantised(bits, f.received.data(), workspace.data(), decoded.data());
      EXPECT_EQ(curve::packedBitErrors(f.original.data(), decoded.data(), bits), 0) << bits << " bits";
      EXPECT_EQ(decoded[(bits + 7) / 8], 0xCC) << "nothing written after the frame";
    }
  }
}

// Short noisy frames: the decoder's answer is the information sequence whose code
// correlates best with the received values, found by trying every one.
TEST(UnquantisedDecoder, FindsTheMostLikelySequence) {
  // Nine bits keep the search small: 512 words of 4 x (9 + 6) = 60 code bits for each seed. Odd
  // seeds puncture to rate 1/3 and even ones send everything.
  const unsigned bits = 9;
  int differentFromSent = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    ChannelSettings settings{bits, 0.6, seed % 2 ? rateThird : nullptr, seed % 2 ? 4u : 0u};
    ChannelState state = startChannel(seed);
    Frame f = makeFrame(state, settings);
    double best = -1e300;
    unsigned bestWord = 0;
    for (unsigned word = 0; word < (1u << bits); ++word) {
      std::vector<uint8_t> candidate(bits);
      for (unsigned n = 0; n < bits; ++n) candidate[n] = word >> (bits - 1 - n) & 1;
      std::vector<uint8_t> code = model::encode(candidate);
      double correlation = 0;
      // A code bit of 1 counts the received value as it is, a 0 counts it negated. Punctured
      // positions were received as 0 and add nothing, so the search needs no knowledge of the
      // pattern.
      for (size_t p = 0; p < code.size(); ++p) correlation += (code[p] ? 1.0 : -1.0) * f.received[p];
      if (correlation > best) best = correlation, bestWord = word;
    }
    std::vector<uint8_t> workspace(curve::unquantisedWorkspaceBytes(bits));
    uint8_t decoded[2];
    curve::decodeUnquantised(bits, f.received.data(), workspace.data(), decoded);
    // The nine bits are all of the first byte and the top bit of the second: bytes 0x80 and 0x80
    // give 257, the same numbering as the search's words.
    unsigned word = (static_cast<unsigned>(decoded[0]) << 1) | (decoded[1] >> 7);
    EXPECT_EQ(word, bestWord) << "seed " << seed;
    unsigned sent = (static_cast<unsigned>(f.original[0]) << 1) | (f.original[1] >> 7);
    // The decoder is held to the best word, not to the one sent, because noise can make another
    // word the likelier.
    differentFromSent += sent != bestWord;
  }
  EXPECT_GT(differentFromSent, 5) << "the channel is noisy enough for the search to matter";
}

TEST(Options, DefaultsAndEveryOption) {
  curve::CurveOptions options;
  char message[256] = "";
  const char* none[] = {"viterbi_curve"};
  ASSERT_EQ(curve::parseOptions(1, none, options, message, sizeof message), curve::parsedRun);
  EXPECT_EQ(curve::pointCount(options), 13u);
  EXPECT_EQ(curve::codeRate(options.keep), 0.25);
  // The name and ten options with their values make 21 arguments. They are parsed into the options
  // object that already holds the defaults, so each must replace what is there. The seed is the
  // largest 32-bit value.
  const char* all[] = {"viterbi_curve", "--from", "-1.5", "--to", "2", "--step", "0.25", "--errors", "7",
                       "--frames", "900", "--bits", "9216", "--puncture", "11001000", "--seed", "4294967295",
                       "--csv", "a.csv", "--svg", "b.svg"};
  ASSERT_EQ(curve::parseOptions(21, all, options, message, sizeof message), curve::parsedRun) << message;
  EXPECT_EQ(options.fromDb, -1.5);
  EXPECT_EQ(options.toDb, 2.0);
  EXPECT_EQ(options.stepDb, 0.25);
  EXPECT_EQ(options.errors, 7);
  EXPECT_EQ(options.frames, 900);
  EXPECT_EQ(options.bits, 9216u);
  EXPECT_EQ(options.keep, (std::vector<uint8_t>{1, 1, 0, 0, 1, 0, 0, 0}));
  EXPECT_DOUBLE_EQ(curve::codeRate(options.keep), 2.0 / 3);
  EXPECT_EQ(options.seed, 4294967295u);
  EXPECT_STREQ(options.csvPath, "a.csv");
  EXPECT_STREQ(options.svgPath, "b.svg");
  // From -1.5 to 2 in steps of 0.25 is 14 steps, and both ends count, so 15 points.
  EXPECT_EQ(curve::pointCount(options), 15u);
  const char* help[] = {"viterbi_curve", "--bits", "5", "--help"};
  EXPECT_EQ(curve::parseOptions(4, help, options, message, sizeof message), curve::parsedHelp);
}

// --protection's names: each form read into its fields; anything else refused.
TEST(Options, ProtectionNames) {
  struct Named {
    const char* text;
    curve::ProtectionName::Kind kind;
    unsigned number;
    char option;
    unsigned sizeCu;
  };
  // A field that a form does not use is expected to be 0: only eep names have an option letter and
  // a size.
  const Named good[] = {{"uep-0", curve::ProtectionName::uep, 0, 0, 0},
                        {"uep-63", curve::ProtectionName::uep, 63, 0, 0},
                        {"eep-3A-48", curve::ProtectionName::eep, 3, 'A', 48},
                        {"eep-1B-324", curve::ProtectionName::eep, 1, 'B', 324},
                        {"eep-4A-4", curve::ProtectionName::eep, 4, 'A', 4},
                        {"fic-1", curve::ProtectionName::fic, 1, 0, 0},
                        {"fic-4", curve::ProtectionName::fic, 4, 0, 0}};
  char message[512] = "";
  for (const Named& n : good) {
    curve::CurveOptions options;
    const char* argv[] = {"viterbi_curve", "--protection", n.text};
    ASSERT_EQ(curve::parseOptions(3, argv, options, message, sizeof message), curve::parsedRun) << n.text;
    EXPECT_STREQ(options.protection, n.text);
    EXPECT_EQ(options.profile.kind, n.kind) << n.text;
    EXPECT_EQ(options.profile.number, n.number) << n.text;
    EXPECT_EQ(options.profile.option, n.option) << n.text;
    EXPECT_EQ(options.profile.sizeCu, n.sizeCu) << n.text;
  }
  // The names must match to the letter: no leading space, no other case, no sign, nothing after
  // the last number. Being a multiple is not enough for a size: 324 is 12 x 27 and accepted above,
  // while 351 is 13 x 27 and refused.
  for (const char* bad : {"", "uep", "uep-", "uep-64", "uep-1x", "uep--1", "eep-0A-12", "eep-5A-12", "eep-1C-12",
                          "eep-1a-12", "eep-1A", "eep-1A-", "eep-1A-0", "eep-1A-13", "eep-1A-876", "eep-3A-2000000",
                          "eep-2A-56-1", "eep-1B-351", "fic-0", "fic-5", "fic-", "FIC-1", " uep-1"}) {
    curve::CurveOptions options;
    const char* argv[] = {"viterbi_curve", "--protection", bad};
    EXPECT_EQ(curve::parseOptions(3, argv, options, message, sizeof message), curve::parseFailed) << bad;
  }
}

TEST(Options, PointsLandOnTheirDecibels) {
  curve::CurveOptions options;
  options.fromDb = 2.9;
  options.toDb = 3.2;
  options.stepDb = 0.1;
  // 2.9, 0.1 and 3.2 have no exact binary form, so a plain division or running sum could lose the
  // last point or miss a value by a hair. The comparisons below are exact and ask for the very
  // double that the decimal literal gives.
  ASSERT_EQ(curve::pointCount(options), 4u);
  EXPECT_EQ(curve::pointDb(options, 1), 3.0) << "the benchmark's point is found however it is reached";
  EXPECT_EQ(curve::pointDb(options, 3), 3.2);
}

TEST(Theory, UncodedBpsk) {
  // The expected value is half of erfc(sqrt(10^(dB / 10))), at 0 dB half of erfc(1). The
  // tolerances are absolute, so they shrink along with the rates.
  EXPECT_NEAR(curve::uncodedBpskBer(0.0), 0.0786496, 1e-7);
  EXPECT_NEAR(curve::uncodedBpskBer(6.0), 0.00238829, 1e-8);
  EXPECT_NEAR(curve::uncodedBpskBer(10.0), 3.8721e-06, 1e-9);
}

}  // namespace

namespace {

using curve::Interval;

TEST(Intervals, WilsonsScoreInterval) {
  Interval none = curve::wilsonInterval(0, 100);
  EXPECT_EQ(none.low, 0.0);
  EXPECT_NEAR(none.high, 0.0369935, 1e-6);  // z^2 / (n + z^2)
  // Wilson's interval is not centred on the measured 0.111 but near 0.1125, drawn towards one
  // half.
  Interval benchmark = curve::wilsonInterval(111, 1000);
  EXPECT_NEAR(benchmark.low, 0.0929992, 1e-6);
  EXPECT_NEAR(benchmark.high, 0.1319780, 1e-6);
  Interval all = curve::wilsonInterval(7, 7);
  // The upper end must be exactly 1, with no rounding past it. The lower end is n / (n + z^2),
  // here about 0.646.
  EXPECT_EQ(all.high, 1.0);
  EXPECT_LT(all.low, 1.0);
}

TEST(Intervals, StudentsT) {
  // These are the 97.5 percent points, used for two-sided 95 percent intervals. They fall from
  // 12.7 at one degree of freedom towards the normal distribution's 1.96.
  EXPECT_NEAR(curve::studentT975(1), 12.7062, 1e-4);
  EXPECT_NEAR(curve::studentT975(30), 2.0423, 1e-4);
  EXPECT_NEAR(curve::studentT975(31), 2.0395, 1e-4);
  EXPECT_NEAR(curve::studentT975(60), 2.0003, 1e-4);
  EXPECT_NEAR(curve::studentT975(1000000), 1.95997, 1e-4);
}

TEST(Intervals, BerOverFramesIsNeverNarrowerThanOverBits) {
  // Four frames of 100 bits with 0, 10, 0 and 30 bit errors: mean 10, sample variance
  // 200, so 10 + t(3) sqrt(200 / 4) = 32.503 errors a frame at the top.
  curve::DecoderTally bursty{40, 2, 0.0 + 100 + 900, 0};
  Interval ber = curve::berInterval(bursty, 4, 100);
  EXPECT_EQ(ber.low, 0.0);
  EXPECT_NEAR(ber.high, 0.325030, 1e-5);
  // Every frame with the same count: no spread over frames; Wilson's over bits stays.
  curve::DecoderTally even{400, 100, 100 * 16.0, 0};
  Interval bits = curve::wilsonInterval(400, 100 * 100);
  Interval flat = curve::berInterval(even, 100, 100);
  EXPECT_EQ(flat.low, bits.low);
  EXPECT_EQ(flat.high, bits.high);
  curve::DecoderTally clean{0, 0, 0.0, 0};
  // With no errors at all the frames show no spread either, so the upper end must still come from
  // the number of bits.
  EXPECT_EQ(curve::berInterval(clean, 50, 3072).high, curve::wilsonInterval(0, 50 * 3072).high);
}

TEST(Channel, PointsDrawFramesOfTheirOwn) {
  ChannelSettings settings{768, 1.0, nullptr, 0};
  // The key is made from a seed and a decibel value: the first two states share both, b differs in
  // the decibels alone and c in the seed alone.
  ChannelState a = startWideChannel(curve::pointKey(0, 1.0)), again = startWideChannel(curve::pointKey(0, 1.0));
  ChannelState b = startWideChannel(curve::pointKey(0, 1.5)), c = startWideChannel(curve::pointKey(1, 1.0));
  Frame first = makeFrame(a, settings), same = makeFrame(again, settings);
  Frame other = makeFrame(b, settings), seeded = makeFrame(c, settings);
  EXPECT_EQ(first.symbols, same.symbols);
  // The settings are the same for all four frames, so the difference must come from the key.
  // Comparing the information bits shows that the frames themselves differ, not just their noise.
  EXPECT_NE(first.original, other.original);
  EXPECT_NE(first.original, seeded.original);
  // Skipping a frame of a wide state leaves it where making one does.
  ChannelState skipped = startWideChannel(curve::pointKey(0, 1.0));
  skipFrame(skipped, settings);
  // The state a has made exactly one frame, the one in first, so a single skip from the same key
  // must reach the same place.
  EXPECT_EQ(skipped.wideState, a.wideState);
  EXPECT_EQ(skipped.gaussSpareValid, a.gaussSpareValid);
}

}  // namespace
