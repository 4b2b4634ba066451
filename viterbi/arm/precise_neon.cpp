// The precise decoder for AArch64 Advanced SIMD and ARMv7 NEON: the precise kernel
// (precise_kernel.h) over eight registers of eight 16-bit metrics, states in
// order, as the 128-bit x86 kernels keep them: per group of eight butterflies a
// table lookup spreads the step's record (two of eight lanes on ARMv7), one
// subtraction, four additions, two minima and two compares; the decisions
// narrowed to bytes and weighted by their bits, the four groups' folded into the
// step's word by pairwise additions at its end; the successors back into state
// order by zips.
//
// The records (the eight code words' metrics of a step) are made one step at a
// time in scalar code. One chain runs the frame (its eight registers of metrics
// leave no room for a second).
//
// The test-only emulated builds compile this file on any processor against
// SIMDe's NEON (VITERBI_NEON_EMULATED, with VITERBI_NEON_EMULATED_ARMV7 for the
// ARMv7 forms).
#if defined(VITERBI_NEON_EMULATED)
#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/arm/neon.h>
#if defined(VITERBI_NEON_EMULATED_ARMV7)
#define VITERBI_NEON_A64 0
#define VITERBI_PRECISE_NEON_FORWARD forwardPreciseNeonArmv7Emulated
#else
#define VITERBI_NEON_A64 1
#define VITERBI_PRECISE_NEON_FORWARD forwardPreciseNeonEmulated
#endif
#else
#include <arm_neon.h>
#if defined(__aarch64__)
#define VITERBI_NEON_A64 1
#else
#define VITERBI_NEON_A64 0
#endif
#define VITERBI_PRECISE_NEON_FORWARD forwardPreciseNeon
#endif

#include <cstdint>
#include <cstring>

#include "viterbi/chain_pass.h"
#include "viterbi/precise_kernel.h"
#include "viterbi/precise_kernels.h"

namespace viterbi {

void VITERBI_PRECISE_NEON_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

namespace {

// Register r holds states 8r .. 8r + 7.
constexpr PreciseLayout stateOrderNeon[1] = {{3, {0, 1, 2, 3, 4}}};
constexpr unsigned naturalRecordOrderNeon[8] = {0, 1, 2, 3, 4, 5, 6, 7};

struct NeonTables {
  alignas(16) uint8_t spread[4][2][16];  // [group][complement]: bytes 2c, 2c + 1 of each lane's code word
  alignas(16) uint8_t bitWeights[16];    // 1, 2, 4 .. 128 twice
};
constexpr NeonTables makeNeonTables() {
  NeonTables t{};
  for (unsigned g = 0; g < 4; ++g)
    for (unsigned complement = 0; complement < 2; ++complement)
      for (unsigned i = 0; i < 8; ++i) {
        const unsigned c = codeWordOf(8 * g + i) ^ (complement ? 7 : 0);
        t.spread[g][complement][2 * i] = static_cast<uint8_t>(2 * c);
        t.spread[g][complement][2 * i + 1] = static_cast<uint8_t>(2 * c + 1);
      }
  for (unsigned i = 0; i < 16; ++i) t.bitWeights[i] = static_cast<uint8_t>(1u << (i % 8));
  return t;
}
constexpr NeonTables neonTables = makeNeonTables();

struct PreciseOpsNeon {
  using Vec = int16x8_t;
  static constexpr unsigned lanes = 8;
  static constexpr unsigned phases = 1;
  static constexpr const PreciseLayout* layouts = stateOrderNeon;
  static constexpr unsigned recordWords = 8;
  static void records(const int32_t* symbols, unsigned count, uint16_t* out) {
    for (unsigned t = 0; t < count; ++t) {
#ifdef VITERBI_COST_MARKERS
      asm volatile("# LLVM-MCA-BEGIN precise-records");  // one step's record, for scripts/arm-cost.sh
#endif
      preciseRecord(symbols + 4 * t, naturalRecordOrderNeon, 8, out + 8 * t);
#ifdef VITERBI_COST_MARKERS
      asm volatile("# LLVM-MCA-END precise-records");
#endif
    }
  }

  struct Constants {
    uint8x16_t index[4][2];
    uint8x16_t bitWeights;
  };
  static Constants constants() {
    Constants c;
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned k = 0; k < 2; ++k) c.index[g][k] = vld1q_u8(neonTables.spread[g][k]);
    c.bitWeights = vld1q_u8(neonTables.bitWeights);
    return c;
  }

