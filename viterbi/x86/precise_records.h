// The precise kernels' records of branch metrics, eight steps at a time with
// 128-bit SSE2 operations (compiled with each kernel's own instruction set): the
// symbols are clamped and transposed so that each lane is a step, the eight
// code words' metrics are worked out lane by lane, and transposed back into one
// record per step.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "viterbi/precise_core.h"
#include "viterbi/x86/packs_unpacks.h"

namespace viterbi {
namespace {

// Rows r[0..7] of eight 16-bit lanes into their columns (in each 128-bit lane of
// wider vectors), with the ops V's unpacks.
template <class V>
__attribute__((always_inline)) inline void transpose8x8(const typename V::Vec r[8], typename V::Vec t[8]) {
  using Vec = typename V::Vec;
  const Vec a0 = V::unpacklo16(r[0], r[1]), a1 = V::unpackhi16(r[0], r[1]);
  const Vec a2 = V::unpacklo16(r[2], r[3]), a3 = V::unpackhi16(r[2], r[3]);
  const Vec a4 = V::unpacklo16(r[4], r[5]), a5 = V::unpackhi16(r[4], r[5]);
  const Vec a6 = V::unpacklo16(r[6], r[7]), a7 = V::unpackhi16(r[6], r[7]);
  const Vec b0 = V::unpacklo32(a0, a2), b1 = V::unpackhi32(a0, a2), b2 = V::unpacklo32(a4, a6), b3 = V::unpackhi32(a4, a6);
  const Vec b4 = V::unpacklo32(a1, a3), b5 = V::unpackhi32(a1, a3), b6 = V::unpacklo32(a5, a7), b7 = V::unpackhi32(a5, a7);
  t[0] = V::unpacklo64(b0, b2), t[1] = V::unpackhi64(b0, b2), t[2] = V::unpacklo64(b1, b3), t[3] = V::unpackhi64(b1, b3);
  t[4] = V::unpacklo64(b4, b6), t[5] = V::unpackhi64(b4, b6), t[6] = V::unpacklo64(b5, b7), t[7] = V::unpackhi64(b5, b7);
}

// The records of eight steps (or, with 256-bit vectors, of sixteen: half 0 of
// every vector then holds the even steps and half 1 the odd ones, so that a
// transposed row is the records of two consecutive steps): for each step the
// metrics of the code words order[0..7]; with `pairSwapped`, eight more words
// after them, the same with the two words of every pair exchanged (a record of
// 16 words).
template <class V, bool pairSwapped>
inline void preciseRecordsBatch(const int32_t* symbols, const unsigned order[8], uint16_t* records) {
  using Vec = typename V::Vec;
  constexpr unsigned stepsPerLoad = V::width / 16;  // consecutive steps of one load
  const Vec zero = V::set1(0), top = V::set1(255);
  Vec v[4];  // steps 2i and 2i + 1 of each half: s0 s1 s2 s3 s0 s1 s2 s3, clamped to 0..255
  for (unsigned i = 0; i < 4; ++i) {
    const Vec a = V::loadu(symbols + 8 * stepsPerLoad * i);
    const Vec b = V::loadu(symbols + 8 * stepsPerLoad * i + 4 * stepsPerLoad);
    v[i] = V::min(V::max(V::packs32(a, b), zero), top);
  }
  const Vec a01 = V::unpacklo16(v[0], v[1]), b01 = V::unpackhi16(v[0], v[1]);
  const Vec a23 = V::unpacklo16(v[2], v[3]), b23 = V::unpackhi16(v[2], v[3]);
  const Vec c01 = V::unpacklo16(a01, b01), d01 = V::unpackhi16(a01, b01);  // s0 s1 / s2 s3 of steps 0..3
  const Vec c23 = V::unpacklo16(a23, b23), d23 = V::unpackhi16(a23, b23);  // of steps 4..7
  const Vec s0 = V::unpacklo64(c01, c23), s1 = V::unpackhi64(c01, c23);
  const Vec s2 = V::unpacklo64(d01, d23), s3 = V::unpackhi64(d01, d23);
  Vec byWord[8], rows[8], steps[8];
  codeWordMetrics<V>(s0, s1, s2, s3, byWord);
  for (unsigned i = 0; i < 8; ++i) rows[i] = byWord[order[i]];
  transpose8x8<V>(rows, steps);
  constexpr unsigned words = pairSwapped ? 16 : 8;
  for (unsigned t = 0; t < 8; ++t) {
    if constexpr (pairSwapped) {
      static_assert(V::width == 16, "pair-swapped records are made eight steps at a time");
      V::store(records + words * t, steps[t]);
      V::store(records + words * t + 8, V::swapPairs(steps[t]));
    } else {
      V::store(records + words * stepsPerLoad * t, steps[t]);
    }
  }
}

// The records of `count` steps, a batch at a time; the last batch is written
// whole (recordsInBlocks).
template <class V, bool pairSwapped>
inline void preciseRecords(const int32_t* symbols, unsigned count, const unsigned* order, uint16_t* records) {
  constexpr unsigned words = pairSwapped ? 16 : 8, batch = V::width / 2;
  recordsInBlocks<batch, words>(symbols, count, records, [order](const int32_t* batchSymbols, uint16_t* out) {
    preciseRecordsBatch<V, pairSwapped>(batchSymbols, order, out);
  });
}

// The 128-bit operations the records are made with.
struct RecordOps128 : PacksAndUnpacks128 {
  using Vec = __m128i;
  static constexpr unsigned width = 16;
  static Vec set1(int16_t v) { return _mm_set1_epi16(v); }
  static Vec loadu(const int32_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void store(uint16_t* p, Vec v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  static Vec min(Vec a, Vec b) { return _mm_min_epi16(a, b); }
  static Vec max(Vec a, Vec b) { return _mm_max_epi16(a, b); }
  static Vec add(Vec a, Vec b) { return _mm_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm_sub_epi16(a, b); }
  static Vec swapPairs(Vec v) { return _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16)); }
};

}  // namespace
}  // namespace viterbi
