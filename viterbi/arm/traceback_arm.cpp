// The ARM traceback: the portable one's bits, with the frame cut into segments
// traced side by side so that their serial chains of table loads overlap.
//
// Each chain keeps its decoded bits in a shift register as the portable
// traceback does: after bit t its low byte holds x_t in bit 0, x_t+1 in bit 1 and
// so on, so its six low bits are the state of one step earlier with its bits
// reversed, which the table turns into the position of that state's decision in
// the next word. The register also holds the address of the chain's table row in
// its upper bits (rows are 256-byte aligned), so that the table load takes the
// register and a displacement; a new bit enters the low byte alone.
//
// Only the top segment starts from the known state 0; each lower one starts from
// an arbitrary state far enough above its segment for the survivor paths to have
// merged, which is checked against the exact state that the segment above ends
// in. A segment whose guess was wrong is traced again from the exact state, so
// the output is always that of one trace from the end.
#include <cstring>

#include "viterbi/arm/arm_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the traceback reads the decision words' halves and bytes in little-endian order"
#endif

namespace viterbi {

namespace {

// One bit of a chain whose register holds its row's address and its history:
// `word` is the decision word of the bit, rowOffset the bytes from the chain's row
// to the bit's row. The decision is shifted to bit 0, the history's seven low bits
// inserted above it, and that byte into the register: the table load and three
// instructions on the chain, as in the rounds below.
inline void traceBit(uintptr_t& chain, const uint64_t* word, unsigned rowOffset) {
  const uintptr_t position = reinterpret_cast<const uint8_t*>(chain)[rowOffset];
  uintptr_t bits;
#if defined(__aarch64__)
  __asm__("lsr %x[bits], %x[word], %x[position]\n\t"
          "bfi %x[bits], %x[chain], #1, #7\n\t"
          "bfxil %x[chain], %x[bits], #0, #8"
          : [chain] "+r"(chain), [bits] "=&r"(bits)
          : [word] "r"(*word), [position] "r"(position));
#else
  // The 32-bit half that holds the decision, rotated by the position mod 32.
  uint32_t half;
  memcpy(&half, reinterpret_cast<const unsigned char*>(word) + 4 * (position >> 5), sizeof half);
  __asm__("ror %[bits], %[half], %[position]\n\t"
          "bfi %[bits], %[chain], #1, #7\n\t"
          "bfi %[chain], %[bits], #0, #8"
          : [chain] "+r"(chain), [bits] "=&r"(bits)
          : [half] "r"(half), [position] "r"(position));
#endif
}

// The decision of bit t sits in the word of step t + 6; words[t] is that word.
// Bytes high - 1 down to low, one bit after the other, from `history`.
void traceBytes(const uint64_t* words, const TracebackTable& table, unsigned low, unsigned high,
                unsigned& history, uint8_t* outputBits) {
  for (unsigned m = high; m-- > low;) {
    // Bit 8m + i reads row (8m + 6) mod period + i: the table repeats its rows
    // past the period.
    uintptr_t chain = reinterpret_cast<uintptr_t>(table.rows[(8 * m + tailSteps) % table.period]) | (history & 255);
#pragma GCC unroll 8
    for (unsigned i = 8; i-- > 0;) traceBit(chain, words + 8 * m + i, 256 * i);
    history = chain & 255;
    outputBits[m] = table.reversedBytes[history];
  }
}

// Least run of a guessed chain before it writes, in bytes.
constexpr unsigned mergeBytes = 6;

// A round: one byte of every chain, bit by bit, in assembly so that the chains
// stay in registers and the loads of one group of chains overlap the other
// group's arithmetic; then each chain's history byte (its byte's bits, reversed)
// is stored, chain k's at output - k segment (`stride` is -segment), and every
// chain moves to the byte below: its words 64 bytes lower, its row `move` bytes
// on. h[k] is chain k's register, w[k] the decision word of bit 0 of its byte.
#if defined(__aarch64__)
// Six chains in two groups of three. A chain's bit is a table load, the load of
// its word, and three instructions: the word shifted right by the position, the
// history's seven low bits inserted above that bit, and the byte back into the
// register. While one group shifts and inserts, the other group's table loads go
// into the registers that the first has finished with (x9..x11), and the first
// group's words of its next bit into its own (x12..x14 for chains 0..2, x15..x17
// for chains 3..5): named registers, as an asm statement takes at most 30 operands.
constexpr unsigned chainCount = 6;
#define VITERBI_PW0 "w9"
#define VITERBI_PW1 "w10"
#define VITERBI_PW2 "w11"
#define VITERBI_PX0 "x9"
#define VITERBI_PX1 "x10"
#define VITERBI_PX2 "x11"
#define VITERBI_QX0 "x12"
#define VITERBI_QX1 "x13"
#define VITERBI_QX2 "x14"
#define VITERBI_QX3 "x15"
#define VITERBI_QX4 "x16"
#define VITERBI_QX5 "x17"
// Position t (of three) of chain c, bit i; the word of chain c, bit i.
#define VITERBI_P(t, c, i) "ldrb " VITERBI_PW##t ", [%x[h" #c "], #256*" #i "]\n\t"
#define VITERBI_Q(c, i) "ldr " VITERBI_QX##c ", [%x[w" #c "], #8*" #i "]\n\t"
#define VITERBI_SHIFT(t, c) "lsr " VITERBI_QX##c ", " VITERBI_QX##c ", " VITERBI_PX##t "\n\t"
#define VITERBI_INSERT(c) "bfi " VITERBI_QX##c ", %x[h" #c "], #1, #7\n\t"
#define VITERBI_MERGE(c) "bfxil %x[h" #c "], " VITERBI_QX##c ", #0, #8\n\t"
#define VITERBI_LOADS_(c0, c1, c2, i) \
  VITERBI_P(0, c0, i) VITERBI_P(1, c1, i) VITERBI_P(2, c2, i) VITERBI_Q(c0, i) VITERBI_Q(c1, i) VITERBI_Q(c2, i)
// Group x's bit (loaded before) while group y's positions of bit i load, then
// group x's words of bit j.
#define VITERBI_STEP_(x0, x1, x2, y0, y1, y2, i, j)                                                           \
  VITERBI_SHIFT(0, x0) VITERBI_SHIFT(1, x1) VITERBI_P(0, y0, i) VITERBI_SHIFT(2, x2) VITERBI_P(1, y1, i)        \
  VITERBI_INSERT(x0) VITERBI_P(2, y2, i) VITERBI_INSERT(x1) VITERBI_INSERT(x2) VITERBI_MERGE(x0) VITERBI_MERGE(x1) \
  VITERBI_Q(x0, j) VITERBI_MERGE(x2) VITERBI_Q(x1, j) VITERBI_Q(x2, j)
// The same without the words: group x's last bit.
#define VITERBI_LAST_(x0, x1, x2, y0, y1, y2, i)                                                              \
  VITERBI_SHIFT(0, x0) VITERBI_SHIFT(1, x1) VITERBI_P(0, y0, i) VITERBI_SHIFT(2, x2) VITERBI_P(1, y1, i)       \
  VITERBI_INSERT(x0) VITERBI_P(2, y2, i) VITERBI_INSERT(x1) VITERBI_INSERT(x2) VITERBI_MERGE(x0) VITERBI_MERGE(x1) \
  VITERBI_MERGE(x2)
#define VITERBI_FINISH_(x0, x1, x2)                                                                      \
  VITERBI_SHIFT(0, x0) VITERBI_SHIFT(1, x1) VITERBI_SHIFT(2, x2) VITERBI_INSERT(x0) VITERBI_INSERT(x1) \
  VITERBI_INSERT(x2) VITERBI_MERGE(x0) VITERBI_MERGE(x1) VITERBI_MERGE(x2)
#define VITERBI_LOADS(x, i) VITERBI_LOADS_(x, i)
#define VITERBI_STEP(x, y, i, j) VITERBI_STEP_(x, y, i, j)
#define VITERBI_LAST(x, y, i) VITERBI_LAST_(x, y, i)
#define VITERBI_FINISH(x) VITERBI_FINISH_(x)
#define VITERBI_A 0, 1, 2
#define VITERBI_B 3, 4, 5
#define VITERBI_STORE(c) "add x9, x9, %x[stride]\n\t" "strb %w[h" #c "], [x9]\n\t"
#define VITERBI_NEXT(c) "add %x[h" #c "], %x[h" #c "], %x[move]\n\t" "sub %x[w" #c "], %x[w" #c "], #64\n\t"
__attribute__((always_inline)) inline void traceRound(uintptr_t (&h)[chainCount], const uint64_t* (&w)[chainCount],
                                                      uint8_t*& output, ptrdiff_t stride, ptrdiff_t move) {
  __asm__(VITERBI_LOADS(VITERBI_A, 7) VITERBI_Q(3, 7) VITERBI_Q(4, 7) VITERBI_Q(5, 7)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 7, 6) VITERBI_STEP(VITERBI_B, VITERBI_A, 6, 6)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 6, 5) VITERBI_STEP(VITERBI_B, VITERBI_A, 5, 5)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 5, 4) VITERBI_STEP(VITERBI_B, VITERBI_A, 4, 4)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 4, 3) VITERBI_STEP(VITERBI_B, VITERBI_A, 3, 3)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 3, 2) VITERBI_STEP(VITERBI_B, VITERBI_A, 2, 2)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 2, 1) VITERBI_STEP(VITERBI_B, VITERBI_A, 1, 1)
          VITERBI_STEP(VITERBI_A, VITERBI_B, 1, 0) VITERBI_STEP(VITERBI_B, VITERBI_A, 0, 0)
          VITERBI_LAST(VITERBI_A, VITERBI_B, 0) VITERBI_FINISH(VITERBI_B)
          "strb %w[h0], [%x[output]]\n\t"
          "mov x9, %x[output]\n\t"
          VITERBI_STORE(1) VITERBI_STORE(2) VITERBI_STORE(3) VITERBI_STORE(4) VITERBI_STORE(5)
          "sub %x[output], %x[output], #1\n\t"
          VITERBI_NEXT(0) VITERBI_NEXT(1) VITERBI_NEXT(2) VITERBI_NEXT(3) VITERBI_NEXT(4) VITERBI_NEXT(5)
          : [h0] "+r"(h[0]), [h1] "+r"(h[1]), [h2] "+r"(h[2]), [h3] "+r"(h[3]), [h4] "+r"(h[4]), [h5] "+r"(h[5]),
            [w0] "+r"(w[0]), [w1] "+r"(w[1]), [w2] "+r"(w[2]), [w3] "+r"(w[3]), [w4] "+r"(w[4]), [w5] "+r"(w[5]),
            [output] "+r"(output)
          : [stride] "r"(stride), [move] "r"(move)
          : "x9", "x10", "x11", "x12", "x13", "x14", "x15", "x16", "x17", "memory");  // reads words and table
}
#else
// Four chains (ARMv7 has thirteen registers to spare: a chain's register and word
// pointer each, and four for the bits in flight) in two groups of two. A chain's
// bit is a table load, the address of the word's 32-bit half that holds the
// decision, its load, and three instructions: the half rotated right by the
// position (mod 32), the history's seven low bits inserted above that bit, and the
// byte back into the register.
constexpr unsigned chainCount = 4;
#define VITERBI_P(t, c, i) "ldrb %[p" #t "], [%[h" #c "], #256*" #i "]\n\t"
#define VITERBI_HALF(t) "and %[q" #t "], %[p" #t "], #32\n\t"
#define VITERBI_ADDRESS(t, c) "add %[q" #t "], %[w" #c "], %[q" #t "], lsr #3\n\t"
#define VITERBI_Q(t, i) "ldr %[q" #t "], [%[q" #t "], #8*" #i "]\n\t"
#define VITERBI_ROTATE(t) "ror %[q" #t "], %[q" #t "], %[p" #t "]\n\t"
#define VITERBI_INSERT(t, c) "bfi %[q" #t "], %[h" #c "], #1, #7\n\t"
#define VITERBI_MERGE(t, c) "bfi %[h" #c "], %[q" #t "], #0, #8\n\t"
#define VITERBI_LOADS_(c0, c1, i) VITERBI_P(0, c0, i) VITERBI_P(1, c1, i)
// Group x's bit ix (its positions loaded before) while group y's positions of bit
// iy load.
#define VITERBI_STEP_(x0, x1, y0, y1, ix, iy)                                                                \
  VITERBI_HALF(0) VITERBI_HALF(1) VITERBI_ADDRESS(0, x0) VITERBI_ADDRESS(1, x1) VITERBI_Q(0, ix) VITERBI_Q(1, ix) \
  VITERBI_ROTATE(0) VITERBI_P(0, y0, iy) VITERBI_ROTATE(1) VITERBI_P(1, y1, iy) VITERBI_INSERT(0, x0)          \
  VITERBI_INSERT(1, x1) VITERBI_MERGE(0, x0) VITERBI_MERGE(1, x1)
