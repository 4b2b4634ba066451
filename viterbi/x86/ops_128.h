// Inline intrinsic wrappers for the 128-bit kernels: SSE2, SSSE3 and SSE4.1, and
// AVX, which compiles the SSE4.1 operations VEX-encoded under its own flags. Only
// the kernel files include this; the anonymous namespace gives each its own copy.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "viterbi/decoder_core.h"
#include "viterbi/x86/packs_unpacks.h"

namespace viterbi {
namespace {

enum Level128 { sse2Level, ssse3Level, sse41Level };

// SSE2 has no byte shuffle, so its record holds the step's eight metrics in the
// order of the four distinct words that butterflies 0..15 read, P Q R S (P = the
// code words of lanes 0 and 1, Q of 2 and 3, R of 8 and 9, S of 10 and 11): word
// shuffles then spread it as P Q Q P R S S R. Butterflies 16..31 read the same
// words in reverse order with their bytes swapped.
constexpr unsigned sse2RecordOrder[8] = {codeWordOf(0), codeWordOf(1), codeWordOf(2), codeWordOf(3),
                                         codeWordOf(8), codeWordOf(9), codeWordOf(10), codeWordOf(11)};
constexpr unsigned sse2GroupZeroWord[8] = {0, 1, 1, 0, 2, 3, 3, 2};  // record word of each word of lanes 0..15
constexpr bool sse2SpreadHolds() {
  bool distinct[8] = {};
  for (unsigned c : sse2RecordOrder) distinct[c] = true;
  for (bool d : distinct)
    if (!d) return false;
  for (unsigned lane = 0; lane < 16; ++lane) {
    const unsigned byte = 2 * sse2GroupZeroWord[lane / 2] + lane % 2;
    if (codeWordOf(lane) != sse2RecordOrder[byte]) return false;
    // Group 1: dwords reversed, then the bytes of each word swapped.
    const unsigned source = 4 * (3 - lane / 4) + ((lane % 4) ^ 1);
    if (codeWordOf(16 + lane) != codeWordOf(source)) return false;
  }
  return true;
}
static_assert(sse2SpreadHolds(), "the SSE2 record spreads over butterflies 0..31 by word shuffles");

template <int level>
struct Ops128 : PacksAndUnpacks128 {
  using Vec = __m128i;
  static constexpr unsigned width = 16;
  // Eight metrics a step; SSE2 keeps them in the order its word shuffles want.
  static constexpr unsigned recordBytes = 8;
  static constexpr const unsigned* recordOrder = level == sse2Level ? sse2RecordOrder : identityRecordOrder;
  // One layout of the path metrics for every step: states 0-15, 16-31, 32-47, 48-63.
  static constexpr unsigned phases = 1;
  static constexpr bool earlyMinimum = false;  // the step's throughput, not its latency, is what counts
  static constexpr SpreadIndex spreadIndex = makeSpreadIndex();

