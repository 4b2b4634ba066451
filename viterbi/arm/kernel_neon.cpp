// The decoder for AArch64 Advanced SIMD and ARMv7 NEON: the 64 path metrics in
// four 16-byte registers, in a cycle of five layouts (neon_layout.h) that keeps
// the two predecessors of every butterfly in two registers, lane by lane.
//
// A step: the eight branch metrics of its record spread over group 0's 16
// butterflies with one table lookup (on ARMv7 two, of eight lanes each), and over
// group 1's with a reversal of group 0's lanes where the layout allows it (four
// steps of five) or a second lookup; eight saturating adds, four minima and four
// compares (the candidate from j + 32 no larger: decision 1, ties included); the
// four decision masks folded by shift-right-and-insert into one 64-bit word; then
// the renormalisation test on state 0 (register 0, lane 0 in every layout) and the
// transposition that brings the next layout. Permutes are trn only: on A57-class
// cores (A72) zip and uzp of 16 bytes take three micro-operations, trn one.
//
// The branch-metric records (eight bytes per step, by code word) are worked out
// first, 16 steps at a time, with the symbols clamped to 0..255 by saturating
// narrows. The step is bound by the vector pipes' throughput, not by its latency,
// so one chain runs the frame; the renormalisation stays a branch, taken rarely.
//
// The test-only emulated builds compile this file on any processor against
// SIMDe's NEON (VITERBI_NEON_EMULATED, with VITERBI_NEON_EMULATED_ARMV7 for the
// ARMv7 forms), so the kernel runs through the sanitizers everywhere.
#include "neon_target.h"

#define VITERBI_NEON_FORWARD VITERBI_NEON_NAME(forwardNeon)

#include <cstdint>

#include "viterbi/arm/neon_layout.h"
#include "viterbi/chain_pass.h"
#include "viterbi/decoder_core.h"

