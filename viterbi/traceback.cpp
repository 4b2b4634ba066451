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

alignas(64) uint8_t decisionBuffer[decisionBufferBytes];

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

// The decision of bit t is that of step u = t + 6, in bit 7 - (u mod 8) of a byte
// of the block of step u. Takes it into the shift register: bt and adc.
template <unsigned bit>
inline void takeDecision(uint32_t byte, uint64_t& history) {
  __asm__("btl %[bit], %[byte]\n\t"
          "adcq %[history], %[history]"
          : [history] "+r"(history)
          : [byte] "r"(byte), [bit] "i"(bit)
          : "cc");
}

inline void traceBit(const uint8_t* decisions, const TracebackTable& table, unsigned t, uint64_t& history) {
  const unsigned u = t + tailSteps;
  const uint8_t* row = table.rows[u % cyclingLayouts];
  const uint32_t byte = decisions[64 * (u / decisionBlockSteps) + row[history & 255]];
  history = 2 * history + ((byte >> (7 - u % decisionBlockSteps)) & 1);
}

// Bytes high - 1 down to low, one bit after the other.
void traceBytes(const uint8_t* decisions, const TracebackTable& table, unsigned low, unsigned high,
                uint64_t& history, uint8_t* outputBits) {
  for (unsigned m = high; m-- > low;) {
    for (unsigned t = 8 * m + 8; t-- > 8 * m;) traceBit(decisions, table, t, history);
    outputBits[m] = table.reversedBytes[history & 255];
  }
}

constexpr unsigned mergeBytes = 10;  // least run of a guessed chain before it writes

// One output byte m of one chain: bits 8m + 7 - i (i = 0..7) are steps 8m + 13 - i,
// in the blocks of bytes m + 1 (i < 6, bit 2 + i) and m (bit i - 6). `blocks`
// points at the block of step 8m; the row of bit i is base - 256 i.
template <unsigned i>
inline void traceRoundBit(const uint8_t* blocks, const uint8_t* base, uint64_t& history) {
  const uint8_t* block = i < 6 ? blocks + 64 : blocks;
  takeDecision<i < 6 ? 2 + i : i - 6>(block[(base - 256 * i)[history & 255]], history);
}

// Bytes 0..fullBytes - 1 by `chains` chains side by side, from the exact history
// at byte fullBytes. Segments are multiples of 5 bytes long, so that every chain
// is at the same layout phase in each round.
template <unsigned chains>
void traceSegments(const uint8_t* decisions, const TracebackTable& table, unsigned fullBytes, uint64_t exact,
                   uint8_t* outputBits) {
  const unsigned segment = (fullBytes - mergeBytes) / chains / 5 * 5;  // bytes of chains 1..
  const unsigned rounds = fullBytes - (chains - 1) * segment;          // bytes of chain 0
  const unsigned firstWritten = rounds - segment;
  uint64_t history[chains];
  uint64_t guess[chains];
  const uint8_t* blocks[chains];
  history[0] = exact;
  for (unsigned k = 0; k < chains; ++k) {
    if (k > 0) history[k] = 0;
    blocks[k] = decisions + 64 * (fullBytes - 1 - k * segment);
  }
  uint8_t* output = outputBits + fullBytes - 1;  // chain 0's byte; chain k's is k * segment below
  // Byte m is of layout phase (8m + 13 - i) mod 5 at bit i: row baseRow - i, with
  // baseRow in 7..11.
  unsigned baseRow = 7 + (8 * (fullBytes - 1) + 6) % 5;
  for (unsigned round = 0; round < rounds; ++round) {
    if (round == firstWritten)
      for (unsigned k = 1; k < chains; ++k) guess[k] = history[k];
    const uint8_t* base = table.rows[baseRow];
    // Bit by bit across the chains, so that their dependency chains overlap.
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<0>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<1>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<2>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<3>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<4>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<5>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<6>(blocks[k], base, history[k]);
    for (unsigned k = 0; k < chains; ++k) traceRoundBit<7>(blocks[k], base, history[k]);
    output[0] = table.reversedBytes[history[0] & 255];
    if (round >= firstWritten)
      for (unsigned k = 1; k < chains; ++k) output[-static_cast<ptrdiff_t>(k * segment)] = table.reversedBytes[history[k] & 255];
    for (unsigned k = 0; k < chains; ++k) blocks[k] -= 64;
    --output;
    baseRow = baseRow >= 10 ? baseRow - 3 : baseRow + 2;
  }
  // A guessed segment is exact when it began in the state where the one above ended.
  exact = history[0];
  for (unsigned k = 1; k < chains; ++k) {
    const unsigned high = (chains - k) * segment;
    if ((guess[k] & 63) != (exact & 63)) {
      traceBytes(decisions, table, high - segment, high, exact, outputBits);
    } else {
      exact = history[k];
    }
  }
}

}  // namespace

constexpr TracebackTable butterflyOrderTable = makeTable(false);
constexpr TracebackTable cyclingLayoutTable = makeTable(true);

void traceBack(unsigned frameBits, const uint8_t* decisions, const TracebackTable& table, uint8_t* outputBits) {
  uint64_t history = 0;  // state 0 after the last tail step
  const unsigned fullBytes = frameBits / 8;
  if (frameBits % 8 != 0) {  // the partial last byte; bits past the frame are the zero tail
    for (unsigned t = frameBits; t-- > 8 * fullBytes;) traceBit(decisions, table, t, history);
    outputBits[fullBytes] = table.reversedBytes[history & 255];
  }
  if (fullBytes >= mergeBytes + 6 * 10) {
    traceSegments<6>(decisions, table, fullBytes, history, outputBits);
  } else if (fullBytes >= mergeBytes + 3 * 10) {
    traceSegments<3>(decisions, table, fullBytes, history, outputBits);
  } else {
    traceBytes(decisions, table, 0, fullBytes, history, outputBits);
  }
}

}  // namespace viterbi
