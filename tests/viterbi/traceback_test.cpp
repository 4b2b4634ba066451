// The shared traceback against a plain one written from the decision layout: one
// bit after the other from state 0 at the last tail step. Random decisions make
// survivor paths merge late, so guessed segments are often wrong and traced again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "viterbi/decoder_core.h"

namespace {

using viterbi::cyclingLaneOf;

enum Layouts { butterflyOrder, cycling, rotating };

// Bit t is the decision of the state at step t + 6, read at bit 32x + lane of that
// step's word (state 2j + x, lane of butterfly j in the step's layout), or for the
// rotating layouts at the bit of the state in the step's phase.
std::vector<uint8_t> plainTraceBack(unsigned frameBits, const std::vector<uint64_t>& words, int layouts) {
  std::vector<uint8_t> out((frameBits + 7) / 8, 0);
  unsigned state = 0;
  for (unsigned t = frameBits; t-- > 0;) {
    const unsigned step = t + viterbi::tailSteps;
    const unsigned j = state >> 1, x = state & 1;
    const unsigned lane = layouts == cycling ? cyclingLaneOf(step % viterbi::cyclingLayouts, j) : j;
    const unsigned position = layouts == rotating ? viterbi::rotatingBitOf(step % viterbi::rotatingLayouts, state)
                                                  : 32 * x + lane;
    const unsigned bit = (words[step] >> position) & 1;
    if (bit) out[t / 8] |= static_cast<uint8_t>(0x80 >> (t % 8));
    state = (state >> 1) | bit << 5;
  }
  return out;
}

std::vector<uint8_t> tracedBack(unsigned frameBits, const std::vector<uint64_t>& words, int layouts) {
  std::vector<uint8_t> out((frameBits + 7) / 8 + 8, 0xA5);
  const viterbi::TracebackTable* tables[] = {&viterbi::butterflyOrderTable, &viterbi::cyclingLayoutTable,
                                             &viterbi::rotatingLayoutTable};
  viterbi::traceBack(frameBits, words.data(), *tables[layouts], out.data());
  for (size_t i = (frameBits + 7) / 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i << " written";
  out.resize((frameBits + 7) / 8);
  return out;
}

// Lengths that take the serial trace and the eight chains (from 38 whole bytes on),
// each segment residue (segment length mod 5, and mod 6) among them, with and
// without a partial last byte.
const unsigned lengths[] = {0,   1,   7,   8,   9,   100, 143, 144, 150, 239, 240,  241,  256,  271,  272, 279,
                            303, 304, 305, 330, 368, 432, 463, 464, 470, 496, 560,  615,  624,  768,  1536, 2304,
                            3072, 4001, viterbi::maxFrameBits};

class Traceback : public ::testing::TestWithParam<int> {};

TEST_P(Traceback, MatchesThePlainTraceOnRandomDecisions) {
  std::mt19937_64 rng(21);
  for (unsigned frameBits : lengths)
    for (int round = 0; round < 4; ++round) {
      std::vector<uint64_t> words(frameBits + viterbi::tailSteps);
      for (uint64_t& w : words) w = rng();
      EXPECT_EQ(tracedBack(frameBits, words, GetParam()), plainTraceBack(frameBits, words, GetParam()))
          << "frameBits " << frameBits;
    }
}

// Decisions of one kind everywhere but in a few steps: every chain's guess meets
// the true path only where those steps steer it.
TEST_P(Traceback, MatchesThePlainTraceOnSparseDecisions) {
  std::mt19937_64 rng(22);
  for (uint64_t fill : {uint64_t{0}, ~uint64_t{0}, uint64_t{0x5555555555555555}})
    for (unsigned frameBits : {768u, 3072u, viterbi::maxFrameBits}) {
      std::vector<uint64_t> words(frameBits + viterbi::tailSteps, fill);
      for (int i = 0; i < 40; ++i) words[rng() % words.size()] = rng();
      EXPECT_EQ(tracedBack(frameBits, words, GetParam()), plainTraceBack(frameBits, words, GetParam()))
          << "frameBits " << frameBits << ", fill " << std::hex << fill;
    }
}

std::string layoutsName(const ::testing::TestParamInfo<int>& info) {
  const char* names[] = {"ButterflyOrder", "CyclingLayouts", "RotatingLayouts"};
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Layouts, Traceback, ::testing::Values(butterflyOrder, cycling, rotating), layoutsName);

// Every layout puts the 32 butterflies in 32 different lanes.
TEST(CyclingLayouts, AreLanePermutations) {
  for (unsigned layout = 0; layout < viterbi::cyclingLayouts; ++layout) {
    std::vector<bool> taken(32, false);
    for (unsigned j = 0; j < 32; ++j) {
      const unsigned lane = cyclingLaneOf(layout, j);
      ASSERT_LT(lane, 32u);
      EXPECT_FALSE(taken[lane]) << "layout " << layout << ", lane " << lane;
      taken[lane] = true;
    }
  }
}

}  // namespace
