// The forward pass compiled for AVX2: all 64 path metrics in two 256-bit registers, one
// group of 32 butterflies per step.
#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "viterbi/chain_pass.h"
#include "viterbi/decoder_core.h"
#include "viterbi/trellis_kernel.h"
#include "viterbi/x86/decision_layouts.h"
#include "viterbi/x86/packs_unpacks.h"
#include "viterbi/x86/x86_kernels.h"

namespace viterbi {
namespace {

// An in-lane byte interleave cannot move a state bit across the two 128-bit
// halves, so the layout of the path metrics changes from step to step and comes
// back every five steps (cyclingLaneOf): in layout k the lane of butterfly j (its
// predecessors j and j + 32 sit in the same lane of the two registers) has bit k
// of j as its half. After the steps of layouts 0..3 the in-lane interleave gives
// the next layout, after layout 4 an exchange of halves gives layout 0, so only
// one step in five crosses lanes on the path-metric dependency chain. Decisions
// stay in lane order; cyclingLayout tells the traceback where.
struct Tables {
  alignas(32) uint8_t spread[cyclingLayouts][32];  // code word of the butterfly in each lane
};

constexpr Tables makeTables() {
  Tables tables{};
  for (unsigned layout = 0; layout < cyclingLayouts; ++layout)
    for (unsigned j = 0; j < 32; ++j)
      tables.spread[layout][cyclingLaneOf(layout, j)] = static_cast<uint8_t>(codeWordOf(j));
  return tables;
}

// Lanes run in two 128-bit halves for the in-lane operations: in the branch-metric
// batch half 0 takes the even steps of a block of 32 and half 1 the odd ones.
struct Ops256 : PacksAndUnpacks256 {
  using Vec = __m256i;
  static constexpr unsigned width = 32;
  static constexpr unsigned recordBytes = 8;
  static constexpr const unsigned* recordOrder = identityRecordOrder;
  static constexpr unsigned phases = cyclingLayouts;
  static constexpr bool earlyMinimum = true;
  static constexpr Tables tables = makeTables();

  static Vec load(const void* p) { return _mm256_load_si256(static_cast<const __m256i*>(p)); }
  // Both halves at once: one load takes steps 2 slot and 2 slot + 1 of a batch of
  // 32, so half 0 works on the even steps and half 1 on the odd ones.
  static Vec loadSteps(const int32_t* symbols, unsigned slot) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(symbols + 8 * slot));
  }
  // Lanes `lane` and lane + 1 of both halves are steps 2 lane .. 2 lane + 3; the
  // quadword exchange puts their records in step order.
  static void storeRecordLanes(uint8_t* records, unsigned lane, Vec v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(records + 16 * lane), _mm256_permute4x64_epi64(v, 0xD8));
  }
  static Vec set1(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static bool equal(Vec a, Vec b) { return _mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)) == -1; }
  static Vec xor_(Vec a, Vec b) { return _mm256_xor_si256(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm256_and_si256(a, b); }
  static Vec avg(Vec a, Vec b) { return _mm256_avg_epu8(a, b); }
  static Vec srli16by2(Vec a) { return _mm256_srli_epi16(a, 2); }
  static Vec adds(Vec a, Vec b) { return _mm256_adds_epu8(a, b); }
  static Vec subs(Vec a, Vec b) { return _mm256_subs_epu8(a, b); }
  static Vec min(Vec a, Vec b) { return _mm256_min_epu8(a, b); }
  static Vec cmpeq(Vec a, Vec b) { return _mm256_cmpeq_epi8(a, b); }
  // Butterfly 0 is lane 0 in every layout, so lane 0 of its even successors (and
  // of the first register) is state 0.
  static uint8_t firstByte(Vec v) { return static_cast<uint8_t>(_mm_cvtsi128_si32(_mm256_castsi256_si128(v))); }

  // Successors of the butterflies into the next layout's two registers.
  template <unsigned layout>
  static void interleave(Vec even, Vec odd, Vec& low, Vec& high) {
    if constexpr (layout < 4) {
      low = _mm256_unpacklo_epi8(even, odd);
      high = _mm256_unpackhi_epi8(even, odd);
    } else {
      low = _mm256_permute2x128_si256(even, odd, 0x20);
      high = _mm256_permute2x128_si256(even, odd, 0x31);
    }
  }

  static Vec broadcastMinimum(Vec least) {
    const __m128i half = _mm_min_epu8(_mm256_castsi256_si128(least), _mm256_extracti128_si256(least, 1));
    const __m128i words = _mm_min_epu8(half, _mm_srli_epi16(half, 8));  // zero-extended pair minima
    return _mm256_broadcastb_epi8(_mm_minpos_epu16(words));
  }

  struct Constants {
    Vec spread[cyclingLayouts];
  };
  static Constants constants() {
    Constants c;
    for (unsigned layout = 0; layout < cyclingLayouts; ++layout) c.spread[layout] = load(tables.spread[layout]);
    return c;
  }

  // How the forward pass is run (chain_pass.h): three chains from 1500 steps on,
  // two from 700, one below; the later chains start 100 steps early, 60 below
  // 1100 steps (the chains still apart at their check cost less than the steps a
  // longer early start would add). Four chains do not pay: each mispredicted
  // renormalisation throws away the work of all chains in flight.
  // docs/performance.md has the measurements behind these choices.
  static constexpr unsigned maxChains = 3;
  // Early starts in passes of 5 steps.
  static constexpr unsigned couplingPassesFor(unsigned stepCount) { return stepCount >= 1100 ? 20 : 12; }
  static constexpr unsigned chainsFor(unsigned stepCount) {
    return stepCount >= 1500 ? 3 : stepCount >= 700 ? 2 : 1;
  }

  template <unsigned layout>
  static void spread(const uint8_t* record, const Constants& constants, Vec branch[1]) {
    const Vec metrics = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(record)));
    branch[0] = _mm256_shuffle_epi8(metrics, constants.spread[layout]);
  }

  // Decisions of the successors 2j (or 2j + 1), in lane order.
  template <unsigned>
  static uint32_t decisionHalf(const Vec decisions[1], const Constants&) {
    return static_cast<uint32_t>(_mm256_movemask_epi8(decisions[0]));
  }
};

}  // namespace

void VITERBI_KERNEL_NAME(forwardAvx2)(Workspace& workspace, unsigned stepCount,
                                      const int32_t* softSymbols) {
  ChainPass<TrellisKernel<Ops256>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
