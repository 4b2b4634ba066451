// The forward pass compiled for AVX-512 (F, BW, VL and VBMI): all 64 path metrics in
// one 512-bit register, the 64 decisions of a step out of two compares into a mask
// register, and up to three chains of steps over parts of the frame side by side
// (chain_pass.h, the driver of every kernel).
//
// The ops are SIMDe's: with the AVX-512 flags of this file they are the native
// instructions; the test-only emulated build compiles this same file without them
// (VITERBI_AVX512_EMULATED), so the kernel's logic is tested on every processor.
// The few intrinsics SIMDe lacks have a portable form below.
//
// Layout. Step t has phase p = t mod 6; in phase p lane L holds state rotl6(L, p)
// (its six bits rotated left by p). The partner of a lane, the other predecessor
// of its two successors, is the lane with the bit that holds state bit 5 flipped:
// lane bit 5 - p. Each lane then computes one successor in place: lane L of state
// s (predecessor P = s) and its partner (predecessor Q = s ^ 32) have the
// successors 2 (s & 31) and 2 (s & 31) + 1, and lane L takes the one whose new bit
// 0 is s's bit 5, i.e. state rotl6(L, p + 1): the next phase's layout. So a step is
// one swap of partners (in-lane for four phases of six, 128-bit blocks for two),
// two saturating adds and a minimum on the metric chain; and since the successor's
// bit 0 equals the bit 5 of P, P's branch metric is always bm and Q's 63 - bm.
//
// Decisions stay in lane order: bit L of a step's word is the decision of lane L's
// successor, and the traceback finds it with the rotating layouts' table
// (rotatingBitOf in decision_layouts.h).
#include "viterbi/x86/avx512_intrinsics.h"  // first: see there

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "viterbi/chain_pass.h"
#include "viterbi/decoder_core.h"
#include "viterbi/x86/decision_layouts.h"
#include "viterbi/x86/x86_kernels.h"

#ifdef VITERBI_AVX512_EMULATED
#define VITERBI_AVX512_FORWARD VITERBI_KERNEL_NAME(forwardAvx512Emulated)
#else
#define VITERBI_AVX512_FORWARD VITERBI_KERNEL_NAME(forwardAvx512)
#endif

