// Scalar model of the precise decoder: one state at a time, exact metrics.
#include "precise_model.h"

#include <algorithm>

#include "viterbi_model.h"

namespace model {

namespace {
int32_t clampSymbol(int32_t v) { return std::min(std::max(v, 0), 255); }
}  // namespace

// Symbols must already lie in 0..255, or the unsigned subtraction wraps. Register 1 gives code
// bits 1, 1, 1, 1, so symbols 255, 255, 255, 0 cost 0 + 0 + 0 + 255 = 255.
unsigned preciseBranchMetric(unsigned reg, const int32_t* s) {
  unsigned sum = 0;
  for (unsigned k = 0; k < 4; ++k) {
    const unsigned v = static_cast<unsigned>(s[k]);
    sum += parity(generators[k] & reg) ? 255 - v : v;
  }
  return sum;
}

PreciseTrellis preciseTrellis(unsigned frameBits, const int32_t* symbols) {
  const unsigned steps = frameBits + 6;
  PreciseTrellis trellis;
  trellis.decisions.resize(steps);
  std::vector<int64_t> pm(64, preciseStartPenalty), next(64);
  pm[0] = 0;
  for (unsigned t = 0; t < steps; ++t) {
    int32_t stepSymbols[4];
    for (unsigned k = 0; k < 4; ++k) stepSymbols[k] = clampSymbol(symbols[4 * t + k]);
    uint64_t word = 0;
    for (unsigned s = 0; s < 64; ++s) {
      // The two predecessors differ only in their oldest bit: state 5 is reached from 2 and 34,
      // with register values 5 and 69.
      const unsigned lower = s >> 1, upper = lower + 32;
      const int64_t a = pm[lower] + preciseBranchMetric((lower << 1 | (s & 1)) & 0x7F, stepSymbols);
      const int64_t b = pm[upper] + preciseBranchMetric((upper << 1 | (s & 1)) & 0x7F, stepSymbols);
      next[s] = std::min(a, b);
      if (b < a) word |= uint64_t{1} << s;
    }
    trellis.decisions[t] = word;
    pm.swap(next);
  }
  trellis.finalMetrics = pm;
  return trellis;
}

void preciseDecode(unsigned frameBits, const int32_t* symbols, uint8_t* out) {
  const std::vector<uint64_t> decisions = preciseTrellis(frameBits, symbols).decisions;
  unsigned r = 0;
  for (int t = static_cast<int>(frameBits) - 1; t >= 0; --t) {
    const unsigned s = r >> 2;
    // The decision of step t + 6 is the bit leaving the six-bit state there, which is the
    // information bit of step t.
    const unsigned d = (decisions[t + 6] >> s) & 1;
    r = ((d << 7) | (r >> 1)) & 0xFF;
    // Each byte is rewritten until t is a multiple of 8, when r holds bits t to t + 7, most
    // significant first. With 10 bits, the last byte ends with bits 8 and 9 on top and zeros
    // below, since r starts at 0.
    out[t / 8] = static_cast<uint8_t>(r);
  }
}

// Uses the trellis's own clamping and branch metric, so totals compare directly with
// finalMetrics[0].
int64_t precisePathMetric(const std::vector<uint8_t>& bits, const int32_t* symbols) {
  int64_t total = 0;
  unsigned reg = 0;
  for (size_t t = 0; t < bits.size() + 6; ++t) {
    reg = ((reg << 1) | (t < bits.size() ? bits[t] & 1 : 0)) & 0x7F;
    int32_t stepSymbols[4];
    for (unsigned k = 0; k < 4; ++k) stepSymbols[k] = clampSymbol(symbols[4 * t + k]);
    total += preciseBranchMetric(reg, stepSymbols);
  }
  return total;
}

}  // namespace model
