// The decision buffer, the traceback tables and the traceback that every variant
// shares.
//
// The traceback keeps the decoded bits in a shift register: after bit t, bit 0
// holds x_t, bit 1 x_t+1 and so on, so its six low bits are the state of one step
// earlier with its bits reversed. A table turns them into the position of that
// state's decision in the next word, whatever layout the kernel stored it in, and
// the decision enters the register with one bt and one adc.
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

constexpr unsigned mergeBytes = 10;  // least run of a guessed chain before it writes

// Bytes 0..fullBytes - 1 by `chains` chains side by side, from the exact history
// at byte fullBytes. Segments are multiples of 5 bytes long, so that every chain
// is at the same layout phase in each round.
template <unsigned chains>
void traceSegments(const uint64_t* words, const TracebackTable& table, unsigned fullBytes, uint64_t exact,
                   uint8_t* outputBits) {
  static_assert(chains <= 6, "chain k's words are reached from two bases by k times a stride");
  const unsigned segment = (fullBytes - mergeBytes) / chains / 5 * 5;  // bytes of chains 1..
  const unsigned rounds = fullBytes - (chains - 1) * segment;          // bytes of chain 0
  const unsigned firstWritten = rounds - segment;
  uint64_t history[chains];
  uint64_t guess[chains];
  history[0] = exact;
  for (unsigned k = 1; k < chains; ++k) history[k] = 0;
  // Chain k's byte is `segment` bytes below chain k - 1's: addressed as base,
  // base + stride * 1, 2, 4 and thirdBase + stride * 0, 2 (k = 3, 5), so the
  // chains need no pointer each.
  const ptrdiff_t wordStride = -static_cast<ptrdiff_t>(64 * segment);
  const ptrdiff_t byteStride = -static_cast<ptrdiff_t>(segment);
  const char* wordBase = reinterpret_cast<const char*>(words + 8 * (fullBytes - 1));
  uint8_t* outputBase = outputBits + fullBytes - 1;
  auto chainWords = [&](unsigned k) -> const uint64_t* {
    const char* base = k == 3 || k == 5 ? wordBase + 3 * wordStride : wordBase;
    const unsigned steps = k == 3 || k == 5 ? k - 3 : k;
    return reinterpret_cast<const uint64_t*>(base + steps * wordStride);
  };
  // Bit i of a byte m is bit 8m + 7 - i, of the step of layout (8m + 13 - i) mod 5:
  // row baseRow - i, with baseRow in 7..11.
  unsigned baseRow = 7 + (8 * (fullBytes - 1) + 6) % 5;
  for (unsigned round = 0; round < rounds; ++round) {
    if (round == firstWritten)
      for (unsigned k = 1; k < chains; ++k) guess[k] = history[k];
    const uint8_t* base = table.rows[baseRow];
    for (unsigned i = 0; i < 8; ++i)
      for (unsigned k = 0; k < chains; ++k) traceBit(base - 256 * i, chainWords(k)[7 - i], history[k]);
    outputBase[0] = table.reversedBytes[history[0] & 255];
    if (round >= firstWritten)
      for (unsigned k = 1; k < chains; ++k) outputBase[k * byteStride] = table.reversedBytes[history[k] & 255];
    wordBase -= 64;
    --outputBase;
    baseRow = baseRow >= 10 ? baseRow - 3 : baseRow + 2;
  }
  // A guessed segment is exact when it began in the state where the one above ended.
  exact = history[0];
  for (unsigned k = 1; k < chains; ++k) {
    const unsigned high = (chains - k) * segment;
    if ((guess[k] & 63) != (exact & 63)) {
      traceBytes(words, table, high - segment, high, exact, outputBits);
    } else {
      exact = history[k];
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
  if (fullBytes >= mergeBytes + 6 * 10) {
    traceSegments<6>(words, table, fullBytes, history, outputBits);
  } else if (fullBytes >= mergeBytes + 3 * 10) {
    traceSegments<3>(words, table, fullBytes, history, outputBits);
  } else {
    traceBytes(words, table, 0, fullBytes, history, outputBits);
  }
}

}  // namespace viterbi
