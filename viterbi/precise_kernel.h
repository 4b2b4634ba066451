// The precise decoder's one kernel body (precise_core.h), written over an ops
// struct of inline 16-bit intrinsic wrappers and instantiated once per instruction
// set in a file of its own, in that set's namespace (isa.h).
//
// The 64 path metrics lie in `registers` vectors of `lanes` 16-bit lanes. A layout
// says which state each lane holds: registers r and r + registers / 2 hold the
// two predecessors j and j + 32 of one butterfly in the same lane (register bit
// "pred" is state bit 5), so a step works on `groups` pairs of registers and
// gives each pair's even and odd successors as two vectors; the ops' interleave
// puts them into the next layout's registers. Layouts cycle with the period
// Ops::phases. Each step's decisions go into one 64-bit word in the order the ops
// collect them; the kernel's TracebackTable knows where each state's is.
//
// The branch metrics of a block of steps are worked out first (Ops::records),
// one record of 16-bit metrics per step; a step spreads its record over its
// butterflies. What the ops of every instruction set build alike is here: the
// layouts in state order (preciseStateOrder), the byte shuffles that spread a
// record (makePreciseSpreadIndices) and where the decisions lie for the traceback
// (preciseLayoutBits).
#pragma once

#include <cstddef>
#include <cstdint>

#include "viterbi/decoder_core.h"
#include "viterbi/precise_core.h"
#include "viterbi/isa.h"

namespace viterbi {
namespace VITERBI_ISA_NS {

// A layout: for lane bit i (i < laneBits) and register bit i (the others, below
// the top one), the state bit it holds; the top register bit holds state bit 5.
struct PreciseLayout {
  unsigned laneBits;
  unsigned bit[5];  // lane bits first, then register bits
};

constexpr unsigned preciseStateAt(const PreciseLayout& layout, unsigned reg, unsigned lane) {
  unsigned state = 0;
  for (unsigned i = 0; i < layout.laneBits; ++i) state |= ((lane >> i) & 1) << layout.bit[i];
  for (unsigned i = layout.laneBits; i < 5; ++i) state |= ((reg >> (i - layout.laneBits)) & 1) << layout.bit[i];
  return state | (reg >> (5 - layout.laneBits)) << 5;
}

// States in order, one layout for every step: register r holds states
// r 2^laneBits .. (r + 1) 2^laneBits - 1.
template <unsigned laneBits>
constexpr PreciseLayout preciseStateOrder[1] = {{laneBits, {0, 1, 2, 3, 4}}};

// The byte-shuffle indices that spread a step's record, the metrics of the eight
// code words in code-word order as 16-bit words, over the lanes of a kernel of
// `lanes` lanes: for layout p, group g and `complement`, a lane's two bytes pick
// the word of the code word of the butterfly whose predecessor j the lane holds in
// register g (xor 7 for the complement's).
template <unsigned lanes, unsigned layoutCount>
struct PreciseSpreadIndices {
  static constexpr unsigned groups = 32 / lanes;
  alignas(2 * lanes) uint8_t bytes[layoutCount][groups][2][2 * lanes];
};
template <unsigned lanes, unsigned layoutCount>
constexpr PreciseSpreadIndices<lanes, layoutCount> makePreciseSpreadIndices(
    const PreciseLayout (&layouts)[layoutCount]) {
  PreciseSpreadIndices<lanes, layoutCount> indices{};
  for (unsigned p = 0; p < layoutCount; ++p)
    for (unsigned g = 0; g < indices.groups; ++g)
      for (unsigned complement = 0; complement < 2; ++complement)
        for (unsigned l = 0; l < lanes; ++l) {
          const unsigned c = codeWordOf(preciseStateAt(layouts[p], g, l)) ^ (complement ? 7 : 0);
          indices.bytes[p][g][complement][2 * l] = static_cast<uint8_t>(2 * c);
          indices.bytes[p][g][complement][2 * l + 1] = static_cast<uint8_t>(2 * c + 1);
        }
  return indices;
}

// Where step u's decision of each state lies, for a kernel of `lanes` lanes with
// layouts[0 .. count - 1] (step u has layout u mod count): bit decisionBit(g, x, l)
// of the step's word holds the decision of successor 2j + x of the butterfly whose
// predecessor j lies in register g, lane l (64: none, never).
template <class DecisionBit>
constexpr LayoutBits preciseLayoutBits(const PreciseLayout* layouts, unsigned count, unsigned lanes,
                                       DecisionBit decisionBit) {
  LayoutBits bits{};
  bits.count = count;
  for (unsigned phase = 0; phase < count; ++phase) {
    for (unsigned state = 0; state < 64; ++state) bits.bit[phase][state] = 64;
    for (unsigned g = 0; g < 32 / lanes; ++g)
      for (unsigned l = 0; l < lanes; ++l)
        for (unsigned x = 0; x < 2; ++x)
          bits.bit[phase][2 * preciseStateAt(layouts[phase], g, l) + x] = static_cast<uint8_t>(decisionBit(g, x, l));
  }
  return bits;
}

// The kernels of eight lanes in state order (preciseStateOrder<3>: the 128-bit
// x86 kernels, NEON's) put group g's decisions at bits 16 g ..: eight of even
// successors, then eight of odd. preciseStateOrderLayout is their table.
constexpr unsigned preciseStateOrderDecisionBit(unsigned g, unsigned x, unsigned lane) {
  return 16 * g + 8 * x + lane;
}

template <class Ops>
struct PreciseKernel {
  using Vec = typename Ops::Vec;
  static constexpr unsigned lanes = Ops::lanes;
  static constexpr unsigned registers = 64 / lanes;
  static constexpr unsigned groups = registers / 2;
  static constexpr unsigned phases = Ops::phases;
  static constexpr unsigned recordWords = Ops::recordWords;
  // Steps whose records are worked out at a time: a whole number of layout cycles
  // and of the batches of 8 or 16 steps the records are made in.
  static constexpr unsigned blockSteps = 80;
  static_assert(blockSteps % phases == 0 && blockSteps % 16 == 0, "blocks of whole cycles and batches");

