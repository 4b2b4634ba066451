// The error-free test of 16 neighbouring superframe codewords at once.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

constexpr unsigned rsBlockCodewords = 16;

// Remainders modulo g(x) of the codewords first .. first + 15 of a superframe of
// codewordCount codewords (byte k of codeword i at offset i + k * codewordCount):
// remainders[n][lane] is the coefficient of x^n for codeword first + lane. A
// remainder is zero exactly when all ten syndromes are. Lanes past the last
// codeword hold meaningless values. Reads only the 120 * codewordCount bytes.
// Precondition: first < codewordCount, and first + 16 <= codewordCount when
// codewordCount >= 16.
// Returns the lanes with a non-zero remainder, bit `lane` set.
uint32_t blockRemainders(const uint8_t* superframe, size_t codewordCount, size_t first,
                         uint8_t remainders[10][rsBlockCodewords]);

}  // namespace vesk
