// The precise kernels' records of branch metrics, eight steps at a time with
// 128-bit SSE2 operations (compiled with each kernel's own instruction set): the
// symbols are clamped and transposed so that each lane is a step, the eight
// code words' metrics are worked out lane by lane, and transposed back into one
// record per step.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "viterbi/precise_core.h"

namespace viterbi {
namespace {

// Rows r[0..7] of eight 16-bit lanes into their columns.
inline void transpose8x8(const __m128i r[8], __m128i t[8]) {
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a4, a6), b3 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b4 = _mm_unpacklo_epi32(a1, a3), b5 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  t[0] = _mm_unpacklo_epi64(b0, b2), t[1] = _mm_unpackhi_epi64(b0, b2);
  t[2] = _mm_unpacklo_epi64(b1, b3), t[3] = _mm_unpackhi_epi64(b1, b3);
  t[4] = _mm_unpacklo_epi64(b4, b6), t[5] = _mm_unpackhi_epi64(b4, b6);
  t[6] = _mm_unpacklo_epi64(b5, b7), t[7] = _mm_unpackhi_epi64(b5, b7);
}

// The records of eight steps: for each step the metrics of the code words
// order[0..7]; with `pairSwapped`, eight more words after them, the same with the
// two words of every pair exchanged (record of 16 words).
template <bool pairSwapped>
inline void preciseRecords8(const int32_t* symbols, const unsigned order[8], uint16_t* records) {
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi16(255);
  __m128i v[4];  // steps 2i and 2i + 1: s0 s1 s2 s3 s0 s1 s2 s3, clamped to 0..255
  for (unsigned i = 0; i < 4; ++i) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + 8 * i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + 8 * i + 4));
    v[i] = _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(a, b), zero), top);
  }
  const __m128i a01 = _mm_unpacklo_epi16(v[0], v[1]), b01 = _mm_unpackhi_epi16(v[0], v[1]);
  const __m128i a23 = _mm_unpacklo_epi16(v[2], v[3]), b23 = _mm_unpackhi_epi16(v[2], v[3]);
  const __m128i c01 = _mm_unpacklo_epi16(a01, b01), d01 = _mm_unpackhi_epi16(a01, b01);  // s0 s1 / s2 s3 of steps 0..3
  const __m128i c23 = _mm_unpacklo_epi16(a23, b23), d23 = _mm_unpackhi_epi16(a23, b23);  // of steps 4..7
  const __m128i s0 = _mm_unpacklo_epi64(c01, c23), s1 = _mm_unpackhi_epi64(c01, c23);
  const __m128i s2 = _mm_unpacklo_epi64(d01, d23), s3 = _mm_unpackhi_epi64(d01, d23);
  // Generator 3 is generator 0: symbols 0 and 3 always meet the same code bit.
  const __m128i a = _mm_add_epi16(s0, s3);
  const __m128i a1 = _mm_sub_epi16(_mm_set1_epi16(510), a);
  const __m128i b1 = _mm_sub_epi16(top, s1), c1 = _mm_sub_epi16(top, s2);
  const __m128i ab[4] = {_mm_add_epi16(a, s1), _mm_add_epi16(a1, s1), _mm_add_epi16(a, b1), _mm_add_epi16(a1, b1)};
  __m128i byWord[8], rows[8], steps[8];
  for (unsigned c = 0; c < 8; ++c) byWord[c] = _mm_add_epi16(ab[c & 3], (c & 4) ? c1 : s2);
  for (unsigned i = 0; i < 8; ++i) rows[i] = byWord[order[i]];
  transpose8x8(rows, steps);
  constexpr unsigned words = pairSwapped ? 16 : 8;
  for (unsigned t = 0; t < 8; ++t) {
    _mm_store_si128(reinterpret_cast<__m128i*>(records + words * t), steps[t]);
    if constexpr (pairSwapped)
      _mm_store_si128(reinterpret_cast<__m128i*>(records + words * t + 8),
                      _mm_or_si128(_mm_slli_epi32(steps[t], 16), _mm_srli_epi32(steps[t], 16)));
  }
}

// The records of `count` steps: eight at a time, the rest one by one (never
// reading past the frame).
template <bool pairSwapped>
inline void preciseRecords(const int32_t* symbols, unsigned count, const unsigned* order, uint16_t* records) {
  constexpr unsigned words = pairSwapped ? 16 : 8;
  unsigned t = 0;
  for (; t + 8 <= count; t += 8) preciseRecords8<pairSwapped>(symbols + 4 * t, order, records + words * t);
  for (; t < count; ++t) preciseRecord(symbols + 4 * t, order, words, records + words * t);
}

}  // namespace
}  // namespace viterbi