#define VITERBI_FINISH_(x0, x1, ix)                                                                      \
  VITERBI_HALF(0) VITERBI_HALF(1) VITERBI_ADDRESS(0, x0) VITERBI_ADDRESS(1, x1) VITERBI_Q(0, ix) VITERBI_Q(1, ix) \
  VITERBI_ROTATE(0) VITERBI_ROTATE(1) VITERBI_INSERT(0, x0) VITERBI_INSERT(1, x1) VITERBI_MERGE(0, x0)      \
  VITERBI_MERGE(1, x1)
#define VITERBI_LOADS(x, i) VITERBI_LOADS_(x, i)
#define VITERBI_STEP(x, y, ix, iy) VITERBI_STEP_(x, y, ix, iy)
#define VITERBI_FINISH(x, ix) VITERBI_FINISH_(x, ix)
#define VITERBI_A 0, 1
#define VITERBI_B 2, 3
__attribute__((always_inline)) inline void traceRound(uintptr_t (&h)[chainCount], const uint64_t* (&w)[chainCount], uint8_t*& output,
                       ptrdiff_t stride, ptrdiff_t move) {
  uint32_t p0, p1, q0, q1;
  __asm__(VITERBI_LOADS(VITERBI_A, 7) VITERBI_STEP(VITERBI_A, VITERBI_B, 7, 7)
              VITERBI_STEP(VITERBI_B, VITERBI_A, 7, 6) VITERBI_STEP(VITERBI_A, VITERBI_B, 6, 6)
                  VITERBI_STEP(VITERBI_B, VITERBI_A, 6, 5) VITERBI_STEP(VITERBI_A, VITERBI_B, 5, 5)
                      VITERBI_STEP(VITERBI_B, VITERBI_A, 5, 4) VITERBI_STEP(VITERBI_A, VITERBI_B, 4, 4)
                          VITERBI_STEP(VITERBI_B, VITERBI_A, 4, 3) VITERBI_STEP(VITERBI_A, VITERBI_B, 3, 3)
                              VITERBI_STEP(VITERBI_B, VITERBI_A, 3, 2) VITERBI_STEP(VITERBI_A, VITERBI_B, 2, 2)
                                  VITERBI_STEP(VITERBI_B, VITERBI_A, 2, 1) VITERBI_STEP(VITERBI_A, VITERBI_B, 1, 1)
                                      VITERBI_STEP(VITERBI_B, VITERBI_A, 1, 0)
                                          VITERBI_STEP(VITERBI_A, VITERBI_B, 0, 0) VITERBI_FINISH(VITERBI_B, 0)
          : [h0] "+r"(h[0]), [h1] "+r"(h[1]), [h2] "+r"(h[2]), [h3] "+r"(h[3]), [p0] "=&r"(p0), [p1] "=&r"(p1),
            [q0] "=&r"(q0), [q1] "=&r"(q1)
          : [w0] "r"(w[0]), [w1] "r"(w[1]), [w2] "r"(w[2]), [w3] "r"(w[3])
          : "memory");  // reads the decision words and the table
#pragma GCC unroll 4
  for (unsigned k = 0; k < chainCount; ++k) {
    output[static_cast<ptrdiff_t>(k) * stride] = static_cast<uint8_t>(h[k]);
    h[k] += move;
    w[k] -= 8;
  }
  --output;
}
#endif
#undef VITERBI_A
#undef VITERBI_B
#undef VITERBI_FINISH
#undef VITERBI_STEP
#undef VITERBI_LOADS
#undef VITERBI_FINISH_
#undef VITERBI_STEP_
#undef VITERBI_LOADS_
#undef VITERBI_MERGE
#undef VITERBI_INSERT
#undef VITERBI_ROTATE
#undef VITERBI_Q
#undef VITERBI_ADDRESS
#undef VITERBI_HALF
#undef VITERBI_SHIFT
#undef VITERBI_P
#undef VITERBI_PW0
#undef VITERBI_PW1
#undef VITERBI_PW2
#undef VITERBI_PW3
#undef VITERBI_PX0
#undef VITERBI_PX1
#undef VITERBI_PX2
#undef VITERBI_PX3
#undef VITERBI_QX0
#undef VITERBI_QX1
#undef VITERBI_QX2
#undef VITERBI_QX3
#undef VITERBI_QX4
#undef VITERBI_QX5
#undef VITERBI_LAST
#undef VITERBI_LAST_
#undef VITERBI_STORE
#undef VITERBI_NEXT

