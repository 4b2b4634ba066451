// The tests' own DAB transmitter, written from the coding facts apart from the
// library: energy dispersal, the mother code, puncturing by the profile, padding;
// the FIB check word; and the soft values a receiver would get.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "viterbi_dab.h"

namespace dabtest {

// One flag per mother-code bit of the frame (4 x (frameBits + 6)), 1 where the
// profile sends it: each part's blocks with its vector four times a block, then
// the tail's 24 code bits with PI_X.
std::vector<uint8_t> sentFlags(const ViterbiDabProfile& profile);

// p(0), p(1), ... of the dispersal sequence: p(i) = p(i - 9) xor p(i - 5), the nine
// values before p(0) all 1.
std::vector<uint8_t> dispersalSequence(size_t count);

// The FIB check word's register over `count` bytes, before it is complemented.
uint16_t fibCrc(const uint8_t* bytes, size_t count);

struct Transmission {
  std::vector<uint8_t> informationBits;  // frameBits of them, one a byte
  std::vector<uint8_t> packedBits;       // the same packed, most significant first
  std::vector<uint8_t> dispersedBits;    // information bits plus the sequence: what is encoded
  std::vector<uint8_t> sentBits;         // transmittedBits: the sent code bits, then the padding
};

// A frame of random information bits through the transmitter; the padding is
// random too.
Transmission transmit(const ViterbiDabProfile& profile, std::mt19937& rng);
// The same with the frame's information bits given (frameBits of them).
Transmission transmit(const ViterbiDabProfile& profile, const std::vector<uint8_t>& informationBits,
                      std::mt19937& rng);

// The sent code bits of `dispersedBits` (frameBits of them) and random padding.
std::vector<uint8_t> punctured(const ViterbiDabProfile& profile, const std::vector<uint8_t>& dispersedBits,
                               std::mt19937& rng);

// Soft values without noise: `one` for a 1, `zero` for a 0.
std::vector<int32_t> cleanValues(const std::vector<uint8_t>& bits, int32_t one, int32_t zero);
// The benchmark's channel with noise of `sigma` soft units, truncated but not
// clamped: strong noise gives values outside 0..255, which the library clamps.
std::vector<int32_t> noisyValues(const std::vector<uint8_t>& bits, double sigma, std::mt19937& rng);

// Bits packed most significant first, and back.
std::vector<uint8_t> pack(const std::vector<uint8_t>& bits);
std::vector<uint8_t> unpack(const std::vector<uint8_t>& bytes, size_t count);

}  // namespace dabtest