  // The start metrics (precise_core.h) in the first layout.
  static constexpr PreciseStartMetrics makeStart() {
    PreciseStartMetrics start{};
    for (unsigned r = 0; r < registers; ++r)
      for (unsigned l = 0; l < lanes; ++l)
        start.words[r * lanes + l] = preciseStateAt(Ops::layouts[0], r, l) == 0 ? 0 : preciseStartPenalty;
    return start;
  }
  static constexpr PreciseStartMetrics start = makeStart();

  // One step. Group by group, so that few vectors are live beside the metrics:
  // spread, add-compare-select, decisions, interleave into the next layout.
  template <unsigned phase>
  __attribute__((always_inline)) static inline void step(Vec m[registers], const uint16_t* record,
                                                         const typename Ops::Constants& constants,
                                                         uint64_t* decision) {
    Vec next[registers];
    typename Ops::Decisions pending;  // what the ops keep of a step's decisions until its end
    for (unsigned g = 0; g < groups; ++g) {
      Vec bm, bmc;
      Ops::template spread<phase>(record, constants, g, bm, bmc);
      const Vec d = Ops::sub(m[g + groups], m[g]);
      const Vec x0 = Ops::add(d, bmc), x1 = Ops::add(d, bm);
      const Vec even = Ops::add(m[g], Ops::min(x0, bm));
      const Vec odd = Ops::add(m[g], Ops::min(x1, bmc));
      Ops::storeDecisions(pending, g, Ops::cmpgt(bm, x0), Ops::cmpgt(bmc, x1), constants, decision);
      Ops::template interleave<phase>(g, even, odd, next, constants);
    }
    Ops::finishDecisions(pending, constants, decision);
    for (unsigned r = 0; r < registers; ++r) m[r] = next[r];
  }

  // Steps phase.. of one layout cycle, the first `count` of them.
  template <unsigned phase = 0>
  __attribute__((always_inline)) static inline void cycle(Vec m[registers], const uint16_t* records,
                                                          const typename Ops::Constants& constants,
                                                          uint64_t* decisions, unsigned count = phases) {
    if constexpr (phase < phases) {
      if (phase >= count) return;
      step<phase>(m, records + recordWords * phase, constants, decisions + phase);
      cycle<phase + 1>(m, records, constants, decisions, count);
    }
  }

  static void forward(uint64_t* decisions, unsigned stepCount, const int32_t* softSymbols) {
    const typename Ops::Constants constants = Ops::constants();
    Vec m[registers];
    for (unsigned r = 0; r < registers; ++r) m[r] = Ops::load(start.words + r * lanes);
    alignas(64) uint16_t records[blockSteps * recordWords];
    for (unsigned first = 0; first < stepCount; first += blockSteps) {
      const unsigned count = stepCount - first < blockSteps ? stepCount - first : blockSteps;
      Ops::records(softSymbols + 4 * first, count, records);
      unsigned i = 0;
      for (; i + phases <= count; i += phases) {
#ifdef VITERBI_COST_MARKERS
        asm volatile("# LLVM-MCA-BEGIN precise");  // one cycle of layouts, for scripts/arm-cost.sh
#endif
        cycle(m, records + recordWords * i, constants, decisions + first + i);
#ifdef VITERBI_COST_MARKERS
        asm volatile("# LLVM-MCA-END precise");
#endif
      }
      if (i < count) cycle(m, records + recordWords * i, constants, decisions + first + i, count - i);
    }
  }

