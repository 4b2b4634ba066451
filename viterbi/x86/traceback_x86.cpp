// The x86 traceback: the portable one's bits, in x86-64 assembly.
//
// It keeps the decoded bits in a shift register: after bit t, bit 0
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
#include "viterbi/x86/traceback_x86.h"

namespace viterbi {

namespace {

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
  return table.rows[(t + tailSteps) % table.period];
}

// Bytes high - 1 down to low, one bit after the other.
void traceBytes(const uint64_t* words, const TracebackTable& table, unsigned low, unsigned high,
                uint64_t& history, uint8_t* outputBits) {
  for (unsigned m = high; m-- > low;) {
    for (unsigned t = 8 * m + 8; t-- > 8 * m;) traceBit(rowOf(table, t), words[t], history);
    outputBits[m] = table.reversedBytes[history & 255];
  }
}

// Least run of a guessed chain before it writes: 48 bits, 64 at the benchmark's
// frame sizes (the segments are whole bytes). Every round costs all chains the
// latency of eight table loads, and the rounds are a segment plus this run, so a
// short run pays at short frames. Over 48 bits the survivors of a frame a receiver
// can decode have almost always merged, so a guess is seldom wrong, and a wrong
// one costs only one serial trace of its segment: the output is always the exact
// trace's. How often guesses fail at this run: docs/performance.md, "Experiments".
constexpr unsigned mergeBytes = 6;
constexpr unsigned chainCount = 8;

// The row of the first bit of byte m: layout (8m + 13) mod the period, as a row
// 7..6 + period.
template <unsigned period>
inline unsigned baseRowIndexOf(unsigned m) { return 7 + (8 * m + 6) % period; }

// One bit of one chain inside the round below. A chain's register holds the
// address of its table row with the history in the low byte (rows are 256-byte
// aligned and the adc touches that byte only), so the table load takes one
// register and a displacement (less one row per bit already taken); the word is the
// decision word of that bit in the chain's byte.
#define VITERBI_TRACE_BIT(bit, chain, words)                             \
  "movzbl -256*" #bit "(%[h" #chain "]), %k[position]\n\t"             \
  "movq 8*(7-" #bit ")" words ", %[word]\n\t"                           \
  "btq %[position], %[word]\n\t"                                         \
  "adcb %b[h" #chain "], %b[h" #chain "]\n\t"
#define VITERBI_TRACE_BIT_OF_ALL(bit)                    \
  VITERBI_TRACE_BIT(bit, 0, "(%[words0])")               \
  VITERBI_TRACE_BIT(bit, 1, "(%[words0],%[stride],1)")   \
  VITERBI_TRACE_BIT(bit, 2, "(%[words0],%[stride],2)")   \
  VITERBI_TRACE_BIT(bit, 3, "(%[words3])")               \
  VITERBI_TRACE_BIT(bit, 4, "(%[words3],%[stride],1)")   \
  VITERBI_TRACE_BIT(bit, 5, "(%[words3],%[stride],2)")   \
  VITERBI_TRACE_BIT(bit, 6, "(%[words6])")               \
  VITERBI_TRACE_BIT(bit, 7, "(%[words6],%[stride],1)")

// Bytes 0..fullBytes - 1 by eight chains side by side, from the exact history at
// byte fullBytes. Chain 0 takes the top `rounds` bytes from the exact state; chain
// k > 0 takes the `segment` bytes below chain k - 1's, after a run of at least
// mergeBytes bytes from an arbitrary state.
//
// A round takes one byte of every chain, bit by bit across the chains so that
// their dependency chains overlap; on the chain sit only the table load, the bt
// and the adc. Everything a round needs stays in fourteen registers (so that it
// fits beside a frame pointer): the chains' words are reached from three pointers
// and the distance between chains, and chain k's table row, a fixed number of rows
// (-8 k segment mod the period, given by segment mod the period) above chain 0's,
// rides in the upper bits of its history register.
template <unsigned period, unsigned segmentResidue>
void traceSegments(const uint64_t* words, const TracebackTable& table, unsigned fullBytes, uint64_t exact,
                   uint8_t* outputBits) {
  const unsigned segment = (fullBytes - mergeBytes) / chainCount;
  const unsigned rounds = fullBytes - (chainCount - 1) * segment;
  const unsigned warmUp = rounds - segment;  // rounds before chains k > 0 write
  constexpr auto rowOffset = [](unsigned k) {
    return uint64_t{256} * (((period - 8 % period) * k * segmentResidue) % period);
  };
  static_assert(7 + 2 * (period - 1) < sizeof table.rows / sizeof table.rows[0], "rows reach every offset");
  const unsigned first = fullBytes - 1;  // chain 0's first byte
  const uint8_t* row = table.rows[baseRowIndexOf<period>(first)];
  const uint64_t rowAddress = reinterpret_cast<uintptr_t>(row);
  const char* words0 = reinterpret_cast<const char*>(words + 8 * first);
  const ptrdiff_t stride = -static_cast<ptrdiff_t>(64 * segment);  // bytes from one chain's words to the next's
  uint64_t h0 = rowAddress + (exact & 255), h1 = rowAddress + rowOffset(1), h2 = rowAddress + rowOffset(2),
           h3 = rowAddress + rowOffset(3), h4 = rowAddress + rowOffset(4), h5 = rowAddress + rowOffset(5),
           h6 = rowAddress + rowOffset(6), h7 = rowAddress + rowOffset(7);
  uint64_t guess[chainCount] = {};
  for (unsigned r = 0; r < rounds; ++r) {
    if (r == warmUp)
      guess[1] = h1, guess[2] = h2, guess[3] = h3, guess[4] = h4, guess[5] = h5, guess[6] = h6, guess[7] = h7;
    uint64_t position, word;
    __asm__(VITERBI_TRACE_BIT_OF_ALL(0) VITERBI_TRACE_BIT_OF_ALL(1) VITERBI_TRACE_BIT_OF_ALL(2)
                VITERBI_TRACE_BIT_OF_ALL(3) VITERBI_TRACE_BIT_OF_ALL(4) VITERBI_TRACE_BIT_OF_ALL(5)
                    VITERBI_TRACE_BIT_OF_ALL(6) VITERBI_TRACE_BIT_OF_ALL(7)
            : [h0] "+r"(h0), [h1] "+r"(h1), [h2] "+r"(h2), [h3] "+r"(h3), [h4] "+r"(h4), [h5] "+r"(h5),
              [h6] "+r"(h6), [h7] "+r"(h7), [position] "=&r"(position), [word] "=&r"(word)
            : [words0] "r"(words0), [words3] "r"(words0 + 3 * stride), [words6] "r"(words0 + 6 * stride),
              [stride] "r"(stride)
            : "cc", "memory");  // reads the decision words and the table
    uint8_t* output = outputBits + first - r;
    output[0] = table.reversedBytes[h0 & 255];
    if (r >= warmUp) {
      output[-static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h1 & 255];
      output[-2 * static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h2 & 255];
      output[-3 * static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h3 & 255];
      output[-4 * static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h4 & 255];
      output[-5 * static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h5 & 255];
      output[-6 * static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h6 & 255];
      output[-7 * static_cast<ptrdiff_t>(segment)] = table.reversedBytes[h7 & 255];
    }
    words0 -= 64;
    // Byte m - 1 starts 8 layouts earlier: 8 mod the period rows down, within
    // 7..6 + period. Every chain's row moves with chain 0's.
    constexpr unsigned down = 8 % period;
    const ptrdiff_t move = row >= table.rows[7 + down] ? -static_cast<ptrdiff_t>(256 * down) : 256 * (period - down);
    row += move;
    h0 += move, h1 += move, h2 += move, h3 += move, h4 += move, h5 += move, h6 += move, h7 += move;
  }
  // A guessed segment is exact when it began in the state where the one above ended.
  const uint64_t ends[chainCount] = {h0 & 255, h1 & 255, h2 & 255, h3 & 255, h4 & 255, h5 & 255, h6 & 255, h7 & 255};
  exact = ends[0];
  for (unsigned k = 1; k < chainCount; ++k) {
    const unsigned high = fullBytes - rounds - (k - 1) * segment;
    if ((guess[k] & 63) != (exact & 63)) {
      traceBytes(words, table, high - segment, high, exact, outputBits);
    } else {
      exact = ends[k];
    }
  }
}
#undef VITERBI_TRACE_BIT_OF_ALL
#undef VITERBI_TRACE_BIT

}  // namespace

