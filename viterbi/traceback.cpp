// The decision buffer, the traceback tables and the traceback that every variant
// shares.
//
// The traceback keeps the decoded bits in a shift register: after bit t, bit 0
// holds x_t, bit 1 x_t+1 and so on, so its six low bits are the state of one step
// earlier with its bits reversed. A table turns them into the position of that
// state's decision in the next word, whatever layout the kernel stored it in, and
// the decision enters the register with one bt and one adc (or rcl, when the
// register is kept to one byte).
//
// That chain is serial, so the frame is cut into segments traced side by side.
// Only the top one starts from the known state 0; each lower one starts from an
// arbitrary state far enough above its segment for the survivor paths to have
// merged, which is checked against the exact state that the segment above ends
// in. A segment whose guess was wrong is traced again from the exact state, so
// the output is always that of one trace from the end.
#include "decoder_core.h"

namespace viterbi {

alignas(64) uint64_t decisionBuffer[maxSteps];

namespace {

constexpr unsigned reversed(unsigned value, unsigned bits) {
  unsigned result = 0;
  for (unsigned i = 0; i < bits; ++i) result |= ((value >> i) & 1) << (bits - 1 - i);
  return result;
}

constexpr TracebackTable makeTable(bool cycling) {
  TracebackTable table{};
  for (unsigned row = 0; row < 12; ++row)
    for (unsigned history = 0; history < 256; ++history) {
      const unsigned state = reversed(history & 63, 6);
      const unsigned j = state >> 1;
      const unsigned lane = cycling ? cyclingLaneOf(row % cyclingLayouts, j) : j;
      table.rows[row][history] = static_cast<uint8_t>(32 * (state & 1) + lane);
    }
  for (unsigned b = 0; b < 256; ++b) table.reversedBytes[b] = static_cast<uint8_t>(reversed(b, 8));
  return table;
}

// Bit t: `row` is the row of its step's layout, `word` its decision word.
inline void traceBit(const uint8_t* row, uint64_t word, uint64_t& history) {
  const uint64_t position = row[history & 255];
  __asm__("btq %[position], %[word]\n\t"
          "adcq %[history], %[history]"
          : [history] "+r"(history)
          : [word] "r"(word), [position] "r"(position)
          : "cc");
}

// The decision of bit t sits in the word of step t + 6; words[t] is that word.
inline const uint8_t* rowOf(const TracebackTable& table, unsigned t) {
  return table.rows[(t + tailSteps) % cyclingLayouts];
}

// Bytes high - 1 down to low, one bit after the other.
void traceBytes(const uint64_t* words, const TracebackTable& table, unsigned low, unsigned high,
                uint64_t& history, uint8_t* outputBits) {
  for (unsigned m = high; m-- > low;) {
    for (unsigned t = 8 * m + 8; t-- > 8 * m;) traceBit(rowOf(table, t), words[t], history);
    outputBits[m] = table.reversedBytes[history & 255];
  }
}

constexpr unsigned mergeBytes = 10;  // least run of a guessed chain before it writes (80 bits)

// One chain: the history of its path (one byte; its upper bits stay zero), the
// words of its current byte m (words[8m]..), where that byte goes, and the table
// row of the byte's first bit.
struct Chain {
  uint64_t history;
  const uint64_t* words;
  uint8_t* output;
  const uint8_t* baseRow;
};

// Bit i (i = 0..7) of a chain's byte m is bit 8m + 7 - i, with the table row
// baseRow - 256 i (rows repeat with period 5).
template <unsigned i>
inline void traceChainBit(const Chain& chain, uint64_t& history) {
  const uint64_t position = (chain.baseRow - 256 * i)[history];
  __asm__("btq %[position], %[word]\n\t"
          "rclb $1, %b[history]"
          : [history] "+q"(history)
          : [word] "r"(chain.words[7 - i]), [position] "r"(position)
          : "cc");
}

// The row of the first bit of byte m: layout (8m + 13) mod 5, as a row 7..11.
inline const uint8_t* baseRowOf(const TracebackTable& table, unsigned m) {
  return table.rows[7 + (8 * m + 6) % cyclingLayouts];
}

// Bytes 0..fullBytes - 1 by `chains` chains side by side, from the exact history
// at byte fullBytes. Chain 0 takes the top `rounds` bytes from the exact state;
// chain k > 0 takes the `segment` bytes below chain k - 1's, after a run of at
// least mergeBytes bytes from an arbitrary state.
template <unsigned chains>
void traceSegments(const uint64_t* words, const TracebackTable& table, unsigned fullBytes, uint64_t exact,
                   uint8_t* outputBits) {
  const unsigned segment = (fullBytes - mergeBytes) / chains;
  const unsigned rounds = fullBytes - (chains - 1) * segment;
  const unsigned warmUp = rounds - segment;  // rounds before chains k > 0 write
  Chain chain[chains];
  for (unsigned k = 0; k < chains; ++k) {
    const unsigned first = fullBytes - 1 - k * segment;
    chain[k] = {k == 0 ? exact & 255 : 0, words + 8 * first, outputBits + first, baseRowOf(table, first)};
  }
  auto round = [&](bool guessesWrite) {
    uint64_t history[chains];
    for (unsigned k = 0; k < chains; ++k) history[k] = chain[k].history;
    // Bit by bit across the chains, so that their dependency chains overlap.
    for (unsigned k = 0; k < chains; ++k) traceChainBit<0>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<1>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<2>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<3>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<4>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<5>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<6>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) traceChainBit<7>(chain[k], history[k]);
    for (unsigned k = 0; k < chains; ++k) {
      if (k == 0 || guessesWrite) *chain[k].output = table.reversedBytes[history[k]];
      chain[k].history = history[k];
      chain[k].words -= 8;
      --chain[k].output;
      // Byte m - 1 starts 8 layouts earlier: 3 rows down, within 7..11.
      chain[k].baseRow += chain[k].baseRow >= table.rows[10] ? -3 * 256 : 2 * 256;
    }
  };
  for (unsigned r = 0; r < warmUp; ++r) round(false);
  uint64_t guess[chains];
  for (unsigned k = 1; k < chains; ++k) guess[k] = chain[k].history;
  for (unsigned r = warmUp; r < rounds; ++r) round(true);
  // A guessed segment is exact when it began in the state where the one above ended.
  exact = chain[0].history;
  for (unsigned k = 1; k < chains; ++k) {
    const unsigned high = fullBytes - rounds - (k - 1) * segment;
    if ((guess[k] & 63) != (exact & 63)) {
      traceBytes(words, table, high - segment, high, exact, outputBits);
    } else {
      exact = chain[k].history;
    }
  }
}

}  // namespace

constexpr TracebackTable butterflyOrderTable = makeTable(false);
constexpr TracebackTable cyclingLayoutTable = makeTable(true);

void traceBack(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table, uint8_t* outputBits) {
  const uint64_t* words = decisions + tailSteps;
  uint64_t history = 0;  // state 0 after the last tail step
  const unsigned fullBytes = frameBits / 8;
  if (frameBits % 8 != 0) {  // the partial last byte; bits past the frame are the zero tail
    for (unsigned t = frameBits; t-- > 8 * fullBytes;) traceBit(rowOf(table, t), words[t], history);
    outputBits[fullBytes] = table.reversedBytes[history & 255];
  }
  if (fullBytes >= mergeBytes + 6 * 4) {
    traceSegments<6>(words, table, fullBytes, history, outputBits);
  } else if (fullBytes >= mergeBytes + 3 * 4) {
    traceSegments<3>(words, table, fullBytes, history, outputBits);
  } else {
    traceBytes(words, table, 0, fullBytes, history, outputBits);
  }
}

}  // namespace viterbi
