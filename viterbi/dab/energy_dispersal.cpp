// The sequence repeats every 511 bits, so its bytes repeat every 511 bytes (eight
// periods): one table of them, made at compile time, serves every frame length.
#include "energy_dispersal.h"

namespace viterbi {
namespace dab {

namespace {

constexpr unsigned period = 511;

struct SequenceBytes {
  uint8_t bytes[period];
};

// p(i) = p(i - 9) xor p(i - 5), the nine values before p(0) all 1. Bit 0 of the
// register is p(i - 1), bit 8 is p(i - 9).
constexpr SequenceBytes makeSequenceBytes() {
  SequenceBytes sequence{};
  unsigned reg = 0x1FF;
  for (unsigned i = 0; i < 8 * period; ++i) {
    const unsigned bit = ((reg >> 8) ^ (reg >> 4)) & 1;
    reg = ((reg << 1) | bit) & 0x1FF;
    sequence.bytes[i / 8] = static_cast<uint8_t>(sequence.bytes[i / 8] | bit << (7 - i % 8));
  }
  return sequence;
}
constexpr SequenceBytes sequence = makeSequenceBytes();
static_assert(sequence.bytes[0] == 0x07 && sequence.bytes[1] == 0xBE && sequence.bytes[2] == 0x2E &&
                  sequence.bytes[3] == 0x64,
              "the sequence starts 00000111 10111110 00101110 01100100");

}  // namespace

void disperse(uint8_t* bits, uint32_t bitCount) {
  const uint32_t whole = bitCount / 8;
  uint32_t n = 0;
  while (n < whole) {
    const uint32_t end = whole - n < period ? whole : n + period;
    for (unsigned k = 0; n < end; ++n, ++k) bits[n] ^= sequence.bytes[k];
  }
  if (const unsigned rest = bitCount % 8)
    bits[n] ^= static_cast<uint8_t>(sequence.bytes[n % period] & (0xFF00u >> rest));
}

}  // namespace dab
}  // namespace viterbi
