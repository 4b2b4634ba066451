// Where the NEON kernel keeps its path metrics and puts its decisions, step by
// step (see kernel_neon.cpp): shared by the kernel and its traceback table.
//
// The 64 metrics lie in four registers of 16 lanes. A layout says which state bit
// each of the six position bits holds: positions 0 and 1 are the two bits of the
// register index, positions 2 to 5 the four bits of the lane. A step pairs the two
// registers that differ in state bit 5 (predecessors j and j + 32), so bit 5 must
// be a register bit; its successors 2j + x come out with x where bit 5 was, and
// every other state bit moves up by one. When bit 5 of the new states then lies in
// a lane bit, a transposition of that lane bit with the register bit that holds x
// brings it back (one trn pair per two registers). That gives a cycle of five
// layouts: the step of layout 0 needs no transposition, the steps of layouts 1 to
// 4 one each, of lane bits 3, 2, 1 and 0 in that order (the start layout is chosen
// so that lane bit is the one holding bit 4), and after layout 4 the layout of 0
// comes back with the two register bits swapped, which is a renaming.
#pragma once

#include "viterbi/decoder_core.h"

namespace viterbi {
namespace VITERBI_ISA_NS {
namespace neon_layout {

constexpr unsigned layouts = 5;

struct Layout {
  unsigned stateBit[6];  // the state bit at each position
};

// Layout 0 (the start): register bit 0 holds state bit 5, register bit 1 state
// bit 4, lane bits 0..3 state bits 3, 2, 0 and 1. Of the layouts whose cycle is
// five steps long, this one lets four steps of the five make group 1's branch
// metrics from group 0's with one reversal of lanes (see flipOf).
constexpr Layout layoutOf(unsigned layout) {
  Layout l{{5, 4, 3, 2, 0, 1}};
  for (unsigned p = 0; p < layout; ++p) {
    const unsigned pair = l.stateBit[0] == 5 ? 0 : 1;
    for (unsigned i = 0; i < 6; ++i) l.stateBit[i] = i == pair ? 0 : l.stateBit[i] + 1;
    if (l.stateBit[1 - pair] != 5) {
      unsigned lane = 2;
      while (l.stateBit[lane] != 5) ++lane;
      l.stateBit[lane] = 0;
      l.stateBit[pair] = 5;
    }
    if (p == layouts - 1) {
      const unsigned swapped = l.stateBit[0];
      l.stateBit[0] = l.stateBit[1];
      l.stateBit[1] = swapped;
    }
  }
  return l;
}

// The register bit that pairs the predecessors in a layout (it holds state bit 5).
constexpr unsigned pairBitOf(unsigned layout) { return layoutOf(layout).stateBit[0] == 5 ? 0 : 1; }

// The state in register r, lane `lane` of a layout.
constexpr unsigned stateAt(unsigned layout, unsigned r, unsigned lane) {
  const Layout l = layoutOf(layout);
  const unsigned bits[6] = {r & 1, r >> 1, lane & 1, (lane >> 1) & 1, (lane >> 2) & 1, lane >> 3};
  unsigned state = 0;
  for (unsigned i = 0; i < 6; ++i) state |= bits[i] << l.stateBit[i];
  return state;
}

// The register of the predecessors of group g (the value of the other register
// bit) with state bit 5 equal to `high`.
constexpr unsigned registerOf(unsigned layout, unsigned high, unsigned g) {
  return pairBitOf(layout) == 0 ? (high | g << 1) : (g | high << 1);
}

// Mask k = 2 g + x holds the decisions of successors 2j + x of group g. Four masks
// are folded into a byte's high four bits (bit 7 - k), and the bytes of lanes 2i
// and 2i + 1 into byte i of the word (lane 2i in its low half).
constexpr unsigned wordBitOf(unsigned mask, unsigned lane) { return 8 * (lane >> 1) + 4 * (lane & 1) + 3 - mask; }

// The bit of a step's decision word with each layout that holds the decision of
// each successor state: successors 2j and 2j + 1 of the butterfly in group g,
// lane `lane` (predecessor j with state bit 5 clear) lie in masks 2 g and 2 g + 1.
constexpr LayoutBits makeLayoutBits() {
  static_assert(layouts <= maxLayoutPeriod, "layouts a table holds");
  LayoutBits bits{};
  bits.count = layouts;
  for (unsigned layout = 0; layout < layouts; ++layout)
    for (unsigned g = 0; g < 2; ++g)
      for (unsigned lane = 0; lane < 16; ++lane) {
        const unsigned j = stateAt(layout, registerOf(layout, 0, g), lane);
        for (unsigned x = 0; x < 2; ++x)
          bits.bit[layout][(2 * j + x) & 63] = static_cast<uint8_t>(wordBitOf(2 * g + x, lane));
      }
  return bits;
}

}  // namespace neon_layout

}  // namespace VITERBI_ISA_NS

// The NEON kernel's decision layouts.
extern const TracebackTable neonLayout;

}  // namespace viterbi
