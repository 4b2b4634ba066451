// What every variant of the precise decoder (deconvolvePrecise) shares: its
// branch metric, its path metrics and why 16 bits of them suffice, and the
// per-step records of branch metrics that its kernels spread over the butterflies.
//
// Branch metric: the sum of the four symbols' distances from the code bits of a
// branch, 0..1020, nothing averaged or shifted away. Path metrics: 16 bits that
// wrap, compared only through differences read as signed 16-bit numbers, with no
// renormalisation. That is exact because the spread of the metrics stays small:
//   - any state s can be reached from any state u in exactly six steps (shift in
//     the six bits of s), so after step t >= 6, M_t(s) <= M_(t-6)(u) + 6 * 1020 for
//     every u, in particular for the u with the least metric; and since branch
//     metrics are never negative, every M_t(s') >= min_u M_(t-6)(u). So any two
//     metrics differ by at most 6 * 1020 = 6120.
//   - before step 6 the metrics lie between 0 and startPenalty + 6 * 1020 = 12264.
// The kernels form pm[j + 32] - pm[j] plus one branch metric (at most 12264 + 1020
// = 13284 < 32768 in size), so the wrapped 16-bit differences are the true ones.
//
// A step, for butterfly j (predecessors j and j + 32, successors 2j and 2j + 1)
// with bm the metric of the code word of register 2j and bmc = 1020 - bm its
// complement's:
//   D = pm[j + 32] - pm[j]
//   new[2j]     = pm[j] + min(D + bmc, bm),  decision 1 when D + bmc < bm
//   new[2j + 1] = pm[j] + min(D + bm, bmc),  decision 1 when D + bm < bmc
// so the upper predecessor j + 32 wins only when it is strictly better: on a tie
// the lower one, j, survives. No branch depends on the data.
#pragma once

#include <cstdint>

#include "decoder_core.h"
#include "viterbi/isa.h"

namespace viterbi {
namespace VITERBI_ISA_NS {

constexpr unsigned preciseMaxBranchMetric = 4 * 255;
// Start metric of every state but 0: more than six steps' worth of the largest
// branch metric, so that by step 6 every survivor starts in state 0 (a decoder
// that knows the start state).
constexpr unsigned preciseStartPenalty = 6144;
static_assert(preciseStartPenalty > 6 * preciseMaxBranchMetric, "no survivor from another start state");
static_assert(preciseStartPenalty + 7 * preciseMaxBranchMetric < 32768, "wrapped differences are exact");

// The branch metrics of the eight code words (bit k of a code word is the code
// bit of generator k; generator 3 equals generator 0) for every lane at once, from
// the clamped symbols s0..s3 of the lanes' steps, with the 16-bit add, subtract
// and broadcast of the vector ops V: word c's metric in byWord[c].
template <class V>
__attribute__((always_inline)) inline void codeWordMetrics(typename V::Vec s0, typename V::Vec s1,
                                                           typename V::Vec s2, typename V::Vec s3,
                                                           typename V::Vec byWord[8]) {
  using Vec = typename V::Vec;
  const Vec a = V::add(s0, s3);  // generator 3 is generator 0: one code bit
  const Vec a1 = V::sub(V::set1(510), a);
  const Vec b1 = V::sub(V::set1(255), s1), c1 = V::sub(V::set1(255), s2);
  const Vec ab[4] = {V::add(a, s1), V::add(a1, s1), V::add(a, b1), V::add(a1, b1)};
  for (unsigned c = 0; c < 8; ++c) byWord[c] = V::add(ab[c & 3], (c & 4) ? c1 : s2);
}

// Path metrics at the start of a frame: state 0 at 0, the others at
// preciseStartPenalty; makePreciseStartMetrics gives them in state order.
struct PreciseStartMetrics {
  alignas(64) uint16_t words[64];
};
constexpr PreciseStartMetrics makePreciseStartMetrics() {
  PreciseStartMetrics start{};
  for (unsigned s = 1; s < 64; ++s) start.words[s] = preciseStartPenalty;
  return start;
}

}  // namespace VITERBI_ISA_NS
}  // namespace viterbi
