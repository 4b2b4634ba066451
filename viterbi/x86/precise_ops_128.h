// The 128-bit ops of the precise kernel (precise_kernel.h), for SSE2 and every
// later 128-bit instruction set: eight registers of eight 16-bit metrics, states
// in order, one layout for every step. Everything here is SSE2; the files that
// include it compile it with their own instruction set.
#pragma once

#include <emmintrin.h>
#include <tmmintrin.h>  // used only where the including file enables SSSE3

#include <cstdint>
#include <cstring>

#include "viterbi/chain_pass.h"
#include "viterbi/precise_kernel.h"
#include "viterbi/x86/precise_records.h"

namespace viterbi {
namespace {

// The record's words: the code words that butterflies 0..7 read (0 6 3 5, the
// even-weight ones) and their complements, then the same with the words of each
// pair swapped (as precise_records.h makes them), so that every group's metrics,
// and their complements, are one dword shuffle of one half.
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

// With SSSE3 a byte shuffle spreads a record of the eight metrics in code-word
// order, so the records are half as long and need no swapped copy.
constexpr auto byteSpreadIndices = makePreciseSpreadIndices<8>(preciseStateOrder<3>);

// byteShuffles: the record's spread by SSSE3's byte shuffle, else by SSE2's dword
// shuffles.
template <bool byteShuffles>
struct PreciseOps128 {
  using Vec = __m128i;
  static constexpr unsigned lanes = 8;
  static constexpr unsigned phases = 1;
  // Register r holds states 8r .. 8r + 7: lane bits are state bits 0..2, register
  // bits 3 and 4 the group, register bit 5 the predecessor.
  static constexpr const PreciseLayout* layouts = preciseStateOrder<3>;
  static constexpr unsigned recordWords = byteShuffles ? 8 : 16;
  // Out of line, as on NEON: inlined into the kernel's loop, the records' code
  // changes how the step's registers are allocated.
  __attribute__((noinline)) static void records(const int32_t* symbols, unsigned count, uint16_t* out) {
    if constexpr (byteShuffles) {
      preciseRecords<RecordOps128, false>(symbols, count, identityRecordOrder, out);
    } else {
      preciseRecords<RecordOps128, true>(symbols, count, precise128RecordOrder, out);
    }
  }

  struct Constants {};
  static Constants constants() { return {}; }

  static Vec load(const uint16_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); }
  static Vec zero() { return _mm_setzero_si128(); }
  static bool equal(Vec a, Vec b) { return _mm_movemask_epi8(_mm_cmpeq_epi16(a, b)) == 0xFFFF; }
  static Vec stateZeroEverywhere(Vec v) { return _mm_shuffle_epi32(_mm_shufflelo_epi16(v, 0), 0); }

  // One chain (chain_pass.h): the step's throughput, not its latency, bounds it,
  // and eight registers of metrics leave no room for a second chain's.
  static constexpr unsigned maxChains = 1;
  static constexpr unsigned chainsFor(unsigned) { return 1; }
  static constexpr unsigned couplingStepsFor(unsigned) { return 0; }
  static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec min(Vec a, Vec b) { return _mm_min_epi16(a, b); }
  static Vec cmpgt(Vec a, Vec b) { return _mm_cmpgt_epi16(a, b); }

  // Group g's metrics and their complements: one dword shuffle each, of one
  // half of the record.
  template <unsigned>
  static void spread(const uint16_t* record, const Constants&, unsigned g, Vec& bm, Vec& bmc) {
    if constexpr (byteShuffles) {
      const Vec metrics = load(record);
      const uint8_t(*index)[16] = byteSpreadIndices.bytes[0][g];
      bm = _mm_shuffle_epi8(metrics, _mm_load_si128(reinterpret_cast<const __m128i*>(index[0])));
      bmc = _mm_shuffle_epi8(metrics, _mm_load_si128(reinterpret_cast<const __m128i*>(index[1])));
      return;
    }
    switch (g) {
      case 0: return spreadGroup<0>(record, bm, bmc);
      case 1: return spreadGroup<1>(record, bm, bmc);
      case 2: return spreadGroup<2>(record, bm, bmc);
      default: return spreadGroup<3>(record, bm, bmc);
    }
  }
  template <unsigned g>
  static void spreadGroup(const uint16_t* record, Vec& bm, Vec& bmc) {
    constexpr Spread128 metric = spread128[g][0], complement = spread128[g][1];
    constexpr int metricOrder = metric.imm, complementOrder = complement.imm;  // immediates even unoptimised
    bm = _mm_shuffle_epi32(load(record + 8 * metric.half), metricOrder);
    bmc = _mm_shuffle_epi32(load(record + 8 * complement.half), complementOrder);
  }

  // Successors 16 g .. 16 g + 15 into registers 2 g and 2 g + 1.
  template <unsigned>
  static void interleave(unsigned g, Vec even, Vec odd, Vec next[8], const Constants&) {
    next[2 * g] = _mm_unpacklo_epi16(even, odd);
    next[2 * g + 1] = _mm_unpackhi_epi16(even, odd);
  }

  // Group g's decisions are bits 16 g ..: eight of even successors, eight of odd
  // (preciseStateOrderDecisionBit). (Stored by halves of the word: combined in a
  // register, the compiler moves them through vector registers.)
  struct Decisions {};  // each group's stored as it comes
  static void finishDecisions(Decisions&, const Constants&, uint64_t*) {}
  static void storeDecisions(Decisions&, unsigned g, Vec d0, Vec d1, const Constants&, uint64_t* word) {
    const uint16_t bits = static_cast<uint16_t>(_mm_movemask_epi8(_mm_packs_epi16(d0, d1)));
    memcpy(reinterpret_cast<uint8_t*>(word) + 2 * g, &bits, 2);
  }
  static constexpr unsigned decisionBit(unsigned g, unsigned x, unsigned lane) {
    return preciseStateOrderDecisionBit(g, x, lane);
  }
};

using Steps128 = ChainPass<PreciseChainSteps<PreciseOps128<false>>>;
using Steps128Ssse3 = ChainPass<PreciseChainSteps<PreciseOps128<true>>>;

}  // namespace
}  // namespace viterbi
