// The packs and unpacks of SSE2, and of AVX2 within 128-bit halves, as static
// members that the ops structs of the trellis kernels and of the precise kernels'
// records take over. The 256-bit ones exist only in files compiled for AVX2.
// Only the kernel files include this; the anonymous namespace gives each its own
// copy.
#pragma once

#include <immintrin.h>

namespace viterbi {
namespace {

struct PacksAndUnpacks128 {
  using Vec = __m128i;
  static Vec packs32(Vec a, Vec b) { return _mm_packs_epi32(a, b); }
  static Vec packus16(Vec a, Vec b) { return _mm_packus_epi16(a, b); }
  static Vec unpacklo8(Vec a, Vec b) { return _mm_unpacklo_epi8(a, b); }
  static Vec unpackhi8(Vec a, Vec b) { return _mm_unpackhi_epi8(a, b); }
  static Vec unpacklo16(Vec a, Vec b) { return _mm_unpacklo_epi16(a, b); }
  static Vec unpackhi16(Vec a, Vec b) { return _mm_unpackhi_epi16(a, b); }
  static Vec unpacklo32(Vec a, Vec b) { return _mm_unpacklo_epi32(a, b); }
  static Vec unpackhi32(Vec a, Vec b) { return _mm_unpackhi_epi32(a, b); }
  static Vec unpacklo64(Vec a, Vec b) { return _mm_unpacklo_epi64(a, b); }
  static Vec unpackhi64(Vec a, Vec b) { return _mm_unpackhi_epi64(a, b); }
};

#ifdef __AVX2__
struct PacksAndUnpacks256 {
  using Vec = __m256i;
  static Vec packs32(Vec a, Vec b) { return _mm256_packs_epi32(a, b); }
  static Vec packus16(Vec a, Vec b) { return _mm256_packus_epi16(a, b); }
  static Vec unpacklo8(Vec a, Vec b) { return _mm256_unpacklo_epi8(a, b); }
  static Vec unpackhi8(Vec a, Vec b) { return _mm256_unpackhi_epi8(a, b); }
  static Vec unpacklo16(Vec a, Vec b) { return _mm256_unpacklo_epi16(a, b); }
  static Vec unpackhi16(Vec a, Vec b) { return _mm256_unpackhi_epi16(a, b); }
  static Vec unpacklo32(Vec a, Vec b) { return _mm256_unpacklo_epi32(a, b); }
  static Vec unpackhi32(Vec a, Vec b) { return _mm256_unpackhi_epi32(a, b); }
  static Vec unpacklo64(Vec a, Vec b) { return _mm256_unpacklo_epi64(a, b); }
  static Vec unpackhi64(Vec a, Vec b) { return _mm256_unpackhi_epi64(a, b); }
};
#endif

}  // namespace
}  // namespace viterbi
