// Scalar model of the reference decoder: one state at a time, no tricks.
#include "viterbi_model.h"

#include <algorithm>
#include <cstring>

namespace model {

namespace {
// Metrics stop at 255: 250 + 10 gives 255, not the 4 of a wrapping byte, which would look like a
// very good path.
unsigned saturatingAdd(unsigned a, unsigned b) { return std::min(a + b, 255u); }
unsigned roundingAverage(unsigned a, unsigned b) { return (a + b + 1) >> 1; }
int32_t clampSymbol(int32_t v) { return std::min(std::max(v, 0), 255); }
}  // namespace

// 2 * j is the encoder register for predecessor j and input 0. All generators have bits 0 and 6
// set, so changing the input or taking predecessor j + 32 inverts all four code bits; decisions()
// charges those branches 63 - bm. Lower is better: for j = 0, four zeros give 0 and four 255s give
// 63.
unsigned branchMetric(unsigned j, const int32_t* s) {
  unsigned d[4];
  for (unsigned k = 0; k < 4; ++k) {
    unsigned codeBit = parity(generators[k] & (2 * j));
    unsigned v = static_cast<unsigned>(s[k]);
    d[k] = codeBit ? 255 - v : v;
  }
  return roundingAverage(roundingAverage(d[0], d[1]), roundingAverage(d[2], d[3])) >> 2;
}

std::vector<uint64_t> decisions(unsigned frameBits, const int32_t* symbols) {
  const unsigned steps = frameBits + 6;
  std::vector<uint64_t> decisions(steps);
  unsigned pm[64];
  pm[0] = 0;
  for (unsigned s = 1; s < 64; ++s) pm[s] = 63;
  for (unsigned t = 0; t < steps; ++t) {
    int32_t stepSymbols[4];
    for (unsigned k = 0; k < 4; ++k) stepSymbols[k] = clampSymbol(symbols[4 * t + k]);
    unsigned next[64];
    uint64_t word = 0;
    for (unsigned j = 0; j < 32; ++j) {
      unsigned bm = branchMetric(j, stepSymbols);
      unsigned cm = 63 - bm;
      unsigned candidates[2][2] = {{saturatingAdd(pm[j], bm), saturatingAdd(pm[j + 32], cm)},
                                   {saturatingAdd(pm[j], cm), saturatingAdd(pm[j + 32], bm)}};
      for (unsigned odd = 0; odd < 2; ++odd) {
        unsigned a = candidates[odd][0], b = candidates[odd][1];
        unsigned best = std::min(a, b);
        next[2 * j + odd] = best;
        // A tie sets the bit, choosing predecessor j + 32.
        if (b == best) word |= uint64_t{1} << (2 * j + odd);
      }
    }
    decisions[t] = word;
    // Only state 0 is tested, but the minimum over all states is subtracted, which keeps their
    // differences and leaves room below 255.
    if (next[0] > 150) {
      unsigned minimum = *std::min_element(next, next + 64);
      for (unsigned& m : next) m -= minimum;
    }
    std::memcpy(pm, next, sizeof pm);
  }
  return decisions;
}

void decode(unsigned frameBits, const int32_t* symbols, uint8_t* out) {
  const std::vector<uint64_t> decisions = model::decisions(frameBits, symbols);
  // The tail ends in state 0, so the traceback starts there. Bits 2 to 7 of r hold the state, and
  // the decision at step t + 6 is information bit t.
  unsigned r = 0;
  for (int t = static_cast<int>(frameBits) - 1; t >= 0; --t) {
    unsigned s = r >> 2;
    unsigned d = (decisions[t + 6] >> s) & 1;
    r = ((d << 7) | (r >> 1)) & 0xFF;
    // Each byte is rewritten until t is a multiple of 8, when r holds bits t to t + 7, the first
    // in bit 7. Bits past the frame's end stay 0.
    out[t / 8] = static_cast<uint8_t>(r);
  }
}

std::vector<uint8_t> encode(const std::vector<uint8_t>& bits) {
  std::vector<uint8_t> code;
  unsigned reg = 0;
  for (size_t t = 0; t < bits.size() + 6; ++t) {
    unsigned x = t < bits.size() ? bits[t] & 1 : 0;
    reg = ((reg << 1) | x) & 0x7F;
    for (unsigned k = 0; k < 4; ++k) code.push_back(static_cast<uint8_t>(parity(generators[k] & reg)));
  }
  return code;
}

std::vector<uint8_t> pack(const std::vector<uint8_t>& bits) {
  std::vector<uint8_t> bytes((bits.size() + 7) / 8, 0);
  for (size_t t = 0; t < bits.size(); ++t)
    if (bits[t]) bytes[t / 8] |= static_cast<uint8_t>(0x80 >> (t % 8));
  return bytes;
}

}  // namespace model
