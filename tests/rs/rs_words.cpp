// Error patterns and chosen differences.
#include "rs_words.h"

#include "rs_model.h"

namespace rstest {

// Produces damage as bytes to XOR into one interleaved codeword, either at random positions or as
// a full 120-byte difference with known syndromes. The differences are independent of the codeword
// they are later applied to.
std::vector<unsigned> distinctPositions(std::mt19937& rng, unsigned count) {
  std::vector<unsigned> all(rsmodel::codewordBytes);
  for (unsigned k = 0; k < all.size(); ++k) all[k] = k;
  // A partial shuffle: step n swaps in one of the entries n..119, so none is drawn twice. The
  // count must not exceed 120, or the modulus becomes zero.
  for (unsigned n = 0; n < count; ++n) std::swap(all[n], all[n + rng() % (all.size() - n)]);
  all.resize(count);
  return all;
}

void addErrors(std::vector<uint8_t>& superframe, uint32_t s, uint32_t i, const std::vector<unsigned>& positions,
               std::mt19937& rng) {
  // The value lies in 1..255, so a chosen byte really changes.
  for (unsigned k : positions) superframe[i + size_t(k) * s] ^= static_cast<uint8_t>(1 + rng() % 255);
}

void addDifference(std::vector<uint8_t>& superframe, uint32_t s, uint32_t i, const std::vector<uint8_t>& difference) {
  for (size_t k = 0; k < rsmodel::codewordBytes; ++k) superframe[i + k * s] ^= difference[k];
}

std::vector<uint8_t> shortenedErrorDifference(uint8_t v, unsigned p) {
  std::vector<uint8_t> monomial(p + 1, 0);  // v x^p, highest power first
  monomial[0] = v;
  // Reducing modulo the generator keeps the syndromes, so a power beyond the codeword can be
  // imitated by ten parity bytes.
  const std::vector<uint8_t> parity = rsmodel::remainder(monomial);
  std::vector<uint8_t> difference(rsmodel::codewordBytes, 0);
  for (unsigned m = 0; m < rsmodel::parityBytes; ++m) difference[rsmodel::dataBytes + m] = parity[m];
  return difference;
}

std::vector<uint8_t> onlyFirstSyndromeDifference(unsigned m) {
  uint8_t h[10] = {1};  // low power first
  // Starts at 1 to leave out the root a^0, which is why S_0 alone survives.
  for (unsigned i = 1; i <= 9; ++i) {
    const uint8_t root = rsmodel::alphaPower(i);
    for (unsigned j = i; j > 0; --j) h[j] = static_cast<uint8_t>(h[j - 1] ^ rsmodel::multiply(h[j], root));
    h[0] = rsmodel::multiply(h[0], root);
  }
  std::vector<uint8_t> difference(rsmodel::codewordBytes, 0);
  // The index stays inside the codeword for m up to 110.
  for (unsigned n = 0; n < 10; ++n) difference[119 - (n + m)] = h[n];  // coefficient of x^(n+m)
  return difference;
}

std::vector<uint8_t> syndromeDifference(const uint8_t syndromes[10]) {
  const std::vector<uint8_t> parity = rsmodel::parityForSyndromes(syndromes);
  std::vector<uint8_t> difference(rsmodel::codewordBytes, 0);
  for (unsigned m = 0; m < rsmodel::parityBytes; ++m) difference[rsmodel::dataBytes + m] = parity[m];
  return difference;
}

}  // namespace rstest