namespace viterbi {

void VITERBI_NEON_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

namespace {

using namespace neon_layout;
using Vec = uint8x16_t;

constexpr unsigned stepRecordBytes = 8;  // bm of the eight code words of a step
constexpr unsigned recordBlockSteps = 16;  // steps per branch-metric block
// Every record of the frame in whole blocks, and the eight bytes past the last one
// that a step's 16-byte load of its record reads.
static_assert(recordsFitScratch(stepRecordBytes, recordBlockSteps, 8), "records fit the scratch");

// The code-word weight of a state bit: flipping bit b of j changes j's code word
// by weightOf(b).
constexpr unsigned weightOf(unsigned stateBit) { return codeWordOf(1u << stateBit); }

// The lane-bit sets that one reversal flips: rev16, rev32, rev32 of halfwords,
// rev64, rev64 of halfwords, rev64 of words, the swap of the 64-bit halves.
constexpr unsigned oneReversal[7] = {0x1, 0x3, 0x2, 0x7, 0x6, 0x4, 0x8};

// A set of lane bits whose flip turns group 0's code words into group 1's in a
// layout (the flipped lanes' state bits weigh together what the group bit
// weighs), or 0 for none.
constexpr unsigned flipOf(unsigned layout) {
  const Layout l = layoutOf(layout);
  const unsigned groupBit = l.stateBit[1 - pairBitOf(layout)];
  for (unsigned set : oneReversal) {
    unsigned weight = 0;
    for (unsigned i = 0; i < 4; ++i)
      if (set >> i & 1) weight ^= weightOf(l.stateBit[2 + i]);
    if (weight == weightOf(groupBit)) return set;
  }
  return 0;
}

// What the step of a layout needs to know, all at compile time.
struct StepPlan {
  unsigned low[2], high[2];  // registers of group g's predecessors j and j + 32
  unsigned next[4];          // register of output 2 g + x in the next layout
  unsigned transposed;       // lane bit transposed after the step; 4: none
  unsigned flip;             // group 1's branch metrics from group 0's (flipOf)
};

constexpr StepPlan planOf(unsigned layout) {
  StepPlan plan{};
  const Layout l = layoutOf(layout);
  const unsigned pair = pairBitOf(layout);
  for (unsigned g = 0; g < 2; ++g) {
    plan.low[g] = registerOf(layout, 0, g);
    plan.high[g] = registerOf(layout, 1, g);
    for (unsigned x = 0; x < 2; ++x) {
      unsigned bit[2] = {};
      bit[pair] = x;
      bit[1 - pair] = g;
      if (layout == layouts - 1) {  // the renaming back to layout 0
        const unsigned swapped = bit[0];
        bit[0] = bit[1];
        bit[1] = swapped;
      }
      plan.next[2 * g + x] = bit[0] | bit[1] << 1;
    }
  }
  // State bit 4 moves to bit 5: transposed when it lies in a lane.
  plan.transposed = 4;
  if (l.stateBit[1 - pair] != 4)
    for (unsigned i = 0; i < 4; ++i)
      if (l.stateBit[2 + i] == 4) plan.transposed = i;
  plan.flip = flipOf(layout);
  return plan;
}

struct Tables {
  // Byte L: the code word of the butterfly in lane L of group g in a layout.
  alignas(16) uint8_t spread[layouts][2][16];
  alignas(16) uint8_t initial[64];  // state 0 at 0, the others at 63, in layout 0
};

constexpr Tables makeTables() {
  Tables tables{};
  for (unsigned layout = 0; layout < layouts; ++layout)
    for (unsigned g = 0; g < 2; ++g)
      for (unsigned lane = 0; lane < 16; ++lane)
        tables.spread[layout][g][lane] =
            static_cast<uint8_t>(codeWordOf(stateAt(layout, registerOf(layout, 0, g), lane)));
  for (unsigned r = 0; r < 4; ++r)
    for (unsigned lane = 0; lane < 16; ++lane) tables.initial[16 * r + lane] = stateAt(0, r, lane) == 0 ? 0 : 63;
  return tables;
}

alignas(16) constexpr Tables tables = makeTables();

// The branch metrics of 16 butterflies: entry index[L] of the step's record.
inline Vec spread(const uint8_t* record, const uint8_t* index) {
#if VITERBI_NEON_A64
  return vqtbl1q_u8(vld1q_u8(record), vld1q_u8(index));
#else
  const uint8x8_t metrics = vld1_u8(record);
  return vcombine_u8(vtbl1_u8(metrics, vld1_u8(index)), vtbl1_u8(metrics, vld1_u8(index + 8)));
#endif
}

// v with the lane bits of `set` (one of oneReversal) flipped.
template <unsigned set>
inline Vec flipped(Vec v) {
  if constexpr (set == 0x1) return vrev16q_u8(v);
  if constexpr (set == 0x3) return vrev32q_u8(v);
  if constexpr (set == 0x2) return vreinterpretq_u8_u16(vrev32q_u16(vreinterpretq_u16_u8(v)));
  if constexpr (set == 0x7) return vrev64q_u8(v);
  if constexpr (set == 0x6) return vreinterpretq_u8_u16(vrev64q_u16(vreinterpretq_u16_u8(v)));
  if constexpr (set == 0x4) return vreinterpretq_u8_u32(vrev64q_u32(vreinterpretq_u32_u8(v)));
  if constexpr (set == 0x8) return vextq_u8(v, v, 8);
  return v;
}

// Transposes lane bit `bit` of a and b with the bit that tells a from b: a keeps
// the lanes whose bit was 0, from a at bit 0 and from b at bit 1.
template <unsigned bit>
inline void transpose(Vec& a, Vec& b) {
#if VITERBI_NEON_A64
  if constexpr (bit == 0) {
    const Vec low = vtrn1q_u8(a, b), high = vtrn2q_u8(a, b);
    a = low, b = high;
  } else if constexpr (bit == 1) {
    const uint16x8_t x = vreinterpretq_u16_u8(a), y = vreinterpretq_u16_u8(b);
    a = vreinterpretq_u8_u16(vtrn1q_u16(x, y)), b = vreinterpretq_u8_u16(vtrn2q_u16(x, y));
  } else if constexpr (bit == 2) {
    const uint32x4_t x = vreinterpretq_u32_u8(a), y = vreinterpretq_u32_u8(b);
    a = vreinterpretq_u8_u32(vtrn1q_u32(x, y)), b = vreinterpretq_u8_u32(vtrn2q_u32(x, y));
  } else {
#if defined(__aarch64__) && !defined(VITERBI_NEON_EMULATED)
    // GCC writes the 64-bit trn as zip1 and zip2, which A57-class cores split.
    Vec low, high;
    __asm__("trn1 %0.2d, %2.2d, %3.2d\n\ttrn2 %1.2d, %2.2d, %3.2d" : "=&w"(low), "=w"(high) : "w"(a), "w"(b));
    a = low, b = high;
#else
    const uint64x2_t x = vreinterpretq_u64_u8(a), y = vreinterpretq_u64_u8(b);
    a = vreinterpretq_u8_u64(vtrn1q_u64(x, y)), b = vreinterpretq_u8_u64(vtrn2q_u64(x, y));
#endif
  }
#else
  if constexpr (bit == 0) {
    const uint8x16x2_t t = vtrnq_u8(a, b);
    a = t.val[0], b = t.val[1];
  } else if constexpr (bit == 1) {
    const uint16x8x2_t t = vtrnq_u16(vreinterpretq_u16_u8(a), vreinterpretq_u16_u8(b));
    a = vreinterpretq_u8_u16(t.val[0]), b = vreinterpretq_u8_u16(t.val[1]);
  } else if constexpr (bit == 2) {
    const uint32x4x2_t t = vtrnq_u32(vreinterpretq_u32_u8(a), vreinterpretq_u32_u8(b));
    a = vreinterpretq_u8_u32(t.val[0]), b = vreinterpretq_u8_u32(t.val[1]);
  } else {
    const Vec low = vcombine_u8(vget_low_u8(a), vget_low_u8(b));
    const Vec high = vcombine_u8(vget_high_u8(a), vget_high_u8(b));
    a = low, b = high;
  }
#endif
}

// The least byte of v.
inline uint8_t leastOf(Vec v) {
#if VITERBI_NEON_A64
  return vminvq_u8(v);
#else
  uint8x8_t least = vpmin_u8(vget_low_u8(v), vget_high_u8(v));
  least = vpmin_u8(least, least);
  least = vpmin_u8(least, least);
  least = vpmin_u8(least, least);
  return vget_lane_u8(least, 0);
#endif
}

__attribute__((always_inline)) inline void renormalise(Vec (&m)[4]) {
  const Vec least = vdupq_n_u8(leastOf(vminq_u8(vminq_u8(m[0], m[1]), vminq_u8(m[2], m[3]))));
  m[0] = vqsubq_u8(m[0], least);
  m[1] = vqsubq_u8(m[1], least);
  m[2] = vqsubq_u8(m[2], least);
  m[3] = vqsubq_u8(m[3], least);
}

// The butterflies of group g: the new metrics of successors 2j and 2j + 1 and
// their decision masks (0xFF: from j + 32).
template <unsigned layout, unsigned g>
__attribute__((always_inline)) inline void butterflies(const Vec* m, Vec metric, Vec low6, Vec& even, Vec& odd,
                                                       Vec& evenDecisions, Vec& oddDecisions) {
  constexpr StepPlan plan = planOf(layout);
  const Vec low = m[plan.low[g]], high = m[plan.high[g]];
  const Vec complement = veorq_u8(metric, low6);  // 63 - bm
  const Vec evenFromLow = vqaddq_u8(low, metric), evenFromHigh = vqaddq_u8(high, complement);
  const Vec oddFromLow = vqaddq_u8(low, complement), oddFromHigh = vqaddq_u8(high, metric);
  even = vminq_u8(evenFromLow, evenFromHigh);
  odd = vminq_u8(oddFromLow, oddFromHigh);
  evenDecisions = vcgeq_u8(evenFromLow, evenFromHigh);
  oddDecisions = vcgeq_u8(oddFromLow, oddFromHigh);
}

// One step with the given layout: new metrics in the next layout, its decision
// word (wordBitOf).
template <unsigned layout>
__attribute__((always_inline)) inline void stepOf(Vec* m, const uint8_t* record, Vec low6, uint64_t* word) {
  constexpr StepPlan plan = planOf(layout);
  const Vec metric0 = spread(record, tables.spread[layout][0]);
  Vec metric1;
  if constexpr (plan.flip != 0) {
    metric1 = flipped<plan.flip>(metric0);
  } else {
    metric1 = spread(record, tables.spread[layout][1]);
  }
  Vec out[4], decisions[4];
  butterflies<layout, 0>(m, metric0, low6, out[0], out[1], decisions[0], decisions[1]);
  butterflies<layout, 1>(m, metric1, low6, out[2], out[3], decisions[2], decisions[3]);
  // Four masks into bits 7..4 of each byte, then two bytes into one.
  const Vec folded =
      vsriq_n_u8(vsriq_n_u8(decisions[0], decisions[1], 1), vsriq_n_u8(decisions[2], decisions[3], 1), 2);
  const uint16x8_t pairs = vreinterpretq_u16_u8(folded);
  vst1_u8(reinterpret_cast<uint8_t*>(word), vsri_n_u8(vshrn_n_u16(pairs, 8), vmovn_u16(pairs), 4));
  // State 0 is the first lane of output 0 in every layout, before and after the
  // transposition.
  if (__builtin_expect(vgetq_lane_u8(out[0], 0) > renormalisationThreshold, 0)) renormalise(out);
  if constexpr (plan.transposed < 4) {
    transpose<plan.transposed>(out[0], out[1]);
    transpose<plan.transposed>(out[2], out[3]);
  }
  m[plan.next[0]] = out[0];
  m[plan.next[1]] = out[1];
  m[plan.next[2]] = out[2];
  m[plan.next[3]] = out[3];
}

// The records of 16 steps: byte c of a step's record is bm of code word c,
// avg(avg(d0, d1), avg(d2, d3)) >> 2 with d_k the symbol or its complement.
__attribute__((always_inline)) inline void blockRecords(const int32_t* symbols, uint8_t* records) {
  int32x4x4_t quads[4];  // symbol k of steps 4i..4i + 3 in quads[i].val[k]
#pragma GCC unroll 4
  for (unsigned i = 0; i < 4; ++i) quads[i] = vld4q_s32(symbols + 16 * i);
  Vec distance[4][2];
#pragma GCC unroll 4
  for (unsigned k = 0; k < 4; ++k) {
    // Saturating narrows clamp each symbol to 0..255.
    const uint16x8_t low = vcombine_u16(vqmovun_s32(quads[0].val[k]), vqmovun_s32(quads[1].val[k]));
    const uint16x8_t high = vcombine_u16(vqmovun_s32(quads[2].val[k]), vqmovun_s32(quads[3].val[k]));
    distance[k][0] = vcombine_u8(vqmovn_u16(low), vqmovn_u16(high));
    distance[k][1] = vmvnq_u8(distance[k][0]);
  }
  Vec first[2][2], second[2][2];  // first[c0][c1], second[c2][c0] (code bit 3 is c0)
#pragma GCC unroll 2
  for (unsigned a = 0; a < 2; ++a)
#pragma GCC unroll 2
    for (unsigned b = 0; b < 2; ++b) {
      first[a][b] = vrhaddq_u8(distance[0][a], distance[1][b]);
      second[a][b] = vrhaddq_u8(distance[2][a], distance[3][b]);
    }
  Vec metrics[8];
#pragma GCC unroll 8
  for (unsigned c = 0; c < 8; ++c)
    metrics[c] = vshrq_n_u8(vrhaddq_u8(first[c & 1][(c >> 1) & 1], second[(c >> 2) & 1][c & 1]), 2);
  // Pairs of metrics as halfwords, then four pairs stored interleaved: eight bytes
  // a step.
  uint16x8x4_t early, late;
#pragma GCC unroll 4
  for (unsigned i = 0; i < 4; ++i) {
    const uint8x16x2_t pair = vzipq_u8(metrics[2 * i], metrics[2 * i + 1]);
    early.val[i] = vreinterpretq_u16_u8(pair.val[0]);
    late.val[i] = vreinterpretq_u16_u8(pair.val[1]);
  }
  vst4q_u16(reinterpret_cast<uint16_t*>(records), early);
  vst4q_u16(reinterpret_cast<uint16_t*>(records + stepRecordBytes * 8), late);
}

// The records of steps 0..stepCount - 1, whole blocks.
void makeRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records) {
  auto block = [](const int32_t* symbols, uint8_t* recordsOfBlock) {
#ifdef VITERBI_COST_MARKERS
    asm volatile("# LLVM-MCA-BEGIN neon-records" : : : "memory");
#endif
    blockRecords(symbols, recordsOfBlock);
#ifdef VITERBI_COST_MARKERS
    asm volatile("# LLVM-MCA-END neon-records" : : : "memory");
#endif
  };
  recordsInBlocks<recordBlockSteps, stepRecordBytes>(softSymbols, stepCount, records, block);
}

// The kernel as the chain driver (chain_pass.h) runs it: one chain, as the step is
// bound by the vector pipes' throughput, not its latency.
struct NeonKernel : OneChain {
  using Vec = uint8x16_t;
  static constexpr unsigned vectors = 4;
  static constexpr unsigned phases = layouts;
  static constexpr unsigned unit = layouts;
  static constexpr unsigned recordBytes = stepRecordBytes;
  static constexpr unsigned blockSteps = recordBlockSteps;
  struct Constants {
    Vec low6;  // 0x3F in every lane: complements a branch metric
  };
  static Constants makeConstants() { return {vdupq_n_u8(0x3F)}; }