namespace viterbi {

void VITERBI_AVX512_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

namespace {

using Vec = simde__m512i;
using Mask = simde__mmask64;

constexpr unsigned phases = 6;
constexpr unsigned recordBytes = 8;  // bm of the eight code words of a step
constexpr unsigned blockSteps = 16;  // steps per branch-metric block


constexpr unsigned rotl6(unsigned v, unsigned r) {
  r %= 6;
  return ((v << r) | (v >> (6 - r))) & 63;
}

// The state of lane L in phase p.
constexpr unsigned stateOfLane(unsigned p, unsigned lane) { return rotl6(lane, p); }

// Lane L's successor in phase p is state rotl6(L, p + 1), its decision bit L of
// the step's word: what the traceback's table says.
constexpr bool layoutIsTheTables() {
  for (unsigned p = 0; p < phases; ++p)
    for (unsigned lane = 0; lane < 64; ++lane)
      if (rotatingBitOf(p, rotl6(lane, p + 1)) != lane) return false;
  return phases == rotatingLayouts;
}
static_assert(layoutIsTheTables(), "decisions where rotatingLayout says");

// Where symbol k of step t of a block lies after the two packs (each 128-bit lane
// l gets steps l, 4 + l, 8 + l and 12 + l).
constexpr unsigned packedByte(unsigned t, unsigned k) { return 16 * (t % 4) + 4 * (t / 4) + k; }

struct Tables {
  // Byte L: the code word of lane L's butterfly in phase p (its state's low five bits).
  alignas(64) uint8_t spread[phases][64];
  // Bit L: lane L's predecessor P is j + 32, the higher one (its state's bit 5).
  uint64_t highPredecessor[phases];
  // Byte 8 t' + c of half h, for symbol k: the packed symbol of step 8 h + t' (bit 6
  // set: its complement) as the distance from code bit k of code word c.
  alignas(64) uint8_t distance[2][4][64];
  // In-lane byte indices that exchange bytes, and quadwords (emulated build).
  alignas(64) uint8_t swapBytes[64];
  alignas(64) uint8_t swapDwords[64];
  alignas(64) uint8_t swapQwords[64];
};

constexpr Tables makeTables() {
  Tables tables{};
  for (unsigned p = 0; p < phases; ++p)
    for (unsigned lane = 0; lane < 64; ++lane) {
      tables.spread[p][lane] = static_cast<uint8_t>(codeWordOf(stateOfLane(p, lane) & 31));
      if (stateOfLane(p, lane) & 32) tables.highPredecessor[p] |= uint64_t{1} << lane;
    }
  for (unsigned h = 0; h < 2; ++h)
    for (unsigned k = 0; k < 4; ++k)
      for (unsigned t = 0; t < 8; ++t)
        for (unsigned c = 0; c < 8; ++c) {
          const unsigned codeBit = (c >> (k == 3 ? 0 : k)) & 1;  // generator 3 equals generator 0
          tables.distance[h][k][8 * t + c] = static_cast<uint8_t>(packedByte(8 * h + t, k) | codeBit << 6);
        }
  for (unsigned i = 0; i < 64; ++i) {
    tables.swapBytes[i] = static_cast<uint8_t>((i & 15) ^ 1);
    tables.swapDwords[i] = static_cast<uint8_t>((i & 15) ^ 4);
    tables.swapQwords[i] = static_cast<uint8_t>((i & 15) ^ 8);
  }
  return tables;
}

// Read from memory by every decode; constants of the loops stay memory operands,
// never copies on the stack.
alignas(64) constexpr Tables tables = makeTables();
constexpr InitialMetrics initialMetrics = makeInitialMetrics();

Vec load(const uint8_t* p) { return simde_mm512_load_si512(p); }

// The partner of every lane in phase p: lane bit 5 - p flipped.
template <unsigned p>
__attribute__((always_inline)) inline Vec partners(Vec m) {
  if constexpr (p == 0) {
    return simde_mm512_shuffle_i64x2(m, m, 0x4E);  // 256-bit halves
  } else if constexpr (p == 1) {
    return simde_mm512_shuffle_i64x2(m, m, 0xB1);  // 128-bit blocks
  } else if constexpr (p == 4) {
    return simde_mm512_rol_epi32(m, 16);  // words
  } else {
#if defined(SIMDE_X86_AVX512F_NATIVE)
    // Native forms of intrinsics SIMDe does not have: one cheap in-lane op each.
    if constexpr (p == 2) return _mm512_shuffle_epi32(m, _MM_PERM_BADC);  // quadwords
    if constexpr (p == 3) return _mm512_rol_epi64(m, 32);                 // doublewords
#else
    if constexpr (p == 2) return simde_mm512_shuffle_epi8(m, load(tables.swapQwords));
    if constexpr (p == 3) return simde_mm512_shuffle_epi8(m, load(tables.swapDwords));
#endif
    return simde_mm512_shuffle_epi8(m, load(tables.swapBytes));  // p == 5: bytes
  }
}

unsigned firstByte(Vec v) {
  return static_cast<unsigned>(simde_mm_cvtsi128_si32(simde_mm512_castsi512_si128(v))) & 0xFF;
}

bool equal(Vec a, Vec b) { return simde_mm512_cmpeq_epi8_mask(a, b) == ~Mask{0}; }

// The branch-metric records of the 16 steps from `symbols`: byte c of a step's
// record is bm of code word c, avg(avg(d0, d1), avg(d2, d3)) >> 2.
inline void blockRecords(const int32_t* symbols, uint8_t* records) {
  Vec quads[4];
  for (unsigned g = 0; g < 4; ++g) quads[g] = simde_mm512_loadu_si512(symbols + 16 * g);
  // Signed then unsigned saturation clamps every symbol to 0..255.
  const Vec packed = simde_mm512_packus_epi16(simde_mm512_packs_epi32(quads[0], quads[1]),
                                              simde_mm512_packs_epi32(quads[2], quads[3]));
  // 255 - x, saturating, is the complement. Written as an xor with all ones it
  // compiles to a three-input logic op that also reads its destination register,
  // and the compiler may give it one that the previous block wrote last: every
  // block then waits for the one before, and the loop runs at the latency of that
  // chain instead of overlapping its blocks. The subtraction reads only its two
  // sources.
  const Vec complement = simde_mm512_subs_epu8(simde_mm512_set1_epi8(-1), packed);
  const Vec low6 = simde_mm512_set1_epi8(0x3F);
  for (unsigned h = 0; h < 2; ++h) {
    Vec d[4];
    for (unsigned k = 0; k < 4; ++k)
      d[k] = simde_mm512_permutex2var_epi8(packed, load(tables.distance[h][k]), complement);
    const Vec mean = simde_mm512_avg_epu8(simde_mm512_avg_epu8(d[0], d[1]), simde_mm512_avg_epu8(d[2], d[3]));
    simde_mm512_storeu_si512(records + 64 * h, simde_mm512_and_si512(simde_mm512_srli_epi16(mean, 2), low6));
  }
}

// The records of steps 0..stepCount - 1, whole blocks.
void computeRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records) {
  recordsInBlocks<blockSteps, recordBytes>(softSymbols, stepCount, records,
                                           [](const int32_t* symbols, uint8_t* block) { blockRecords(symbols, block); });
}

// Subtracts the least new metric from every new one. The least is worked out from
// the old metrics `old` and the step's branch metrics, so that its search need not
// wait for the new ones: the new metrics of a pair of partners are the minima of
// P + bm, Q + cm and of P + cm, Q + bm (saturating adds), and since the saturating
// add is monotone in both terms, the least of those four is min(P, Q) + min(bm, cm),
// the least of P + min(bm, cm) and Q + min(bm, cm). The least over all lanes of
// old + min(a, b) is therefore exactly the least new metric, saturation included;
// it is no larger than any new metric, so the subtraction never saturates and
// leaves exactly the reference's metrics.
__attribute__((always_inline)) inline Vec renormalise(Vec next, Vec old, Vec a, Vec b) {
  Vec least = simde_mm512_adds_epu8(old, simde_mm512_min_epu8(a, b));
  least = simde_mm512_min_epu8(least, simde_mm512_shuffle_i64x2(least, least, 0x4E));
  least = simde_mm512_min_epu8(least, simde_mm512_shuffle_i64x2(least, least, 0xB1));
  simde__m128i half = simde_mm512_castsi512_si128(least);
  half = simde_mm_min_epu8(half, simde_mm_srli_epi16(half, 8));  // zero-extended pair minima
  return simde_mm512_subs_epu8(next, simde_mm512_broadcastb_epi8(simde_mm_minpos_epu16(half)));
}

// One step of phase p of one chain: new metrics in place, its decision word.
template <unsigned p>
__attribute__((always_inline)) inline void step(Vec& metrics, const uint8_t* record, uint64_t* decisionWord) {
  uint64_t bytes;
  memcpy(&bytes, record, 8);
  const Vec a = simde_mm512_shuffle_epi8(simde_mm512_set1_epi64(static_cast<int64_t>(bytes)), load(tables.spread[p]));
  const Vec b = simde_mm512_xor_si512(a, simde_mm512_set1_epi8(0x3F));  // 63 - bm
  const Vec fromP = simde_mm512_adds_epu8(metrics, a);
  const Vec fromQ = simde_mm512_adds_epu8(partners<p>(metrics), b);
  Vec next = simde_mm512_min_epu8(fromP, fromQ);
  // Decision 1: the survivor came from predecessor j + 32, also on a tie: the new
  // metric equals the candidate from j + 32 (P in the lanes where P is the higher
  // predecessor, Q in the others).
  const Vec fromHigh = simde_mm512_mask_blend_epi8(tables.highPredecessor[p], fromQ, fromP);
  const Mask decisions = simde_mm512_cmpeq_epi8_mask(next, fromHigh);
  memcpy(decisionWord, &decisions, 8);
  // State 0 is lane 0 in every phase.
  if (firstByte(next) > renormalisationThreshold) next = renormalise(next, metrics, a, b);
  metrics = next;
}

// The step kernel of chain_pass.h: one register of metrics, a pass of one cycle
// of the six layouts.
struct Avx512Steps {
  using Vec = viterbi::Vec;
  static constexpr unsigned vectors = 1;
  static constexpr unsigned phases = viterbi::phases;
  static constexpr unsigned unit = phases;
  static constexpr unsigned recordBytes = viterbi::recordBytes;
  static constexpr unsigned blockSteps = viterbi::blockSteps;
  struct Constants {};  // the tables are read from memory
  static Constants makeConstants() { return {}; }

