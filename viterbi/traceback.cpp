// The portable traceback: one bit after the other from the end of the frame, in
// plain C++. It gives the bits every faster traceback must give, and is the one a
// kernel uses when its family has no faster one.
//
// The decoded bits are kept in a shift register: after bit t, bit 0 holds x_t,
// bit 1 x_t+1 and so on, so its six low bits are the state of one step earlier
// with its bits reversed, which the table turns into the position of that state's
// decision in the next word, whatever layout the kernel stored it in.
#include "decoder_core.h"

namespace viterbi {

constexpr TracebackTable butterflyOrderLayout = makeTracebackTable(5, butterflyOrderBitOf);

void traceBackPortable(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table,
                       uint8_t* outputBits) {
  // The decision of bit t sits in the word of step t + 6.
  const uint64_t* words = decisions + tailSteps;
  uint64_t history = 0;  // state 0 after the last tail step
  const unsigned bytes = (frameBits + 7) / 8;
  for (unsigned m = bytes; m-- > 0;) {
    // A partial last byte comes first: its bits past the frame are the zeros the
    // register started with.
    const unsigned high = 8 * m + 8 < frameBits ? 8 * m + 8 : frameBits;
    // Bit 8m + i reads row (8m + 6) mod period + i: the table repeats its rows past
    // the period, so one division a byte finds them all.
    const uint8_t(*rows)[256] = table.rows + (8 * m + tailSteps) % table.period;
    const uint64_t* byteWords = words + 8 * m;
#pragma GCC unroll 8
    for (unsigned i = high - 8 * m; i-- > 0;) {
      const unsigned position = rows[i][history & 255];
      history = history << 1 | ((byteWords[i] >> position) & 1);
    }
    outputBits[m] = table.reversedBytes[history & 255];
  }
}

}  // namespace viterbi