void traceBackX86(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table, uint8_t* outputBits) {
  // The rounds below are written for layouts that repeat every 5 or 6 steps.
  if (table.period != 5 && table.period != 6) return traceBackPortable(frameBits, decisions, table, outputBits);
  const uint64_t* words = decisions + tailSteps;
  uint64_t history = 0;  // state 0 after the last tail step
  const unsigned fullBytes = frameBits / 8;
  if (frameBits % 8 != 0) {  // the partial last byte; bits past the frame are the zero tail
    for (unsigned t = frameBits; t-- > 8 * fullBytes;) traceBit(rowOf(table, t), words[t], history);
    outputBits[fullBytes] = table.reversedBytes[history & 255];
  }
  if (fullBytes >= mergeBytes + chainCount * 4) {
    using Trace = void (*)(const uint64_t*, const TracebackTable&, unsigned, uint64_t, uint8_t*);
    constexpr Trace bySegmentResidue[5] = {traceSegments<5, 0>, traceSegments<5, 1>,
                                                        traceSegments<5, 2>, traceSegments<5, 3>,
                                                        traceSegments<5, 4>};
    constexpr Trace bySegmentResidueOfSix[6] = {traceSegments<6, 0>, traceSegments<6, 1>,
                                                              traceSegments<6, 2>, traceSegments<6, 3>,
                                                              traceSegments<6, 4>, traceSegments<6, 5>};
    const unsigned segment = (fullBytes - mergeBytes) / chainCount;
    if (table.period == 6) {
      bySegmentResidueOfSix[segment % 6](words, table, fullBytes, history, outputBits);
    } else {
      bySegmentResidue[segment % 5](words, table, fullBytes, history, outputBits);
    }
  } else {
    traceBytes(words, table, 0, fullBytes, history, outputBits);
  }
}

}  // namespace viterbi
