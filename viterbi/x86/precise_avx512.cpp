// The precise decoder compiled for AVX-512 (F, BW): two registers of 32 16-bit
// metrics, states in order, one group of 32 butterflies a step; the decisions of a
// step out of two compares into mask registers; the successors back into state
// order by two-source word permutes.
//
// The ops are SIMDe's: with the AVX-512 flags of this file they are the native
// instructions; the test-only emulated build compiles this same file without them
// (VITERBI_AVX512_EMULATED), so the kernel's logic is tested on every processor.
// Every op is inlined: without AVX-512 a 512-bit vector passed by value would
// change the calling convention.
#include "viterbi/x86/avx512_intrinsics.h"  // first: see there

#include <cstdint>
#include <cstring>

#include "viterbi/chain_pass.h"
#include "viterbi/precise_kernel.h"
#include "viterbi/precise_kernels.h"
#include "viterbi/x86/precise_records.h"

#ifdef VITERBI_AVX512_EMULATED
#define VITERBI_PRECISE_AVX512_FORWARD VITERBI_KERNEL_NAME(forwardPreciseAvx512Emulated)
#else
#define VITERBI_PRECISE_AVX512_FORWARD VITERBI_KERNEL_NAME(forwardPreciseAvx512)
#endif

namespace viterbi {

void VITERBI_PRECISE_AVX512_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols);

