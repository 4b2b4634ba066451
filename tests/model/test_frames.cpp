// Test frame makers.
#include "test_frames.h"

#include <algorithm>
#include <cmath>

#include "viterbi_model.h"

namespace model {

std::vector<uint8_t> randomBits(unsigned count, std::mt19937& rng) {
  std::vector<uint8_t> bits(count);
  for (auto& bit : bits) bit = static_cast<uint8_t>(rng() & 1);
  return bits;
}

// Leaves symbols empty for the caller to fill. The bits are the first draws from rng, so equal
// seeds and lengths give a clean and a noisy frame the same information bits.
static TestFrame frameFor(unsigned frameBits, std::mt19937& rng) {
  TestFrame frame;
  frame.bits = randomBits(frameBits, rng);
  frame.packedBits = pack(frame.bits);
  return frame;
}

TestFrame cleanFrame(unsigned frameBits, int32_t one, int32_t zero, std::mt19937& rng) {
  TestFrame frame = frameFor(frameBits, rng);
  for (uint8_t c : encode(frame.bits)) frame.symbols.push_back(c ? one : zero);
  return frame;
}

TestFrame noisyFrame(unsigned frameBits, double sigma, std::mt19937& rng) {
  TestFrame frame = frameFor(frameBits, rng);
  std::normal_distribution<double> noise(0.0, sigma);
  for (uint8_t c : encode(frame.bits)) {
    // The centres lie about 31.96 either side of 127.5: near 159.46 for a code bit 1 and 95.54 for
    // a 0.
    double x = (c ? 0.9988148764833449 : -0.9988148764833449) * 32.0 + noise(rng) + 127.5;
    // The cast drops the fraction before the clamp, so 159.9 becomes 159 and -3.2 becomes 0.
    frame.symbols.push_back(std::min(std::max(static_cast<int32_t>(x), 0), 255));
  }
  return frame;
}

std::vector<int32_t> randomSymbols(unsigned frameBits, int32_t low, int32_t high, std::mt19937& rng) {
  std::uniform_int_distribution<int32_t> value(low, high);
  std::vector<int32_t> symbols(4 * (frameBits + 6));
  for (auto& s : symbols) s = value(rng);
  return symbols;
}

}  // namespace model
