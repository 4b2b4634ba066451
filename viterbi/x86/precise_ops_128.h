// The 128-bit ops of the precise kernel (precise_kernel.h), for SSE2 and every
// later 128-bit instruction set: eight registers of eight 16-bit metrics, states
// in order, one layout for every step. Everything here is SSE2; the files that
// include it compile it with their own instruction set.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "viterbi/x86/precise_kernel.h"

namespace viterbi {
namespace {

// Register r holds states 8r .. 8r + 7: lane bits are state bits 0..2, register
// bits 3 and 4 the group, register bit 5 the predecessor.
constexpr PreciseLayout stateOrder128[1] = {{3, {0, 1, 2, 3, 4}}};

// The record's words: the code words that butterflies 0..7 read (0 6 3 5, the
// even-weight ones) and their complements, then the same with the words of each
// pair swapped, so that every group's metrics, and their complements, are one
// dword shuffle of one half.
constexpr unsigned precise128RecordOrder[16] = {0, 6, 3, 5, 7, 1, 4, 2, 6, 0, 5, 3, 1, 7, 2, 4};

struct Spread128 {
  unsigned half;
  int imm;  // _mm_shuffle_epi32 immediate; -1: none found
};
// The shuffle that gives lane i the metric of code word codeWordOf(8 g + i) (xor
// 7 when `complement`).
constexpr Spread128 findSpread128(unsigned g, bool complement) {
  for (unsigned half = 0; half < 2; ++half)
    for (int imm = 0; imm < 256; ++imm) {
      bool fits = true;
      for (unsigned i = 0; i < 8 && fits; ++i) {
        const unsigned word = 8 * half + 2 * ((imm >> (2 * (i / 2))) & 3) + i % 2;
        fits = precise128RecordOrder[word] == (codeWordOf(8 * g + i) ^ (complement ? 7 : 0));
      }
      if (fits) return {half, imm};
    }
  return {0, -1};
}
constexpr Spread128 spread128[4][2] = {
    {findSpread128(0, false), findSpread128(0, true)}, {findSpread128(1, false), findSpread128(1, true)},
    {findSpread128(2, false), findSpread128(2, true)}, {findSpread128(3, false), findSpread128(3, true)}};
constexpr bool spread128Found() {
  for (const auto& g : spread128)
    for (const Spread128& s : g)
      if (s.imm < 0) return false;
  return true;
}
static_assert(spread128Found(), "every group's metrics are one dword shuffle of the record");

struct PreciseOps128 {
  using Vec = __m128i;
  static constexpr unsigned lanes = 8;
  static constexpr unsigned phases = 1;
  static constexpr const PreciseLayout* layouts = stateOrder128;
  static constexpr unsigned recordWords = 16;
  static constexpr const unsigned* recordOrder = precise128RecordOrder;

  struct Constants {};
  static Constants constants() { return {}; }

  static Vec load(const uint16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec min(Vec a, Vec b) { return _mm_min_epi16(a, b); }
  static Vec cmpgt(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }

  template <unsigned g, bool complement>
  static Vec spreadOne(const Vec halves[2]) {
    constexpr Spread128 s = spread128[g][complement];
    return _mm_shuffle_epi32(halves[s.half], s.imm);
  }
  template <unsigned>
  static void spread(const uint16_t* record, const Constants&, Vec bm[4], Vec bmc[4]) {
    const Vec halves[2] = {load(record), load(record + 8)};
    bm[0] = spreadOne<0, false>(halves), bmc[0] = spreadOne<0, true>(halves);
    bm[1] = spreadOne<1, false>(halves), bmc[1] = spreadOne<1, true>(halves);
    bm[2] = spreadOne<2, false>(halves), bmc[2] = spreadOne<2, true>(halves);
    bm[3] = spreadOne<3, false>(halves), bmc[3] = spreadOne<3, true>(halves);
  }

  // Successors 16 g .. 16 g + 15 into registers 2 g and 2 g + 1.
  template <unsigned>
  static void interleave(const Vec even[4], const Vec odd[4], Vec m[8]) {
    for (unsigned g = 0; g < 4; ++g) {
      m[2 * g] = _mm_unpacklo_epi16(even[g], odd[g]);
      m[2 * g + 1] = _mm_unpackhi_epi16(even[g], odd[g]);
    }
  }

  // Butterfly order: the decision of successor 2j + x is bit 32 x + j.
  static uint64_t decisionWord(const Vec d0[4], const Vec d1[4]) {
    const uint64_t e01 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(d0[0], d0[1])));
    const uint64_t e23 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(d0[2], d0[3])));
    const uint64_t o01 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(d1[0], d1[1])));
    const uint64_t o23 = static_cast<uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(d1[2], d1[3])));
    return e01 | e23 << 16 | o01 << 32 | o23 << 48;
  }
  static constexpr unsigned decisionBit(unsigned g, unsigned x, unsigned lane) { return 32 * x + 8 * g + lane; }
};

// Frame: the forward pass, then the shared traceback in butterfly order.
inline int32_t decodePrecise128(Workspace& workspace, uint32_t frameBits, const int32_t* softSymbols,
                                uint8_t* outputBits) {
  if (frameBits > maxFrameBits) return 1;
  PreciseKernel<PreciseOps128>::forward(workspace.decisions, frameBits + tailSteps, softSymbols);
  traceBack(frameBits, workspace.decisions, butterflyOrderTable, outputBits);
  return 0;
}

}  // namespace
}  // namespace viterbi
