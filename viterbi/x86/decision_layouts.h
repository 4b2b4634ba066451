// Where the AVX2 and AVX512F kernels put their decisions: layouts of the path
// metrics that change from step to step (see their kernel files). The 128-bit
// kernels keep butterfly order (decoder_core.h).
#pragma once

#include "viterbi/decoder_core.h"

namespace viterbi {

// The tables of the two families of layouts below.
extern const TracebackTable cyclingLayout;
extern const TracebackTable rotatingLayout;

namespace VITERBI_ISA_NS {

// The lane of butterfly j in the AVX2 kernel's layouts: in layout k < 4 the lane's
// top bit is bit k of j and its other four bits are the other bits of j, highest
// first; layout 4 is butterfly order. Step u has layout u mod 5, and the decision
// of successor 2j + x is bit 32x + lane.
constexpr unsigned cyclingLayouts = 5;
constexpr unsigned cyclingLaneOf(unsigned layout, unsigned j) {
  if (layout == 4) return j;
  const unsigned others = ((j >> (layout + 1)) << layout) | (j & ((1u << layout) - 1));
  return ((j >> layout) & 1) << 4 | others;
}
constexpr unsigned cyclingBitOf(unsigned layout, unsigned state) {
  return 32 * (state & 1) + cyclingLaneOf(layout, state >> 1);
}

// The AVX512F kernel's layouts: in phase p = step mod 6 the decision of successor
// s is bit rotr6(s, p + 1) of the step's word, s with its six bits rotated right
// by p + 1.
constexpr unsigned rotatingLayouts = 6;
constexpr unsigned rotatingBitOf(unsigned phase, unsigned state) {
  const unsigned r = (phase + 1) % rotatingLayouts;
  return ((state >> r) | (state << (6 - r))) & 63;
}

}  // namespace VITERBI_ISA_NS
}  // namespace viterbi
