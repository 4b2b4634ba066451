// A plain scalar model of deconvolvePrecise, written straight from its rules: a
// true Viterbi decoder of the full-resolution metric, with exact (wide) path
// metrics, that every precise variant is compared with byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace model {

// Branch metric of register value `reg` (7 bits, newest bit at bit 0) for one
// step's four symbols (already 0..255): the sum of the four symbols' distances
// from its code bits, 0..1020.
unsigned preciseBranchMetric(unsigned reg, const int32_t* stepSymbols);

// Start metric of every state but 0: more than six steps' worth of the largest
// branch metric, so that no path from another state ever survives.
constexpr int64_t preciseStartPenalty = 6144;

struct PreciseTrellis {
  std::vector<uint64_t> decisions;  // one word per step: bit s is 1 where state s's
                                    // survivor came from predecessor (s >> 1) + 32
  std::vector<int64_t> finalMetrics;  // the 64 path metrics after the last step
};

// The forward pass over frameBits + 6 steps (symbols clamped to 0..255). Each
// successor takes the predecessor with the smaller candidate; on a tie the lower
// predecessor (s >> 1) wins.
PreciseTrellis preciseTrellis(unsigned frameBits, const int32_t* symbols);

// Decodes frameBits bits into ceil(frameBits / 8) bytes of `out`, traced back from
// state 0 after the last tail step.
void preciseDecode(unsigned frameBits, const int32_t* symbols, uint8_t* out);

// The total metric of the path that the information bits `bits` (then six zero
// tail bits) take through the trellis from state 0.
int64_t precisePathMetric(const std::vector<uint8_t>& bits, const int32_t* symbols);

}  // namespace model
