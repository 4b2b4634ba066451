// Remainders of 16 interleaved codewords modulo the generator, side by side in
// SSE2 lanes. The interleave puts codewords i .. i + 15 in neighbouring bytes of
// every row, and multiplying by a constant of the field needs no table: the
// feedback byte times a^0 .. a^7 comes from repeated doubling, and each generator
// coefficient is the XOR of the powers its bits select.
#include "rs_remainder.h"

#include <emmintrin.h>
#include <string.h>

#include "rs_code.h"

namespace vesk {

namespace {

// Doubles 16 field elements: shift left, and reduce by 0x1D where the top bit was set.
inline __m128i fieldDouble16(__m128i v) {
  const __m128i carry = _mm_cmplt_epi8(v, _mm_setzero_si128());
  return _mm_xor_si128(_mm_add_epi8(v, v), _mm_and_si128(carry, _mm_set1_epi8(0x1D)));
}

template <unsigned n, unsigned bit>
inline void addIfSelected(__m128i* accumulator, __m128i power) {
  if constexpr ((generatorCoefficient(n) >> bit) & 1) *accumulator = _mm_xor_si128(*accumulator, power);
}

// Adds power (the feedback times a^bit) to every register cell whose generator
// coefficient has that bit.
template <unsigned bit>
inline void addPower(__m128i cells[10], __m128i power) {
  addIfSelected<0, bit>(&cells[0], power);
  addIfSelected<1, bit>(&cells[1], power);
  addIfSelected<2, bit>(&cells[2], power);
  addIfSelected<3, bit>(&cells[3], power);
  addIfSelected<4, bit>(&cells[4], power);
  addIfSelected<5, bit>(&cells[5], power);
  addIfSelected<6, bit>(&cells[6], power);
  addIfSelected<7, bit>(&cells[7], power);
  addIfSelected<8, bit>(&cells[8], power);
  addIfSelected<9, bit>(&cells[9], power);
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
  // enter an empty register without feedback.
  __m128i cells[10];
  for (unsigned k = 0; k < rsParityBytes; ++k)
    cells[rsParityBytes - 1 - k] = loadRow(superframe, first + k * codewordCount, superframeBytes);
  for (unsigned k = rsParityBytes; k < rsCodewordBytes; ++k) {
    const __m128i feedback = cells[9];
    for (unsigned n = 9; n > 0; --n) cells[n] = cells[n - 1];
    cells[0] = loadRow(superframe, first + k * codewordCount, superframeBytes);
    __m128i power = feedback;
    addPower<0>(cells, power);
    power = fieldDouble16(power);
    addPower<1>(cells, power);
    power = fieldDouble16(power);
    addPower<2>(cells, power);
    power = fieldDouble16(power);
    addPower<3>(cells, power);
    power = fieldDouble16(power);
    addPower<4>(cells, power);
    power = fieldDouble16(power);
    addPower<5>(cells, power);
    power = fieldDouble16(power);
    addPower<6>(cells, power);
    power = fieldDouble16(power);
    addPower<7>(cells, power);
  }
  __m128i any = _mm_setzero_si128();
  for (unsigned n = 0; n < rsParityBytes; ++n) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(remainders[n]), cells[n]);
    any = _mm_or_si128(any, cells[n]);
  }
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128()))) ^ 0xFFFFu;
}

}  // namespace vesk
