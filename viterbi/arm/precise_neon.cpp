// The precise decoder for AArch64 Advanced SIMD and ARMv7 NEON: the precise kernel
// (precise_kernel.h) over eight registers of eight 16-bit metrics, states in
// order, as the 128-bit x86 kernels keep them: per group of eight butterflies a
// table lookup spreads the step's record (two of eight lanes on ARMv7), one
// subtraction, four additions, two minima and two compares; the decisions
// narrowed to bytes and weighted by their bits, the four groups' folded into the
// step's word by pairwise additions at its end; the successors back into state
// order by zips.
//
// The records (the eight code words' metrics of a step) are made eight steps at a
// time: a four-element load splits the symbols so that each lane is a step, the
// eight code words' metrics are worked out lane by lane, and zips with a
// four-element store (on ARMv7 transpositions and 8-byte stores) write them back
// as one record per step. One chain runs the frame (its eight registers of metrics
// leave no room for a second).
//
// The test-only emulated builds compile this file on any processor against
// SIMDe's NEON (VITERBI_NEON_EMULATED, with VITERBI_NEON_EMULATED_ARMV7 for the
// ARMv7 forms).
#include "neon_target.h"

#define VITERBI_PRECISE_NEON_FORWARD VITERBI_NEON_NAME(forwardPreciseNeon)

#include <cstdint>
#include <cstring>

#include "viterbi/chain_pass.h"
#include "viterbi/precise_kernel.h"
#include "viterbi/precise_kernels.h"

