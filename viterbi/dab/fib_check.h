// The check word of a FIB: 30 data bytes and a 16-bit CRC.
#pragma once

#include <cstdint>

namespace viterbi {
namespace dab {

constexpr unsigned fibBytes = 32;
constexpr unsigned fibDataBytes = 30;

// The CRC of x^16 + x^12 + x^5 + 1 over `count` bytes, most significant bit first,
// from a register of all ones; not yet complemented.
uint16_t crcOf(const uint8_t* bytes, unsigned count);

// Whether bytes 30 and 31 of the FIB hold the complement of its data's CRC, high
// byte first.
bool fibIntact(const uint8_t* fib);

}  // namespace dab
}  // namespace viterbi
