// Every variant's survivor decisions, all 64 of every step, against the scalar
// model's. A frame's output reads the decisions along one path only, and a
// renormalisation at another step changes nothing until a metric saturates, so
// the output alone can hide a renormalisation done at the wrong time or a
// saturation handled differently; the decisions of every state show it. Each
// variant's row says where its kernel puts them. On the same decisions the
// portable traceback gives the bits of the one the variant ships with.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/model/precise_model.h"
#include "tests/model/test_frames.h"
#include "tests/model/viterbi_model.h"
#include "tests/viterbi/emulated_variants.h"
#include "viterbi/cpu_caps.h"
#include "viterbi/decoder_core.h"
#include "viterbi/variants.h"
#include "tests/support/test_workspace.h"

namespace {

constexpr unsigned reversedState(unsigned s) {
  unsigned r = 0;
  for (unsigned i = 0; i < 6; ++i) r |= ((s >> i) & 1) << (5 - i);
  return r;
}

// The decision words in state order (bit s for state s), read through the layout.
std::vector<uint64_t> inStateOrder(const uint64_t* words, unsigned steps, const viterbi::TracebackTable& table) {
  std::vector<uint64_t> ordered(steps, 0);
  for (unsigned t = 0; t < steps; ++t)
    for (unsigned s = 0; s < 64; ++s) {
      const unsigned position = table.rows[t % table.period][reversedState(s)];
      ordered[t] |= ((words[t] >> position) & 1) << s;
    }
  return ordered;
}

struct Frame {
  std::string what;
  unsigned frameBits;
  std::vector<int32_t> symbols;
};

std::vector<Frame> frames() {
  std::mt19937 rng(31);
  std::vector<Frame> list;
  // Where the forward pass starts to be split in two and in three; the benchmark's
  // sizes; the longest frame. With the later parts' early starts of 100 steps
  // about a quarter of their checks fail on noise 32, so the runs again from the
  // exact metrics, and where they stop, are among these.
  for (unsigned bits : {694u, 768u, 1094u, 1494u, 1536u, 3072u, viterbi::maxFrameBits})
    for (int i = 0; i < 2; ++i) list.push_back({"noise 32", bits, model::noisyFrame(bits, 32.0, rng).symbols});
  list.push_back({"noise 48", 3072, model::noisyFrame(3072, 48.0, rng).symbols});
  list.push_back({"uniform symbols", 3072, model::randomSymbols(3072, 0, 255, rng)});
  list.push_back({"symbols 0 and 255", 3072, model::randomSymbols(3072, 0, 1, rng)});
  for (int32_t& v : list.back().symbols) v *= 255;
  // All-ones data keeps state 0 off the best path: a renormalisation nearly every
  // step. All-zeros data below full confidence keeps state 0 on it: the least
  // metric is state 0's, so a renormalisation subtracts more than 150 while the
  // other states stay far above, near saturation.
  for (unsigned bit : {0u, 1u})
    for (int32_t one : {159, 191, 255}) {
      std::vector<int32_t> symbols;
      for (uint8_t c : model::encode(std::vector<uint8_t>(3072, static_cast<uint8_t>(bit))))
        symbols.push_back(c ? one : 255 - one);
      list.push_back({"all " + std::to_string(bit) + " at " + std::to_string(one), 3072, symbols});
    }
  // The same with uniform noise: renormalisations a step apart now and then, where
  // one done at the wrong step shows in the states near saturation.
  for (int32_t noise : {24, 48}) {
    std::uniform_int_distribution<int32_t> jitter(-noise, noise);
    std::vector<int32_t> symbols;
    for (uint8_t c : model::encode(std::vector<uint8_t>(3072, 0))) symbols.push_back((c ? 175 : 80) + jitter(rng));
    list.push_back({"all 0 at 175, noise " + std::to_string(noise), 3072, symbols});
  }
  for (int32_t value : {128, 255}) list.push_back({"constant " + std::to_string(value), 768,
                                                   std::vector<int32_t>(4 * (768 + 6), value)});
  return list;
}

std::vector<const viterbi::Variant*> runnableVariants() {
  std::vector<const viterbi::Variant*> list;
  for (unsigned i = 0; i < viterbi::variantCount; ++i)
    if ((viterbi::variants[i].requiredCaps & ~viterbi::processorFeatures()) == 0) list.push_back(&viterbi::variants[i]);
  for (unsigned i = 0; i < viterbi::emulatedVariantCount; ++i) list.push_back(&viterbi::emulatedVariants[i]);
  return list;
}

TEST(Decisions, EveryStateOfEveryStepMatchesTheModel) {
  static support::TestWorkspace storage;
  viterbi::Workspace& workspace = storage.workspace;
  for (const Frame& frame : frames()) {
    const unsigned steps = frame.frameBits + viterbi::tailSteps;
    const std::vector<uint64_t> expected = model::decisions(frame.frameBits, frame.symbols.data());
    for (const viterbi::Variant* variant : runnableVariants()) {
      std::vector<uint8_t> out((frame.frameBits + 7) / 8);
      ASSERT_EQ(viterbi::decodeWith(*variant, workspace, frame.frameBits, frame.symbols.data(), out.data()), 0);
      const std::vector<uint64_t> got = inStateOrder(workspace.decisions, steps, *variant->decisions);
      unsigned wrongSteps = 0, first = steps;
      for (unsigned t = 0; t < steps; ++t)
        if (got[t] != expected[t]) {
          ++wrongSteps;
          if (first == steps) first = t;
        }
      EXPECT_EQ(wrongSteps, 0u) << variant->name << ", " << frame.what << ", " << frame.frameBits
                                << " bits: first wrong step " << first;
      // The portable traceback reads the same decisions to the same bits as the
      // one the variant ships with.
      std::vector<uint8_t> portable(out.size());
      viterbi::traceBackPortable(frame.frameBits, workspace.decisions, *variant->decisions, portable.data());
      EXPECT_EQ(portable, out) << variant->name << ", " << frame.what << ", " << frame.frameBits
                               << " bits: the portable traceback differs";
    }
  }
}

// The same for every variant's deconvolvePrecise kernel against its model: its
// decisions of states off the decoded path show a tie broken the other way, or a
// difference taken across the wrap of the 16-bit metrics, that the output alone
// can hide.
TEST(Decisions, EveryStateOfEveryStepMatchesThePreciseModel) {
  static support::TestWorkspace storage;
  viterbi::Workspace& workspace = storage.workspace;
  for (const Frame& frame : frames()) {
    const unsigned steps = frame.frameBits + viterbi::tailSteps;
    const std::vector<uint64_t> expected = model::preciseTrellis(frame.frameBits, frame.symbols.data()).decisions;
    for (const viterbi::Variant* variant : runnableVariants()) {
      std::vector<uint8_t> out((frame.frameBits + 7) / 8);
      ASSERT_EQ(viterbi::decodePreciseWith(*variant, workspace, frame.frameBits, frame.symbols.data(), out.data()),
                0);
      const std::vector<uint64_t> got = inStateOrder(workspace.decisions, steps, *variant->preciseDecisions);
      unsigned wrongSteps = 0, first = steps;
      for (unsigned t = 0; t < steps; ++t)
        if (got[t] != expected[t]) {
          ++wrongSteps;
          if (first == steps) first = t;
        }
      EXPECT_EQ(wrongSteps, 0u) << variant->name << " precise, " << frame.what << ", " << frame.frameBits
                                << " bits: first wrong step " << first;
    }
  }
}

}  // namespace