namespace {

// The byte shuffles that spread a record over the lanes, [complement].
constexpr auto spread512 = makePreciseSpreadIndices<32>(preciseStateOrder<5>);
// Successors 0..31 and 32..63 from the even and odd ones: successor s = 2j + x is
// lane j of the even (x = 0) or odd (index bit 5) vector.
struct Interleave512 {
  alignas(64) uint16_t index[2][32];
};
constexpr Interleave512 makeInterleave512() {
  Interleave512 t{};
  for (unsigned half = 0; half < 2; ++half)
    for (unsigned l = 0; l < 32; ++l) t.index[half][l] = static_cast<uint16_t>((16 * half + l / 2) | (l % 2) << 5);
  return t;
}
constexpr Interleave512 interleave512 = makeInterleave512();

// The records with 512-bit operations, 32 steps at a time: 128-bit lane q of every
// vector holds the steps q mod 4, so that a transposed row is the records of four
// consecutive steps.
struct RecordOps512 {
  using Vec = simde__m512i;
  static constexpr unsigned width = 64;
  __attribute__((always_inline)) static inline Vec set1(int16_t v) { return simde_mm512_set1_epi16(v); }
  __attribute__((always_inline)) static inline Vec loadu(const int32_t* p) { return simde_mm512_loadu_si512(p); }
  __attribute__((always_inline)) static inline void store(uint16_t* p, Vec v) { simde_mm512_store_si512(p, v); }
  __attribute__((always_inline)) static inline Vec packs32(Vec a, Vec b) { return simde_mm512_packs_epi32(a, b); }
  __attribute__((always_inline)) static inline Vec min(Vec a, Vec b) { return simde_mm512_min_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec max(Vec a, Vec b) { return simde_mm512_max_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec add(Vec a, Vec b) { return simde_mm512_add_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec sub(Vec a, Vec b) { return simde_mm512_sub_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec unpacklo16(Vec a, Vec b) { return simde_mm512_unpacklo_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec unpackhi16(Vec a, Vec b) { return simde_mm512_unpackhi_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec unpacklo32(Vec a, Vec b) { return simde_mm512_unpacklo_epi32(a, b); }
  __attribute__((always_inline)) static inline Vec unpackhi32(Vec a, Vec b) { return simde_mm512_unpackhi_epi32(a, b); }
  __attribute__((always_inline)) static inline Vec unpacklo64(Vec a, Vec b) { return simde_mm512_unpacklo_epi64(a, b); }
  __attribute__((always_inline)) static inline Vec unpackhi64(Vec a, Vec b) { return simde_mm512_unpackhi_epi64(a, b); }
};

struct PreciseOps512 {
  using Vec = simde__m512i;
  static constexpr unsigned lanes = 32;
  static constexpr unsigned phases = 1;
  // Register 0 holds states 0..31, register 1 states 32..63: the butterflies in
  // lane order.
  static constexpr const PreciseLayout* layouts = preciseStateOrder<5>;
  static constexpr unsigned recordWords = 8;
  __attribute__((always_inline)) static inline void records(const int32_t* symbols, unsigned count, uint16_t* out) {
    const unsigned wide = count / 32 * 32;
    preciseRecords<RecordOps512, false>(symbols, wide, identityRecordOrder, out);
    preciseRecords<RecordOps128, false>(symbols + 4 * wide, count - wide, identityRecordOrder, out + 8 * wide);
  }

  struct Constants {
    Vec spread[2];
    Vec interleave[2];
  };
  __attribute__((always_inline)) static inline Constants constants() {
    const uint8_t(*spread)[64] = spread512.bytes[0][0];
    return {{simde_mm512_load_si512(spread[0]), simde_mm512_load_si512(spread[1])},
            {simde_mm512_load_si512(interleave512.index[0]), simde_mm512_load_si512(interleave512.index[1])}};
  }

  __attribute__((always_inline)) static inline Vec load(const uint16_t* p) { return simde_mm512_load_si512(p); }
  __attribute__((always_inline)) static inline Vec zero() { return simde_mm512_setzero_si512(); }
  __attribute__((always_inline)) static inline bool equal(Vec a, Vec b) {
    return simde_mm512_cmpeq_epi8_mask(a, b) == ~simde__mmask64{0};
  }
  __attribute__((always_inline)) static inline Vec stateZeroEverywhere(Vec v) {
    return simde_mm512_set1_epi16(static_cast<int16_t>(simde_mm_cvtsi128_si32(simde_mm512_castsi512_si128(v))));
  }
  __attribute__((always_inline)) static inline Vec add(Vec a, Vec b) { return simde_mm512_add_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec sub(Vec a, Vec b) { return simde_mm512_sub_epi16(a, b); }
  __attribute__((always_inline)) static inline Vec min(Vec a, Vec b) { return simde_mm512_min_epi16(a, b); }
  // a > b lane by lane, as a mask.
  __attribute__((always_inline)) static inline simde__mmask32 cmpgt(Vec a, Vec b) {
    return static_cast<simde__mmask32>(~simde_mm512_cmple_epi16_mask(a, b));
  }

  template <unsigned>
  __attribute__((always_inline)) static inline void spread(const uint16_t* record, const Constants& c, unsigned,
                                                           Vec& bm, Vec& bmc) {
    const Vec all = simde_mm512_broadcast_i32x4(simde_mm_load_si128(reinterpret_cast<const simde__m128i*>(record)));
    bm = simde_mm512_shuffle_epi8(all, c.spread[0]);
    bmc = simde_mm512_shuffle_epi8(all, c.spread[1]);
  }
  template <unsigned>
  __attribute__((always_inline)) static inline void interleave(unsigned, Vec even, Vec odd, Vec next[2],
                                                               const Constants& c) {
    next[0] = simde_mm512_permutex2var_epi16(even, c.interleave[0], odd);
    next[1] = simde_mm512_permutex2var_epi16(even, c.interleave[1], odd);
  }
  // Butterfly order: the decision of successor 2j + x is bit 32 x + j.
  struct Decisions {};
  __attribute__((always_inline)) static inline void finishDecisions(Decisions&, const Constants&, uint64_t*) {}
  __attribute__((always_inline)) static inline void storeDecisions(Decisions&, unsigned, simde__mmask32 d0,
                                                                   simde__mmask32 d1, const Constants&,
                                                                   uint64_t* word) {
    *word = uint64_t{d0} | uint64_t{d1} << 32;
  }
  static constexpr unsigned decisionBit(unsigned, unsigned x, unsigned lane) { return 32 * x + lane; }

  // How the forward pass is run (chain_pass.h): four chains from 700 steps on, the
  // later ones from 60 steps before their parts of the frame (40 below 1100 steps);
  // one chain below 700. A step is short (about 13 vector operations) but its
  // metrics go through a subtraction, an addition, a minimum, an addition and a
  // word permute, each waiting for the one before: with fewer chains the vector
  // pipes wait on that latency. Four chains hold 8 of the 32 registers in metrics,
  // which leaves the others for the step's temporaries and constants.
  static constexpr unsigned maxChains = 4;
  static constexpr unsigned chainsFor(unsigned stepCount) { return stepCount >= 700 ? 4 : 1; }
  static constexpr unsigned couplingStepsFor(unsigned stepCount) { return stepCount >= 1100 ? 60 : 40; }
};

}  // namespace

void VITERBI_PRECISE_AVX512_FORWARD(Workspace& workspace, unsigned stepCount, const int32_t* softSymbols) {
  ChainPass<PreciseChainSteps<PreciseOps512>>::forward(workspace, stepCount, softSymbols);
}

}  // namespace viterbi
