// The decoder in plain C++, one butterfly at a time: the variant that runs on
// every processor, and the one left where no vector unit can run (an ARMv7 without
// NEON). Decisions in butterfly order, as the 128-bit kernels store them.
#include <cstring>

#include "portable_kernel.h"

namespace viterbi {

namespace {

inline unsigned clampSymbol(int32_t value) {
  return value < 0 ? 0u : value > 255 ? 255u : static_cast<unsigned>(value);
}

inline unsigned roundingAverage(unsigned a, unsigned b) { return (a + b + 1) >> 1; }

inline uint8_t saturatingAdd(unsigned a, unsigned b) {
  const unsigned sum = a + b;
  return static_cast<uint8_t>(sum > 255 ? 255 : sum);
}

// The eight branch metrics of one step, by code word c (bit k the code bit of
// generator k; generator 3 equals generator 0): avg(avg(d0, d1), avg(d2, d3)) >> 2.
inline void stepMetrics(const int32_t* symbols, uint8_t metrics[8]) {
  unsigned distance[4][2];
#pragma GCC unroll 4
  for (unsigned k = 0; k < 4; ++k) {
    const unsigned s = clampSymbol(symbols[k]);
    distance[k][0] = s;
    distance[k][1] = 255 - s;
  }
#pragma GCC unroll 8
  for (unsigned c = 0; c < 8; ++c) {
    const unsigned c0 = c & 1, c1 = (c >> 1) & 1, c2 = (c >> 2) & 1;
    metrics[c] = static_cast<uint8_t>(roundingAverage(roundingAverage(distance[0][c0], distance[1][c1]),
                                                      roundingAverage(distance[2][c2], distance[3][c0])) >>
                                      2);
  }
}

constexpr SpreadIndex codeWords = makeSpreadIndex();
constexpr InitialMetrics initialMetrics = makeInitialMetrics();

// Subtracts the least metric from every one; out of line, as it is rare.
__attribute__((noinline)) void renormalise(uint8_t metrics[64]) {
  uint8_t least = metrics[0];
  for (unsigned s = 1; s < 64; ++s) least = metrics[s] < least ? metrics[s] : least;
  for (unsigned s = 0; s < 64; ++s) metrics[s] = static_cast<uint8_t>(metrics[s] - least);
}

}  // namespace

// Successor 2j + x of butterfly j takes its survivor from j (decision 0) or from
// j + 32 (decision 1, also on a tie of the saturated candidates).
void forwardPortable(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  uint64_t* decisions = workspace.decisions;
  uint8_t pm[64], next[64];
  memcpy(pm, initialMetrics.bytes, sizeof pm);
  for (unsigned t = 0; t < stepCount; ++t) {
#ifdef VITERBI_COST_MARKERS
    // One step as scripts/arm-cost.sh estimates it.
    asm volatile("# LLVM-MCA-BEGIN portable");
#endif
    uint8_t metrics[8];
    stepMetrics(softSymbols + 4 * size_t{t}, metrics);
    uint32_t even = 0, odd = 0;
#pragma GCC unroll 32
    for (unsigned j = 0; j < 32; ++j) {
      const unsigned bm = metrics[codeWords.bytes[j]], complement = 63 - bm;
      const uint8_t evenLow = saturatingAdd(pm[j], bm), evenHigh = saturatingAdd(pm[j + 32], complement);
      const uint8_t oddLow = saturatingAdd(pm[j], complement), oddHigh = saturatingAdd(pm[j + 32], bm);
      next[2 * j] = evenHigh <= evenLow ? evenHigh : evenLow;
      next[2 * j + 1] = oddHigh <= oddLow ? oddHigh : oddLow;
      even |= static_cast<uint32_t>(evenHigh <= evenLow) << j;
      odd |= static_cast<uint32_t>(oddHigh <= oddLow) << j;
    }
    decisions[t] = even | uint64_t{odd} << 32;
    if (next[0] > renormalisationThreshold) renormalise(next);
    memcpy(pm, next, sizeof pm);
#ifdef VITERBI_COST_MARKERS
    asm volatile("# LLVM-MCA-END portable");
#endif
  }
}

}  // namespace viterbi
