// Received words for the tests: error patterns and the differences from a valid
// codeword that the decoder must refuse.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace rstest {

// `count` distinct positions 0..119 drawn from rng (same on every platform).
std::vector<unsigned> distinctPositions(std::mt19937& rng, unsigned count);
// XORs a non-zero random byte into codeword i at each position.
void addErrors(std::vector<uint8_t>& superframe, uint32_t s, uint32_t i, const std::vector<unsigned>& positions,
               std::mt19937& rng);
// XORs a 120-byte difference (byte k of the codeword at index k) into codeword i.
void addDifference(std::vector<uint8_t>& superframe, uint32_t s, uint32_t i, const std::vector<uint8_t>& difference);

// The remainder of v x^p modulo g(x) in the parity bytes: one error on the
// shortened power x^p, 120 <= p <= 254.
std::vector<uint8_t> shortenedErrorDifference(uint8_t v, unsigned p);
// x^m (x + a^1)...(x + a^9): a word whose only non-zero syndrome is S_0.
std::vector<uint8_t> onlyFirstSyndromeDifference(unsigned m);
// Parity bytes that give a valid codeword exactly these syndromes.
std::vector<uint8_t> syndromeDifference(const uint8_t syndromes[10]);

}  // namespace rstest
