// The precise decoder compiled for AVX2: four registers of sixteen 16-bit metrics,
// two groups of sixteen butterflies a step.
//
// A 16-bit interleave within 128-bit halves cannot move a state bit across the
// halves, so the layout of the metrics changes from step to step and comes back
// every five steps: four steps interleave in-lane (the lane bits shift up by one
// and the new state bit enters at lane bit 0), one exchanges halves (the new state
// bit enters as the half). So only one step in five crosses halves on the metrics'
// dependency chain. Decisions stay in lane order; the traceback's table knows the
// layouts.
#include <immintrin.h>

#include <cstdint>
#include <cstring>

#include "viterbi/chain_pass.h"
#include "viterbi/precise_kernels.h"
#include "viterbi/precise_kernel.h"
#include "viterbi/x86/packs_unpacks.h"
#include "viterbi/x86/precise_records.h"

namespace viterbi {
namespace {

// Lane bits 0..2 and the half (lane bit 3), then register bit 0 (the group); the
// register's top bit is state bit 5. Layout 1's successors are interleaved by
// exchanging halves, the others' in-lane.
constexpr unsigned cycling16Phases = 5;
constexpr PreciseLayout cycling16[cycling16Phases] = {
    {4, {0, 1, 2, 3, 4}}, {4, {0, 1, 2, 4, 3}}, {4, {1, 2, 3, 0, 4}}, {4, {0, 2, 3, 1, 4}}, {4, {0, 1, 3, 2, 4}}};
constexpr unsigned halfExchangePhase = 1;

constexpr auto spreadIndices = makePreciseSpreadIndices<16>(cycling16);

// The records with 256-bit operations, sixteen steps at a time.
struct RecordOps256 : PacksAndUnpacks256 {
  using Vec = __m256i;
  static constexpr unsigned width = 32;
  static Vec set1(int16_t v) { return _mm256_set1_epi16(v); }
  static Vec loadu(const int32_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint16_t* p, Vec v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  static Vec min(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
  static Vec max(Vec a, Vec b) { return _mm256_max_epi16(a, b); }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
};

struct PreciseOps256 {
  using Vec = __m256i;
  static constexpr unsigned lanes = 16;
  static constexpr unsigned phases = cycling16Phases;
  static constexpr const PreciseLayout* layouts = cycling16;
  static constexpr unsigned recordWords = 8;
  static void records(const int32_t* symbols, unsigned count, uint16_t* out) {
    preciseRecords<RecordOps256, false>(symbols, count, identityRecordOrder, out);
  }

  struct Constants {
    Vec index[cycling16Phases][2][2];
  };
  static Constants constants() {
    Constants c;
    for (unsigned p = 0; p < cycling16Phases; ++p)
      for (unsigned g = 0; g < 2; ++g)
        for (unsigned k = 0; k < 2; ++k)
          c.index[p][g][k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(spreadIndices.bytes[p][g][k]));
    return c;
  }

  static Vec load(const uint16_t* p) { return _mm256_load_si256(reinterpret_cast<const __m256i*>(p)); }
  static Vec zero() { return _mm256_setzero_si256(); }
  static bool equal(Vec a, Vec b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi16(a, b)) == -1; }
  // Lane 0 (state 0 in layout 0) in every lane.
  static Vec stateZeroEverywhere(Vec v) { return _mm256_broadcastw_epi16(_mm256_castsi256_si128(v)); }

  // How the forward pass is run (chain_pass.h): two chains from 700 steps on, the
  // second from 100 steps before its half of the frame (60 below 1100 steps); one
  // chain below 700. One chain is held back in part by the latency of its step;
  // three chains lose (twelve registers of metrics leave too few for the rest).
  static constexpr unsigned maxChains = 2;
  static constexpr unsigned chainsFor(unsigned stepCount) { return stepCount >= 700 ? 2 : 1; }
  static constexpr unsigned couplingStepsFor(unsigned stepCount) { return stepCount >= 1100 ? 100 : 60; }
  static Vec add(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
  static Vec sub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
  static Vec min(Vec a, Vec b) { return _mm256_min_epi16(a, b); }
  static Vec cmpgt(Vec a, Vec b) { return _mm256_cmpgt_epi16(a, b); }

  template <unsigned phase>
  static void spread(const uint16_t* record, const Constants& c, unsigned g, Vec& bm, Vec& bmc) {
    const Vec both = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(record)));
    bm = _mm256_shuffle_epi8(both, c.index[phase][g][0]);
    bmc = _mm256_shuffle_epi8(both, c.index[phase][g][1]);
  }

  // In-lane phases: the new state bit enters at lane bit 0, the old lane bit 2
  // picks the register (bit 0), the group becomes the predecessor bit. The
  // exchange of halves: the new state bit enters as the half, the old half picks
  // the predecessor bit, the group stays.
  template <unsigned phase>
  static void interleave(unsigned g, Vec even, Vec odd, Vec next[4], const Constants&) {
    if constexpr (phase == halfExchangePhase) {
      next[g] = _mm256_permute2x128_si256(even, odd, 0x20);
      next[g + 2] = _mm256_permute2x128_si256(even, odd, 0x31);
    } else {
      next[2 * g] = _mm256_unpacklo_epi16(even, odd);
      next[2 * g + 1] = _mm256_unpackhi_epi16(even, odd);
    }
  }

  // Group g's decisions are bits 32 g ..: per half, eight of even successors,
  // then eight of odd.
  // (Stored by halves of the word: combined in a register, the compiler moves
  // them through vector registers.)
  struct Decisions {};  // each group's stored as it comes
  static void finishDecisions(Decisions&, const Constants&, uint64_t*) {}
  static void storeDecisions(Decisions&, unsigned g, Vec d0, Vec d1, const Constants&, uint64_t* word) {
    const uint32_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(d0, d1)));
    memcpy(reinterpret_cast<uint8_t*>(word) + 4 * g, &bits, 4);
  }
  static constexpr unsigned decisionBit(unsigned g, unsigned x, unsigned lane) {
    return 32 * g + 16 * (lane / 8) + 8 * x + lane % 8;
  }
};

}  // namespace

#ifndef VITERBI_CHAIN_TESTING  // the chain-testing copy shares the shipped one's table
constexpr TracebackTable cycling16Table = makePreciseTracebackTable<PreciseKernel<PreciseOps256>>();
const TracebackTable preciseAvx2Layout = cycling16Table;
#endif

void VITERBI_KERNEL_NAME(forwardPreciseAvx2)(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<PreciseChainSteps<PreciseOps256>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
