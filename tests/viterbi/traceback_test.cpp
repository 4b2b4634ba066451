// Every variant's traceback, and the portable one, on that variant's decision
// layout, against a plain trace: one bit after the other from state 0 at the last
// tail step, reading each decision where the layout's table says. Random decisions
// make survivor paths merge late, so guessed segments are often wrong and traced
// again.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "viterbi/decoder_core.h"
#include "viterbi/variants.h"

namespace {

using viterbi::TracebackTable;

// Bit t is the decision of the state at step t + 6.
std::vector<uint8_t> plainTraceBack(unsigned frameBits, const std::vector<uint64_t>& words,
                                    const TracebackTable& table) {
  std::vector<uint8_t> out((frameBits + 7) / 8, 0);
  unsigned state = 0;
  for (unsigned t = frameBits; t-- > 0;) {
    const unsigned step = t + viterbi::tailSteps;
    const unsigned position = table.rows[step % table.period][viterbi::reversedBits(state, 6)];
    const unsigned bit = (words[step] >> position) & 1;
    if (bit) out[t / 8] |= static_cast<uint8_t>(0x80 >> (t % 8));
    state = (state >> 1) | bit << 5;
  }
  return out;
}

std::vector<uint8_t> tracedBack(viterbi::TraceBackFunction traceBack, unsigned frameBits,
                                const std::vector<uint64_t>& words, const TracebackTable& table) {
  std::vector<uint8_t> out((frameBits + 7) / 8 + 8, 0xA5);
  traceBack(frameBits, words.data(), table, out.data());
  for (size_t i = (frameBits + 7) / 8; i < out.size(); ++i) EXPECT_EQ(out[i], 0xA5) << "byte " << i << " written";
  out.resize((frameBits + 7) / 8);
  return out;
}

// Lengths that take the serial trace and the chains side by side (x86: eight from
// 38 whole bytes on; ARM: six from 30, four on ARMv7 from 22), each segment
// residue (segment length mod 5, and mod 6) among them, with and without a partial
// last byte.
const unsigned lengths[] = {0,   1,   7,   8,   9,   100, 143, 144,  150,  175,  176,  239, 240,
                            241, 256, 271, 272, 279, 303, 304, 305,  330,  368,  432,  463, 464,
                            470, 496, 560, 615, 624, 768, 1536, 2304, 3072, 4001, viterbi::maxFrameBits};

// Parameter: the row of the dispatch table.
class Traceback : public ::testing::TestWithParam<unsigned> {
 protected:
  const viterbi::Variant& variant() const { return viterbi::variants[GetParam()]; }
  // Through the layouts of both of the row's kernels, deconvolve's and
  // deconvolvePrecise's.
  void expectPlain(unsigned frameBits, const std::vector<uint64_t>& words, const std::string& what) const {
    for (const TracebackTable* layout : {variant().decisions, variant().preciseDecisions}) {
      const std::string which = what + (layout == variant().decisions ? "" : ", precise layout");
      const std::vector<uint8_t> plain = plainTraceBack(frameBits, words, *layout);
      EXPECT_EQ(tracedBack(variant().traceBack, frameBits, words, *layout), plain) << which;
      EXPECT_EQ(tracedBack(viterbi::traceBackPortable, frameBits, words, *layout), plain) << which << ", portable";
    }
  }
};

TEST_P(Traceback, MatchesThePlainTraceOnRandomDecisions) {
  std::mt19937_64 rng(21);
  for (unsigned frameBits : lengths)
    for (int round = 0; round < 4; ++round) {
      std::vector<uint64_t> words(frameBits + viterbi::tailSteps);
      for (uint64_t& w : words) w = rng();
      expectPlain(frameBits, words, "frameBits " + std::to_string(frameBits));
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
      expectPlain(frameBits, words, "frameBits " + std::to_string(frameBits) + ", fill " + std::to_string(fill));
    }
}

std::string variantName(const ::testing::TestParamInfo<unsigned>& info) {
  std::string name = viterbi::variants[info.param].name;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(EveryVariant, Traceback, ::testing::Range(0u, viterbi::variantCount), variantName);

// Every layout's table (of both kernels of a row) holds, in each row, the 64 states at 64 different bits.
TEST(DecisionLayouts, PlaceEveryStateAtItsOwnBit) {
  for (unsigned i = 0; i < 2 * viterbi::variantCount; ++i) {
    const viterbi::Variant& variant = viterbi::variants[i / 2];
    const TracebackTable& table = i % 2 == 0 ? *variant.decisions : *variant.preciseDecisions;
    ASSERT_GE(table.period, 1u);
    ASSERT_LE(table.period, viterbi::maxLayoutPeriod);
    for (unsigned row = 0; row < table.period; ++row) {
      std::vector<bool> taken(64, false);
      for (unsigned history = 0; history < 64; ++history) {
        const unsigned bit = table.rows[row][history];
        ASSERT_LT(bit, 64u);
        EXPECT_FALSE(taken[bit]) << variant.name << (i % 2 ? " precise" : "") << ", row " << row << ", bit " << bit;
        taken[bit] = true;
        for (unsigned high = 1; high < 4; ++high) EXPECT_EQ(table.rows[row][history + 64 * high], bit);
      }
    }
  }
}

}  // namespace
