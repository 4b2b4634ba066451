// DAB's energy dispersal: the pseudo-random sequence of x^9 + x^5 + 1, register
// all ones at the start of every frame, added modulo 2 to its information bits.
#pragma once

#include <cstdint>

namespace viterbi {
namespace dab {

// Adds the sequence to bits 0..bitCount - 1 of `bits` (most significant bit of
// each byte first); the other bits of the last byte stay as they are.
void disperse(uint8_t* bits, uint32_t bitCount);

}  // namespace dab
}  // namespace viterbi