  // Where step u's decision of each state lies (preciseLayoutBits).
  static constexpr LayoutBits makeLayoutBits() {
    static_assert(phases <= maxLayoutPeriod, "layouts a table holds");
    return preciseLayoutBits(Ops::layouts, phases, lanes, Ops::decisionBit);
  }
};

// The precise kernel on the chain driver (chain_pass.h), which runs it as one
// chain or, where Ops::maxChains > 1 and the frame is long enough, several. A
// chain started from all metrics 0 has, once its survivors have merged, the exact
// metrics plus one constant (nothing saturates and nothing is renormalised), and a
// step's decisions depend only on differences of metrics: so a check compares the
// metrics relative to state 0, and a chain that passes it is exact from there on.
// One chain runs as PreciseKernel does, its records made a block at a time while
// it runs.
template <class Ops>
struct PreciseChainSteps {
  using Kernel = PreciseKernel<Ops>;
  using Vec = typename Ops::Vec;
  using Constants = typename Ops::Constants;
  static constexpr unsigned vectors = Kernel::registers;
  static constexpr unsigned phases = Ops::phases;
  // A pass: a cycle of layouts, or five steps for a kernel of one layout, so that
  // the kept points (up to 100 passes after a check) reach past a meeting point.
  static constexpr unsigned unit = phases > 1 ? phases : 5;
  static constexpr unsigned recordBytes = 2 * Ops::recordWords;
  static constexpr unsigned blockSteps = 16;
  static constexpr unsigned maxChains = Ops::maxChains;
  static constexpr bool ownsOneChain = true;

  static Constants makeConstants() { return Ops::constants(); }
  template <unsigned phase>
  __attribute__((always_inline)) static inline void step(Vec metrics[vectors], const uint8_t* record,
                                                         const Constants& constants, uint64_t* decisionWord) {
    Kernel::template step<phase>(metrics, reinterpret_cast<const uint16_t*>(record), constants, decisionWord);
  }
  static void allRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records) {
    Ops::records(softSymbols, stepCount, reinterpret_cast<uint16_t*>(records));
  }
  static void startMetrics(Vec metrics[vectors]) {
    for (unsigned r = 0; r < vectors; ++r) metrics[r] = Ops::load(Kernel::start.words + r * Kernel::lanes);
  }
  __attribute__((always_inline)) static inline Vec zero() { return Ops::zero(); }
  __attribute__((always_inline)) static inline bool equal(Vec a, Vec b) { return Ops::equal(a, b); }
  // Chains are compared only at whole passes from their starts, in layout 0.
  static bool sameUpToAConstant(const Vec a[vectors], const Vec b[vectors]) {
    const Vec a0 = Ops::stateZeroEverywhere(a[0]), b0 = Ops::stateZeroEverywhere(b[0]);
    bool same = true;
    for (unsigned r = 0; r < vectors; ++r) same = same && Ops::equal(Ops::sub(a[r], a0), Ops::sub(b[r], b0));
    return same;
  }
  static constexpr unsigned chainsFor(unsigned stepCount) { return Ops::chainsFor(stepCount); }
  static constexpr unsigned couplingPassesFor(unsigned stepCount) { return Ops::couplingStepsFor(stepCount) / unit; }
  static void forwardOneChain(uint64_t* decisions, const int32_t* softSymbols, unsigned stepCount,
                              const Constants&) {
    Kernel::forward(decisions, stepCount, softSymbols);
  }
};
static_assert(preciseStateAt(PreciseLayout{4, {0, 1, 2, 3, 4}}, 0, 0) == 0, "state 0 in lane 0 of register 0");

// The traceback table of a kernel's decision layout, period 5 (a kernel with one
// layout repeats it).
template <class Kernel>
constexpr TracebackTable makePreciseTracebackTable() {
  static_assert(Kernel::phases == 1 || Kernel::phases == 5, "the traceback reads periods of 5");
  return makeTracebackTable(5, Kernel::makeLayoutBits());
}

}  // namespace VITERBI_ISA_NS
}  // namespace viterbi