  static Vec load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
  // The four symbols of step `slot` of a batch.
  static Vec loadSteps(const int32_t* symbols, unsigned slot) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(symbols + 4 * slot));
  }
  // The records of the steps of lanes `lane`.. of a batch (one or two of them).
  static void storeRecordLanes(uint8_t* records, unsigned lane, Vec v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(records + recordBytes * lane), v);
  }
  static Vec set1(uint8_t v) { return _mm_set1_epi8(static_cast<char>(v)); }
  static Vec xor_(Vec a, Vec b) { return _mm_xor_si128(a, b); }
  static Vec and_(Vec a, Vec b) { return _mm_and_si128(a, b); }
  static Vec avg(Vec a, Vec b) { return _mm_avg_epu8(a, b); }
  static Vec srli16by2(Vec a) { return _mm_srli_epi16(a, 2); }
  static Vec adds(Vec a, Vec b) { return _mm_adds_epu8(a, b); }
  static Vec subs(Vec a, Vec b) { return _mm_subs_epu8(a, b); }
  static Vec min(Vec a, Vec b) { return _mm_min_epu8(a, b); }
  static Vec cmpeq(Vec a, Vec b) { return _mm_cmpeq_epi8(a, b); }
  static uint32_t movemask(Vec v) { return static_cast<uint32_t>(_mm_movemask_epi8(v)); }
  static uint8_t firstByte(Vec v) { return static_cast<uint8_t>(_mm_cvtsi128_si32(v)); }
  static bool equal(Vec a, Vec b) { return movemask(cmpeq(a, b)) == 0xFFFF; }

  // How the forward pass is run (chain_pass.h): two chains from 700 steps on,
  // the second from 100 steps before its half of the frame, 60 below 1100 steps;
  // one chain below 700. A short early start fails its check more often, but a
  // failed check mostly costs little (the chain runs again only until it meets
  // itself), so short ones pay. Three chains do not: the 16 registers do not
  // hold three chains' metrics and their temporaries. docs/performance.md has
  // the measurements behind these choices.
  static constexpr unsigned maxChains = 2;
  // Early starts in passes of 4 steps.
  static constexpr unsigned couplingPassesFor(unsigned stepCount) { return stepCount >= 1100 ? 25 : 15; }
  static constexpr unsigned chainsFor(unsigned stepCount) { return maxChains >= 2 && stepCount >= 700 ? 2 : 1; }

  // Successors 2j and 2j + 1 of 16 butterflies back into state order.
  template <unsigned>
  static void interleave(Vec even, Vec odd, Vec& low, Vec& high) {
    low = _mm_unpacklo_epi8(even, odd);
    high = _mm_unpackhi_epi8(even, odd);
  }

  // The least byte of `least` in every lane.
  static Vec broadcastMinimum(Vec least) {
    if constexpr (level >= sse41Level) {
      // Pairs of bytes into zero-extended words, then the word minimum.
      const Vec words = _mm_min_epu8(least, _mm_srli_epi16(least, 8));
      return _mm_shuffle_epi8(_mm_minpos_epu16(words), _mm_setzero_si128());
    } else {
      least = _mm_min_epu8(least, _mm_srli_si128(least, 8));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 4));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 2));
      least = _mm_min_epu8(least, _mm_srli_si128(least, 1));
      if constexpr (level >= ssse3Level) {
        return _mm_shuffle_epi8(least, _mm_setzero_si128());
      } else {
        least = _mm_unpacklo_epi8(least, least);
        return _mm_shuffle_epi32(_mm_shufflelo_epi16(least, 0), 0);
      }
    }
  }

  struct Constants {
    Vec index[2];  // code word of each butterfly of groups 0 and 1
  };
  static Constants constants() { return {{load(spreadIndex.bytes), load(spreadIndex.bytes + 16)}}; }
  // Decisions of the successors 2j (or 2j + 1) in butterfly order, j at bit j.
  template <unsigned>
  static uint32_t decisionHalf(const Vec decisions[2], const Constants&) {
    return movemask(decisions[0]) | movemask(decisions[1]) << 16;
  }

  // The branch metrics of butterflies 0..15 and 16..31 from a step's record.
  template <unsigned>
  static void spread(const uint8_t* record, const Constants& constants, Vec branch[2]) {
    if constexpr (level >= ssse3Level) {
      const Vec metrics = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(record));
      branch[0] = _mm_shuffle_epi8(metrics, constants.index[0]);
      branch[1] = _mm_shuffle_epi8(metrics, constants.index[1]);
    } else {
      // P Q R S -> P Q P Q R S R S -> P Q Q P R S S R.
      const Vec words = _mm_shuffle_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(record)), 0x50);
      branch[0] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, 0x14), 0x14);
      const Vec reversed = _mm_shuffle_epi32(branch[0], 0x1B);
      branch[1] = _mm_or_si128(_mm_slli_epi16(reversed, 8), _mm_srli_epi16(reversed, 8));
    }
  }
};

}  // namespace
}  // namespace viterbi
