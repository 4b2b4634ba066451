// Remainders of 16 interleaved codewords modulo the generator, side by side in
// SSE2 lanes. The interleave puts codewords i .. i + 15 in neighbouring bytes of
// every row, and multiplying by a constant of the field needs no table: the
// feedback byte times a^0 .. a^7 comes from repeated doubling, and each constant
// is the XOR of the multiples its bits select.
#include "rs_remainder.h"

#include <string.h>

#include "sse2_intrinsics.h"
#include "rs_code.h"

namespace vesk {

namespace {

// Coefficient of x^n (n = 0..9) of x^power mod g(x), power >= 10.
constexpr uint8_t reducedPower(unsigned power, unsigned n) {
  uint8_t r[10] = {};
  for (unsigned j = 0; j < rsParityBytes; ++j) r[j] = generatorCoefficient(j);  // x^10 = g(x) - x^10
  for (unsigned p = 10; p < power; ++p) {
    const unsigned top = r[9];
    for (unsigned j = 9; j > 0; --j) r[j] = static_cast<uint8_t>(r[j - 1] ^ fieldMultiply(top, generatorCoefficient(j)));
    r[0] = static_cast<uint8_t>(fieldMultiply(top, generatorCoefficient(0)));
  }
  return r[n];
}

// Doubles 16 field elements: shift left, and reduce by 0x1D where the top bit was set.
inline __m128i fieldDouble16(__m128i v) {
  const __m128i carry = _mm_cmplt_epi8(v, _mm_setzero_si128());
  return _mm_xor_si128(_mm_add_epi8(v, v), _mm_and_si128(carry, _mm_set1_epi8(0x1D)));
}

template <unsigned power, unsigned n, unsigned bit>
inline void addIfSelected(__m128i* cell, __m128i multiple) {
  if constexpr ((reducedPower(power, n) >> bit) & 1) *cell = _mm_xor_si128(*cell, multiple);
}

// Adds multiple (a feedback byte times a^bit) to every register cell whose
// coefficient in x^power mod g(x) has that bit.
template <unsigned power, unsigned bit>
inline void addMultiple(__m128i cells[10], __m128i multiple) {
  addIfSelected<power, 0, bit>(&cells[0], multiple);
  addIfSelected<power, 1, bit>(&cells[1], multiple);
  addIfSelected<power, 2, bit>(&cells[2], multiple);
  addIfSelected<power, 3, bit>(&cells[3], multiple);
  addIfSelected<power, 4, bit>(&cells[4], multiple);
  addIfSelected<power, 5, bit>(&cells[5], multiple);
  addIfSelected<power, 6, bit>(&cells[6], multiple);
  addIfSelected<power, 7, bit>(&cells[7], multiple);
  addIfSelected<power, 8, bit>(&cells[8], multiple);
  addIfSelected<power, 9, bit>(&cells[9], multiple);
}

// cells += feedback * (x^power mod g(x)), the feedback's multiples a^0..a^7 by doubling.
template <unsigned power>
inline void addFeedback(__m128i cells[10], __m128i feedback) {
  addMultiple<power, 0>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 1>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 2>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 3>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 4>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 5>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 6>(cells, feedback);
  feedback = fieldDouble16(feedback);
  addMultiple<power, 7>(cells, feedback);
}

// One row of 16 bytes; the rows near the end of a short superframe are cut at
// its last byte, so nothing past it is read.
inline __m128i loadRow(const uint8_t* superframe, size_t offset, size_t superframeBytes) {
  if (offset + rsBlockCodewords <= superframeBytes)
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(superframe + offset));
  alignas(16) uint8_t padded[rsBlockCodewords] = {};
  memcpy(padded, superframe + offset, superframeBytes - offset);
  return _mm_load_si128(reinterpret_cast<const __m128i*>(padded));
}

}  // namespace

uint32_t blockRemainders(const uint8_t* superframe, size_t codewordCount, size_t first,
                         uint8_t remainders[10][rsBlockCodewords]) {
  const size_t superframeBytes = rsCodewordBytes * codewordCount;
  // Division register: cells[n] is the coefficient of x^n. The first ten bytes
  // enter an empty register without feedback. Then two bytes per step,
  // R <- (R x^2 + r_k x + r_(k+1)) mod g: the two top cells feed back through
  // x^11 and x^10 mod g, which halves the chain of dependent doublings per byte.
  __m128i cells[10];
  for (unsigned k = 0; k < rsParityBytes; ++k)
    cells[rsParityBytes - 1 - k] = loadRow(superframe, first + k * codewordCount, superframeBytes);
  static_assert((rsCodewordBytes - rsParityBytes) % 2 == 0, "bytes go in pairs");
  for (unsigned k = rsParityBytes; k < rsCodewordBytes; k += 2) {
    const __m128i high = cells[9], low = cells[8];
    for (unsigned n = 9; n > 1; --n) cells[n] = cells[n - 2];
    cells[1] = loadRow(superframe, first + k * codewordCount, superframeBytes);
    cells[0] = loadRow(superframe, first + (k + 1) * codewordCount, superframeBytes);
    addFeedback<11>(cells, high);
    addFeedback<10>(cells, low);
  }
  __m128i any = _mm_setzero_si128();
  for (unsigned n = 0; n < rsParityBytes; ++n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainders[n]), cells[n]);
    any = _mm_or_si128(any, cells[n]);
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128()))) ^ 0xFFFFu;
}

}  // namespace vesk