  template <unsigned p>
  __attribute__((always_inline)) static inline void step(Vec metrics[1], const uint8_t* record, const Constants&,
                                                         uint64_t* decisionWord) {
    viterbi::step<p>(metrics[0], record, decisionWord);
  }
  static void allRecords(const int32_t* softSymbols, unsigned stepCount, uint8_t* records) {
    computeRecords(softSymbols, stepCount, records);
  }
  static void startMetrics(Vec metrics[1]) { metrics[0] = load(initialMetrics.bytes); }  // phase 0: state order
  static Vec zero() { return simde_mm512_setzero_si512(); }
  static bool equal(Vec a, Vec b) { return viterbi::equal(a, b); }

  // How many chains and how long an early start, by frame length. Every
  // renormalisation is a branch that is hard to predict, and a mispredicted one
  // throws away the work of all chains in flight, so the chains are few: one
  // below 700 steps, two from 700, three from 1500. A failed check costs little
  // (a chain runs again only until it meets itself), so the early starts are
  // short: in passes of 6 steps, 150 steps for three chains, 204 for two and 102
  // below 1100 steps, where a longer one costs more of the frame than the failed
  // checks it saves. The timings behind these choices: docs/performance.md,
  // "Experiments".
  static constexpr unsigned maxChains = 3;
  static constexpr unsigned chainsFor(unsigned stepCount) {
    return stepCount >= 1500 ? 3 : stepCount >= 700 ? 2 : 1;
  }
  static constexpr unsigned couplingPassesFor(unsigned stepCount) {
    return stepCount >= 1500 ? 25 : stepCount >= 1100 ? 34 : 17;
  }
  static constexpr bool ownsOneChain = false;
};

}  // namespace

void VITERBI_AVX512_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<Avx512Steps>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