  static Vec load(const uint16_t* p) { return vreinterpretq_s16_u16(vld1q_u16(p)); }
  static Vec zero() { return vdupq_n_s16(0); }
  static bool equal(Vec a, Vec b) {
    int16_t x[8], y[8];
    vst1q_s16(x, a);
    vst1q_s16(y, b);
    return memcmp(x, y, sizeof x) == 0;
  }
  static Vec stateZeroEverywhere(Vec v) { return vdupq_n_s16(vgetq_lane_s16(v, 0)); }
  static Vec add(Vec a, Vec b) { return vaddq_s16(a, b); }
  static Vec sub(Vec a, Vec b) { return vsubq_s16(a, b); }
  static Vec min(Vec a, Vec b) { return vminq_s16(a, b); }
  static uint16x8_t cmpgt(Vec a, Vec b) { return vcgtq_s16(a, b); }

  static uint8x16_t lookUp(uint8x16_t table, uint8x16_t index) {
#if VITERBI_NEON_A64
    return vqtbl1q_u8(table, index);
#else
    const uint8x8x2_t halves = {{vget_low_u8(table), vget_high_u8(table)}};
    return vcombine_u8(vtbl2_u8(halves, vget_low_u8(index)), vtbl2_u8(halves, vget_high_u8(index)));
#endif
  }
  template <unsigned>
  static void spread(const uint16_t* record, const Constants& c, unsigned g, Vec& bm, Vec& bmc) {
    const uint8x16_t metrics = vreinterpretq_u8_u16(vld1q_u16(record));
    bm = vreinterpretq_s16_u8(lookUp(metrics, c.index[g][0]));
    bmc = vreinterpretq_s16_u8(lookUp(metrics, c.index[g][1]));
  }

  // Successors 16 g .. 16 g + 15 into registers 2 g and 2 g + 1.
  template <unsigned>
  static void interleave(unsigned g, Vec even, Vec odd, Vec next[8], const Constants&) {
#if VITERBI_NEON_A64
    next[2 * g] = vzip1q_s16(even, odd);
    next[2 * g + 1] = vzip2q_s16(even, odd);
#else
    const int16x8x2_t zipped = vzipq_s16(even, odd);
    next[2 * g] = zipped.val[0];
    next[2 * g + 1] = zipped.val[1];
#endif
  }

  // Group g's decisions are bits 16 g ..: eight of even successors, eight of odd.
  // Each group's two masks are narrowed to bytes and weighted by their bit; at the
  // end of the step pairwise additions fold the four groups into the word's eight
  // bytes at once.
  struct Decisions {
    uint8x16_t weighted[4];
  };
  static void storeDecisions(Decisions& pending, unsigned g, uint16x8_t d0, uint16x8_t d1, const Constants& c,
                             uint64_t*) {
    pending.weighted[g] = vandq_u8(vcombine_u8(vmovn_u16(d0), vmovn_u16(d1)), c.bitWeights);
  }
  static uint8x16_t pairwise(uint8x16_t a, uint8x16_t b) {
#if VITERBI_NEON_A64
    return vpaddq_u8(a, b);
#else
    return vcombine_u8(vpadd_u8(vget_low_u8(a), vget_high_u8(a)), vpadd_u8(vget_low_u8(b), vget_high_u8(b)));
#endif
  }
  static void finishDecisions(Decisions& pending, const Constants&, uint64_t* word) {
    const uint8x16_t pairs01 = pairwise(pending.weighted[0], pending.weighted[1]);
    const uint8x16_t pairs23 = pairwise(pending.weighted[2], pending.weighted[3]);
    const uint8x16_t quads = pairwise(pairs01, pairs23);
    vst1_u8(reinterpret_cast<uint8_t*>(word), vget_low_u8(pairwise(quads, quads)));
  }
  static constexpr unsigned decisionBit(unsigned g, unsigned x, unsigned lane) { return 16 * g + 8 * x + lane; }

  static constexpr unsigned maxChains = 1;
  static constexpr unsigned chainsFor(unsigned) { return 1; }
  static constexpr unsigned couplingStepsFor(unsigned) { return 0; }
};

}  // namespace

#if !defined(VITERBI_NEON_EMULATED)
// Decisions of group g at bits 16 g ..: eight of even successors, eight of odd (the
// layout of the 128-bit x86 precise kernels too).
const TracebackTable preciseNeonLayout = makePreciseTracebackTable<PreciseKernel<PreciseOpsNeon>>();
#endif

void VITERBI_PRECISE_NEON_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<PreciseChainSteps<PreciseOpsNeon>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
