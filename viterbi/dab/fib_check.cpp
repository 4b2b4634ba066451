// The FIB check word, one bit at a time: 240 bits a FIB.
#include "fib_check.h"

namespace viterbi {
namespace dab {

uint16_t crcOf(const uint8_t* bytes, unsigned count) {
  unsigned reg = 0xFFFF;
  for (unsigned n = 0; n < count; ++n) {
    reg ^= static_cast<unsigned>(bytes[n]) << 8;
    for (unsigned b = 0; b < 8; ++b) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
  }
  return static_cast<uint16_t>(reg);
}

bool fibIntact(const uint8_t* fib) {
  const unsigned word = static_cast<uint16_t>(~crcOf(fib, fibDataBytes));
  return fib[fibDataBytes] == (word >> 8) && fib[fibDataBytes + 1] == (word & 0xFF);
}

}  // namespace dab
}  // namespace viterbi