  template <unsigned layout>
  __attribute__((always_inline)) static void step(Vec metrics[vectors], const uint8_t* record,
                                                  const Constants& constants, uint64_t* decisionWord) {
#ifdef VITERBI_COST_MARKERS
    // A pass of five steps, as scripts/arm-cost.sh estimates it: the markers hold
    // the metrics and memory, so that no work of the pass moves past them.
    if constexpr (layout == 0)
      asm volatile("# LLVM-MCA-BEGIN neon" : "+w"(metrics[0]), "+w"(metrics[1]), "+w"(metrics[2]), "+w"(metrics[3])
                   : : "memory");
#endif
    stepOf<layout>(metrics, record, constants.low6, decisionWord);
#ifdef VITERBI_COST_MARKERS
    if constexpr (layout == layouts - 1)
      asm volatile("# LLVM-MCA-END neon" : "+w"(metrics[0]), "+w"(metrics[1]), "+w"(metrics[2]), "+w"(metrics[3])
                   : : "memory");
#endif
  }
  static void allRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records) {
    makeRecords(softSymbols, stepCount, records);
  }
  static void startMetrics(Vec metrics[vectors]) {
    metrics[0] = vld1q_u8(tables.initial);
    metrics[1] = vld1q_u8(tables.initial + 16);
    metrics[2] = vld1q_u8(tables.initial + 32);
    metrics[3] = vld1q_u8(tables.initial + 48);
  }
  static Vec zero() { return vdupq_n_u8(0); }
  static bool equal(Vec a, Vec b) { return leastOf(vceqq_u8(a, b)) == 0xFF; }
};

}  // namespace

void VITERBI_NEON_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<NeonKernel>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
