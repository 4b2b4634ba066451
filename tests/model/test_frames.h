// Test frames: random information bits, their code, and soft symbols with noise.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace model {

struct TestFrame {
  std::vector<uint8_t> bits;        // information bits, one per byte
  std::vector<int32_t> symbols;     // 4 * (bits + 6) soft symbols
  std::vector<uint8_t> packedBits;  // ceil(bits / 8) bytes, most significant first
};

std::vector<uint8_t> randomBits(unsigned count, std::mt19937& rng);

// Noiseless symbols: `one` for a code bit 1, `zero` for a 0.
TestFrame cleanFrame(unsigned frameBits, int32_t one, int32_t zero, std::mt19937& rng);
// The benchmark's channel: amplitude 0.9988 at 32 soft units per unit, plus
// Gaussian noise of `sigma` units, truncated and clamped to 0..255.
TestFrame noisyFrame(unsigned frameBits, double sigma, std::mt19937& rng);
// Symbols drawn uniformly from [low, high], no code behind them.
std::vector<int32_t> randomSymbols(unsigned frameBits, int32_t low, int32_t high, std::mt19937& rng);

}  // namespace model
