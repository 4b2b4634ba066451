// The precise decoder in plain C++: the kernel of any processor family that has
// none of its own. Each step is written as loops over the 32 butterflies on
// plain arrays, which compilers turn into vector code for whatever the target
// has. Decisions in butterfly order.
#include <cstring>

#include "precise_core.h"
#include "precise_kernels.h"

namespace viterbi {

namespace {

constexpr bool littleEndian() { return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__; }

// masks[k][j]: 255 where code bit k of butterfly j's word is 1 (a symbol's
// distance from it is then symbol XOR 255), else 0. Generator 3 is generator 0.
struct CodeMasks {
  uint16_t masks[3][32];
};
constexpr CodeMasks makeCodeMasks() {
  CodeMasks m{};
  for (unsigned j = 0; j < 32; ++j)
    for (unsigned k = 0; k < 3; ++k) m.masks[k][j] = ((codeWordOf(j) >> k) & 1) ? 255 : 0;
  return m;
}
constexpr CodeMasks codeMasks = makeCodeMasks();

// 32 flags of 0 or 1 as the bits of a word, flag j at bit j: eight at a time, the
// multiplication gathering byte i's bit 0 at bit 56 + i.
inline uint64_t packedBits(const uint8_t flags[32]) {
  uint64_t bits = 0;
  for (unsigned b = 0; b < 4; ++b) {
    uint64_t eight;
    memcpy(&eight, flags + 8 * b, 8);
    if (!littleEndian()) eight = __builtin_bswap64(eight);
    bits |= ((eight * 0x0102040810204080ull) >> 56) << (8 * b);
  }
  return bits;
}

}  // namespace

void forwardPrecisePortable(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  uint64_t* decisions = workspace.decisions;
  constexpr PreciseStartMetrics start = makePreciseStartMetrics();
  uint16_t pm[64];
  memcpy(pm, start.words, sizeof pm);
  for (unsigned t = 0; t < stepCount; ++t) {
    const uint16_t s0 = static_cast<uint16_t>(clampedSymbol(softSymbols[4 * t]));
    const uint16_t s1 = static_cast<uint16_t>(clampedSymbol(softSymbols[4 * t + 1]));
    const uint16_t s2 = static_cast<uint16_t>(clampedSymbol(softSymbols[4 * t + 2]));
    const uint16_t s3 = static_cast<uint16_t>(clampedSymbol(softSymbols[4 * t + 3]));
    uint16_t even[32], odd[32];
    uint8_t evenDecision[32], oddDecision[32];
    for (unsigned j = 0; j < 32; ++j) {
      const int16_t bm = static_cast<int16_t>((s0 ^ codeMasks.masks[0][j]) + (s3 ^ codeMasks.masks[0][j]) +
                                              (s1 ^ codeMasks.masks[1][j]) + (s2 ^ codeMasks.masks[2][j]));
      const int16_t bmc = static_cast<int16_t>(preciseMaxBranchMetric - bm);
      const int16_t d = static_cast<int16_t>(pm[j + 32] - pm[j]);
      const int16_t x0 = static_cast<int16_t>(d + bmc), x1 = static_cast<int16_t>(d + bm);
      even[j] = static_cast<uint16_t>(pm[j] + (x0 < bm ? x0 : bm));
      odd[j] = static_cast<uint16_t>(pm[j] + (x1 < bmc ? x1 : bmc));
      evenDecision[j] = x0 < bm;
      oddDecision[j] = x1 < bmc;
    }
    for (unsigned j = 0; j < 32; ++j) {
      pm[2 * j] = even[j];
      pm[2 * j + 1] = odd[j];
    }
    decisions[t] = packedBits(evenDecision) | packedBits(oddDecision) << 32;
  }
}

}  // namespace viterbi
