// Floating-point Viterbi decoder: 32 butterflies a step on the correlation metric,
// one decision byte per state, traceback from state 0.
#include "unquantised_decoder.h"

#include <string.h>

namespace curve {

namespace {

// Every generator holds the newest and the oldest register bit, so the four
// branches of butterfly j (predecessors j and j + 32, successors 2j and 2j + 1)
// carry the code word of register 2j and its complement. Its metric is the sum
// of sign[k][j] * received value k, sign +1 for a code bit 1; generator 3 equals
// generator 0, so their values are added first.
struct ButterflySigns {
  float g0[32], g1[32], g2[32];
};

constexpr unsigned generators[3] = {0x6D, 0x4F, 0x53};

constexpr float signOf(unsigned generator, unsigned j) {
  unsigned v = generator & (2 * j), p = 0;
  for (; v != 0; v &= v - 1) p ^= 1;
  return p ? 1.0f : -1.0f;
}

constexpr ButterflySigns makeSigns() {
  ButterflySigns s{};
  for (unsigned j = 0; j < 32; ++j) {
    s.g0[j] = signOf(generators[0], j);
    s.g1[j] = signOf(generators[1], j);
    s.g2[j] = signOf(generators[2], j);
  }
  return s;
}

constexpr ButterflySigns signs = makeSigns();

// Metrics grow by a few units a step; subtracting state 0's now and then keeps
// them small, where a float resolves the received values finely.
constexpr unsigned renormalisePeriod = 16;

}  // namespace

void decodeUnquantised(unsigned frameBits, const float* received, uint8_t* workspace, uint8_t* outputBits) {
  const unsigned steps = frameBits + 6;
  // Larger is better. Only state 0 is possible at the start.
  alignas(64) float metrics[64];
  alignas(64) float next[64];
  metrics[0] = 0.0f;
  for (unsigned s = 1; s < 64; ++s) metrics[s] = -1.0e6f;

  for (unsigned t = 0; t < steps; ++t) {
    const float* y = received + 4 * t;
    const float y03 = y[0] + y[3], y1 = y[1], y2 = y[2];
    uint8_t* decisions = workspace + 64 * static_cast<size_t>(t);
    alignas(64) float even[32], odd[32];
    alignas(64) uint8_t evenFrom[32], oddFrom[32];
    for (unsigned j = 0; j < 32; ++j) {
      float m = y03 * signs.g0[j] + y1 * signs.g1[j] + y2 * signs.g2[j];
      float a = metrics[j], b = metrics[j + 32];
      float a0 = a + m, b0 = b - m;  // into state 2j
      float a1 = a - m, b1 = b + m;  // into state 2j + 1
      even[j] = b0 > a0 ? b0 : a0;
      evenFrom[j] = b0 > a0;
      odd[j] = b1 > a1 ? b1 : a1;
      oddFrom[j] = b1 > a1;
    }
    for (unsigned j = 0; j < 32; ++j) {
      next[2 * j] = even[j];
      next[2 * j + 1] = odd[j];
      decisions[2 * j] = evenFrom[j];
      decisions[2 * j + 1] = oddFrom[j];
    }
    if (t % renormalisePeriod == renormalisePeriod - 1) {
      const float base = next[0];
      for (unsigned s = 0; s < 64; ++s) next[s] -= base;
    }
    memcpy(metrics, next, sizeof metrics);
  }

  // State s after step t holds that step's bit at bit 0; its decision says whether
  // the bit leaving the register was 1, which is bit 5 of the state before.
  memset(outputBits, 0, (frameBits + 7) / 8);
  unsigned state = 0;
  for (unsigned t = steps; t-- > 0;) {
    if (t < frameBits && (state & 1)) outputBits[t / 8] |= static_cast<uint8_t>(0x80u >> (t % 8));
    state = (state >> 1) | (static_cast<unsigned>(workspace[64 * static_cast<size_t>(t) + state]) << 5);
  }
}

}  // namespace curve