// Each of bytes 0..count - 1 with its bits reversed.
void reverseBitsOfBytes(uint8_t* bytes, unsigned count, const TracebackTable& table) {
  unsigned i = 0;
  for (; i + sizeof(uintptr_t) <= count; i += sizeof(uintptr_t)) {
    uintptr_t v;
    memcpy(&v, bytes + i, sizeof v);
    __asm__("rbit %[v], %[v]\n\trev %[v], %[v]" : [v] "+r"(v));  // all bits reversed, then the bytes back
    memcpy(bytes + i, &v, sizeof v);
  }
  for (; i < count; ++i) bytes[i] = table.reversedBytes[bytes[i]];
}

// Bytes 0..fullBytes - 1 by chainCount chains side by side, from the exact history
// at byte fullBytes. Chain 0 takes the top `rounds` bytes from the exact state;
// chain k > 0 takes the `segment` bytes below chain k - 1's, after a run of at
// least mergeBytes bytes from an arbitrary state (state 0).
//
// Chain k's row for bit 0 of its byte lies a fixed number of rows (-8 k segment
// mod the period) above chain 0's, which stays within the first `period` rows, so
// every chain's row moves with chain 0's and bit i reads i rows higher: the table
// holds 2 period + 6 rows.
void traceSegments(const uint64_t* words, const TracebackTable& table, unsigned fullBytes, unsigned exact,
                   uint8_t* outputBits) {
  const unsigned period = table.period;
  const unsigned segment = (fullBytes - mergeBytes) / chainCount;
  const unsigned rounds = fullBytes - (chainCount - 1) * segment;
  const unsigned warmUp = rounds - segment;  // rounds before chains k > 0 write
  const unsigned first = fullBytes - 1;      // chain 0's first byte
  unsigned baseRow = (8 * first + tailSteps) % period;
  const uintptr_t base = reinterpret_cast<uintptr_t>(table.rows[baseRow]);
  const unsigned down = 8 % period;  // rows from one byte's base row to the next's
  uintptr_t h[chainCount];
  const uint64_t* w[chainCount];
#pragma GCC unroll 8
  for (unsigned k = 0; k < chainCount; ++k) {
    const unsigned above = (period - (8 * k * segment) % period) % period;
    h[k] = base + 256 * uintptr_t{above};
    w[k] = words + 8 * (first - k * segment);
  }
  h[0] |= exact & 255;
  uint8_t* output = outputBits + first;
  const ptrdiff_t stride = -static_cast<ptrdiff_t>(segment);
  // The rows of the next round: 8 mod the period lower, a period higher when
  // chain 0's base row would leave the first `period` rows.
  auto nextMove = [&baseRow, period, down]() {
    const int rows = static_cast<int>(period & -static_cast<unsigned>(baseRow < down)) - static_cast<int>(down);
    baseRow += rows;
    return 256 * static_cast<ptrdiff_t>(rows);
  };
  // Every round stores every chain's byte: those of the lower chains in their runs
  // land in the segments above, whose own chains write them again later.
  unsigned r = 0;
  for (; r < warmUp; ++r) traceRound(h, w, output, stride, nextMove());
  unsigned guess[chainCount] = {};
#pragma GCC unroll 8
  for (unsigned k = 1; k < chainCount; ++k) guess[k] = h[k] & 63;
  for (; r < rounds; ++r) {
#ifdef VITERBI_COST_MARKERS
    asm volatile("# LLVM-MCA-BEGIN traceback-%c0" : : "i"(8 * chainCount) : "memory");  // a round, for scripts/arm-cost.sh
#endif
    traceRound(h, w, output, stride, nextMove());
#ifdef VITERBI_COST_MARKERS
    asm volatile("# LLVM-MCA-END traceback-%c0" : : "i"(8 * chainCount) : "memory");
#endif
  }
  // The bytes hold their bits in the order they were decoded.
  reverseBitsOfBytes(outputBits, fullBytes, table);
  // A guessed segment is exact when it began in the state where the one above ended.
  unsigned ends[chainCount];
#pragma GCC unroll 8
  for (unsigned k = 0; k < chainCount; ++k) ends[k] = h[k] & 255;
  exact = ends[0];
  for (unsigned k = 1; k < chainCount; ++k) {
    const unsigned high = fullBytes - rounds - (k - 1) * segment;
    if (guess[k] != (exact & 63)) {
      traceBytes(words, table, high - segment, high, exact, outputBits);
    } else {
      exact = ends[k];
    }
  }
}

}  // namespace

void traceBackArm(unsigned frameBits, const uint64_t* decisions, const TracebackTable& table, uint8_t* outputBits) {
  const uint64_t* words = decisions + tailSteps;
  unsigned history = 0;  // state 0 after the last tail step
  const unsigned fullBytes = frameBits / 8;
  if (frameBits % 8 != 0) {  // the partial last byte; bits past the frame are the zero tail
    uintptr_t chain = reinterpret_cast<uintptr_t>(table.rows[(8 * fullBytes + tailSteps) % table.period]);
    for (unsigned t = frameBits; t-- > 8 * fullBytes;)
      traceBit(chain, words + t, 256 * (t - 8 * fullBytes));
    history = chain & 255;
    outputBits[fullBytes] = table.reversedBytes[history];
  }
  if (fullBytes >= mergeBytes + chainCount * 4) {
    traceSegments(words, table, fullBytes, history, outputBits);
  } else {
    traceBytes(words, table, 0, fullBytes, history, outputBits);
  }
}

}  // namespace viterbi
