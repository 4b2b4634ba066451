// The decoder in plain C++, one butterfly at a time: the variant that runs on
// every processor, and the one left where no vector unit can run (an ARMv7 without
// NEON). Decisions in butterfly order, as the 128-bit kernels store them. The
// eight branch metrics of every step are worked out first, as the vector kernels
// do, and the steps run on the chain driver.
#include <cstring>

#include "chain_pass.h"
#include "portable_kernel.h"

namespace viterbi {

namespace {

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
    const unsigned s = clampedSymbol(symbols[k]);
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

// The kernel as the chain driver (chain_pass.h) runs it: all 64 metrics in one
// "vector" of bytes in state order, one step a pass, one chain.
struct PortableKernel : OneChain {
  struct Vec {
    uint8_t state[64];
  };
  static constexpr unsigned vectors = 1;
  static constexpr unsigned phases = 1;
  static constexpr unsigned unit = 1;
  static constexpr unsigned recordBytes = 8;  // bm of the eight code words of a step
  static constexpr unsigned blockSteps = 1;
  struct Constants {};
  static Constants makeConstants() { return {}; }

  // Successor 2j + x of butterfly j takes its survivor from j (decision 0) or from
  // j + 32 (decision 1, also on a tie of the saturated candidates).
  template <unsigned>
  static void step(Vec metrics[vectors], const uint8_t* record, const Constants&, uint64_t* decisionWord) {
#ifdef VITERBI_COST_MARKERS
    // One step as scripts/arm-cost.sh estimates it.
    asm volatile("# LLVM-MCA-BEGIN portable" : : : "memory");
#endif
    const uint8_t* pm = metrics[0].state;
    uint8_t next[64];
    uint32_t even = 0, odd = 0;
#pragma GCC unroll 32
    for (unsigned j = 0; j < 32; ++j) {
      const unsigned bm = record[codeWords.bytes[j]], complement = 63 - bm;
      const uint8_t evenLow = saturatingAdd(pm[j], bm), evenHigh = saturatingAdd(pm[j + 32], complement);
      const uint8_t oddLow = saturatingAdd(pm[j], complement), oddHigh = saturatingAdd(pm[j + 32], bm);
      next[2 * j] = evenHigh <= evenLow ? evenHigh : evenLow;
      next[2 * j + 1] = oddHigh <= oddLow ? oddHigh : oddLow;
      even |= static_cast<uint32_t>(evenHigh <= evenLow) << j;
      odd |= static_cast<uint32_t>(oddHigh <= oddLow) << j;
    }
    *decisionWord = even | uint64_t{odd} << 32;
    if (next[0] > renormalisationThreshold) renormalise(next);
    memcpy(metrics[0].state, next, sizeof next);
#ifdef VITERBI_COST_MARKERS
    asm volatile("# LLVM-MCA-END portable" : : : "memory");
#endif
  }
  static void allRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records) {
    for (unsigned t = 0; t < stepCount; ++t) {
#ifdef VITERBI_COST_MARKERS
      asm volatile("# LLVM-MCA-BEGIN portable-records" : : : "memory");
#endif
      stepMetrics(softSymbols + 4 * size_t{t}, records + recordBytes * t);
#ifdef VITERBI_COST_MARKERS
      asm volatile("# LLVM-MCA-END portable-records" : : : "memory");
#endif
    }
  }
  static void startMetrics(Vec metrics[vectors]) { memcpy(metrics[0].state, initialMetrics.bytes, 64); }
  static Vec zero() { return {}; }
  static bool equal(const Vec& a, const Vec& b) { return memcmp(a.state, b.state, sizeof a.state) == 0; }
};

}  // namespace

void forwardPortable(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<PortableKernel>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
