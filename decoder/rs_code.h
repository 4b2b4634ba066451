// The shortened Reed-Solomon code RS(120,110) of DAB+ superframes: sizes, the
// generator polynomial and the field arithmetic its decoder shares.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

constexpr unsigned rsCodewordBytes = 120;
constexpr unsigned rsDataBytes = 110;
constexpr unsigned rsParityBytes = 10;
constexpr unsigned rsCorrectableBytes = 5;
// 255 - 120 leading zero bytes are never sent; a located error on one of them
// means the word is not a codeword within reach.
constexpr unsigned rsShortenedPositions = 135;

// Exact x mod 255 for x <= 254 + 9 * 255, without a division.
inline unsigned mod255(unsigned x) { return (x * 16843010u) >> 24; }

// a * 2 in GF(2^8) with the field polynomial 0x11D.
constexpr unsigned fieldDouble(unsigned a) { return (a & 0x80) ? ((a << 1) ^ 0x11D) : (a << 1); }

constexpr unsigned fieldMultiply(unsigned a, unsigned b) {
  unsigned product = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (b & (1u << bit)) product ^= a;
    a = fieldDouble(a);
  }
  return product;
}

// Coefficient of x^n (n = 0..10) of g(x) = (x + a^0)(x + a^1)...(x + a^9).
constexpr uint8_t generatorCoefficient(unsigned n) {
  uint8_t g[11] = {1};
  unsigned root = 1;
  for (unsigned factor = 0; factor < rsParityBytes; ++factor) {
    for (unsigned j = factor + 1; j > 0; --j)
      g[j] = static_cast<uint8_t>(g[j - 1] ^ fieldMultiply(g[j], root));
    g[0] = static_cast<uint8_t>(fieldMultiply(g[0], root));
    root = fieldDouble(root);
  }
  return g[n];
}

static_assert(generatorCoefficient(10) == 1 && generatorCoefficient(0) == 0xC1 &&
                  generatorCoefficient(9) == 0xD8,
              "generator polynomial of the DAB+ outer code");

}  // namespace vesk