namespace viterbi {

void VITERBI_PRECISE_NEON_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

namespace {

// The byte shuffles that spread a record over each group's lanes.
constexpr auto spreadIndices = makePreciseSpreadIndices<8>(preciseStateOrder<3>);
struct BitWeights {
  alignas(16) uint8_t bytes[16];  // 1, 2, 4 .. 128 twice
};
constexpr BitWeights makeBitWeights() {
  BitWeights w{};
  for (unsigned i = 0; i < 16; ++i) w.bytes[i] = static_cast<uint8_t>(1u << (i % 8));
  return w;
}
constexpr BitWeights bitWeights = makeBitWeights();

// The 16-bit operations the records are made with.
struct RecordOpsNeon {
  using Vec = uint16x8_t;
  static Vec set1(uint16_t v) { return vdupq_n_u16(v); }
  static Vec add(Vec a, Vec b) { return vaddq_u16(a, b); }
  static Vec sub(Vec a, Vec b) { return vsubq_u16(a, b); }
};

constexpr unsigned recordBatch = 8;  // steps whose records are made at a time, one a lane

// The records of eight steps, eight words each: the metrics of code words 0..7
// (preciseRecord's, in natural order).
__attribute__((always_inline)) inline void recordsBatch(const int32_t* symbols, uint16_t* records) {
  const int32x4x4_t early = vld4q_s32(symbols), late = vld4q_s32(symbols + 16);  // symbol k of 4 steps in val[k]
  const uint16x8_t top = vdupq_n_u16(255);
  uint16x8_t s[4];
  for (unsigned k = 0; k < 4; ++k)  // clamped to 0..255: the narrow saturates below 0, the minimum above 255
    s[k] = vminq_u16(vcombine_u16(vqmovun_s32(early.val[k]), vqmovun_s32(late.val[k])), top);
  uint16x8_t byWord[8];
  codeWordMetrics<RecordOpsNeon>(s[0], s[1], s[2], s[3], byWord);
#if VITERBI_NEON_A64
  // Words 2i and 2i + 1 of a step side by side in one 32-bit lane; the store then
  // puts a step's four pairs one after the other.
  uint32x4x4_t first, second;  // steps 0..3, 4..7
  for (unsigned i = 0; i < 4; ++i) {
    const uint16x8x2_t pair = vzipq_u16(byWord[2 * i], byWord[2 * i + 1]);
    first.val[i] = vreinterpretq_u32_u16(pair.val[0]);
    second.val[i] = vreinterpretq_u32_u16(pair.val[1]);
  }
  vst4q_u32(reinterpret_cast<uint32_t*>(records), first);
  vst4q_u32(reinterpret_cast<uint32_t*>(records + 32), second);
#else
  // ARMv7's compilers build a four-register store's operand on the stack, so the
  // words are transposed in registers instead: transpositions of 16-bit and 32-bit
  // pairs turn each 64-bit half of words 0..3 (and of words 4..7) into the half of
  // one step's record, stored on its own.
  for (unsigned h = 0; h < 2; ++h) {  // words 4h .. 4h + 3
    const uint16x8x2_t w01 = vtrnq_u16(byWord[4 * h], byWord[4 * h + 1]);
    const uint16x8x2_t w23 = vtrnq_u16(byWord[4 * h + 2], byWord[4 * h + 3]);
    for (unsigned odd = 0; odd < 2; ++odd) {
      const uint32x4x2_t w =
          vtrnq_u32(vreinterpretq_u32_u16(w01.val[odd]), vreinterpretq_u32_u16(w23.val[odd]));
      for (unsigned k = 0; k < 2; ++k) {  // steps odd + 2k (low half) and odd + 2k + 4 (high half)
        const uint16x8_t steps = vreinterpretq_u16_u32(w.val[k]);
        vst1_u16(records + 8 * (odd + 2 * k) + 4 * h, vget_low_u16(steps));
        vst1_u16(records + 8 * (odd + 2 * k + 4) + 4 * h, vget_high_u16(steps));
      }
    }
  }
#endif
}

struct PreciseOpsNeon {
  using Vec = int16x8_t;
  static constexpr unsigned lanes = 8;
  static constexpr unsigned phases = 1;
  // Register r holds states 8r .. 8r + 7.
  static constexpr const PreciseLayout* layouts = preciseStateOrder<3>;
  static constexpr unsigned recordWords = 8;
  // Out of line: inlined into the kernel's loop, the batch's registers would crowd
  // the step's metrics and constants and change how the step is allocated.
  // The last batch of a frame is written whole (recordsInBlocks).
  __attribute__((noinline)) static void records(const int32_t* symbols, unsigned count, uint16_t* out) {
    auto batch = [](const int32_t* batchSymbols, uint16_t* batchRecords) {
#ifdef VITERBI_COST_MARKERS
      asm volatile("# LLVM-MCA-BEGIN precise-records");  // one batch, for scripts/arm-cost.sh
#endif
      recordsBatch(batchSymbols, batchRecords);
#ifdef VITERBI_COST_MARKERS
      asm volatile("# LLVM-MCA-END precise-records");
#endif
    };
    recordsInBlocks<recordBatch, recordWords>(symbols, count, out, batch);
  }

  struct Constants {
    uint8x16_t index[4][2];
    uint8x16_t bitWeights;
  };
  static Constants constants() {
    Constants c;
    for (unsigned g = 0; g < 4; ++g)
      for (unsigned k = 0; k < 2; ++k) c.index[g][k] = vld1q_u8(spreadIndices.bytes[0][g][k]);
    c.bitWeights = vld1q_u8(bitWeights.bytes);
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
  static constexpr unsigned decisionBit(unsigned g, unsigned x, unsigned lane) {
    return preciseStateOrderDecisionBit(g, x, lane);
  }

  static constexpr unsigned maxChains = 1;
  static constexpr unsigned chainsFor(unsigned) { return 1; }
  static constexpr unsigned couplingStepsFor(unsigned) { return 0; }
};

}  // namespace

// The last batch of a block may be a padded one, written whole.
static_assert(PreciseKernel<PreciseOpsNeon>::blockSteps % recordBatch == 0, "blocks of whole batches");
static_assert(recordsFitScratch(2 * PreciseOpsNeon::recordWords, recordBatch), "a frame's records fit the scratch");

void VITERBI_PRECISE_NEON_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<PreciseChainSteps<PreciseOpsNeon>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
