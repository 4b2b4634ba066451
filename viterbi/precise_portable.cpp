// The precise decoder in plain C++, one butterfly at a time: the kernel of any
// processor family that has none of its own. Decisions in butterfly order.
#include <cstring>

#include "precise_core.h"
#include "precise_kernels.h"

namespace viterbi {

namespace {
constexpr unsigned naturalOrder[8] = {0, 1, 2, 3, 4, 5, 6, 7};
}  // namespace

void forwardPrecisePortable(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  uint64_t* decisions = workspace.decisions;
  constexpr PreciseStartMetrics start = makePreciseStartMetrics();
  uint16_t pm[64], next[64];
  memcpy(pm, start.words, sizeof pm);
  for (unsigned t = 0; t < stepCount; ++t) {
    uint16_t record[8];
    preciseRecord(softSymbols + 4 * t, naturalOrder, 8, record);
    uint32_t even = 0, odd = 0;
    for (unsigned j = 0; j < 32; ++j) {
      const unsigned c = codeWordOf(j);
      const int32_t bm = record[c], bmc = record[c ^ 7];
      const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(pm[j + 32] - pm[j]));
      const int32_t x0 = d + bmc, x1 = d + bm;
      next[2 * j] = static_cast<uint16_t>(pm[j] + (x0 < bm ? x0 : bm));
      next[2 * j + 1] = static_cast<uint16_t>(pm[j] + (x1 < bmc ? x1 : bmc));
      even |= static_cast<uint32_t>(x0 < bm) << j;
      odd |= static_cast<uint32_t>(x1 < bmc) << j;
    }
    decisions[t] = even | uint64_t{odd} << 32;
    memcpy(pm, next, sizeof pm);
  }
}

}  // namespace viterbi
