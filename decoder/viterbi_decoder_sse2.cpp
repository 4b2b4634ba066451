// The reference Viterbi decoder with SSE2: 64 eight-bit saturating path metrics in
// four vectors, two groups of 16 butterflies per trellis step.
#include "viterbi_decoder.h"

#include <string.h>

#include "sse2_intrinsics.h"
#include "library_state.h"

namespace vesk {

namespace {

// Code-bit masks: 0xFF in lane i where the code word of register value 2j
// (j = 16 * group + i) has a 1 for that generator. Generators 0 and 3 are equal.
alignas(16) const uint8_t codeMasks[2][3][16] = {
    {
        {0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00},
        {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF},
        {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},
    },
    {
        {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF},
        {0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0xFF},
        {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00},
    },
};

constexpr int renormalisationThreshold = 150;  // state 0 above this triggers it

template <bool clamp>
inline unsigned symbolIndex(int32_t value) {
  const unsigned index = static_cast<unsigned>(value);
  // In-range values are the rule, so a predictable test beats an unconditional clamp.
  if (!clamp || __builtin_expect(index <= 255, 1)) return index;
  return value < 0 ? 0u : 255u;
}

inline __m128i broadcastSymbol(unsigned value) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(byteBroadcast[value]));
}

struct PathMetrics {
  __m128i states[4];  // states 0-15, 16-31, 32-47, 48-63
};

// 16 branch metrics of one butterfly group: avg(avg(d0, d1), avg(d2, d3)) >> 2.
inline __m128i branchMetrics(const __m128i symbols[4], const uint8_t (*masks)[16]) {
  const __m128i mask03 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[0]));
  const __m128i mask1 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[1]));
  const __m128i mask2 = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[2]));
  __m128i d0 = _mm_xor_si128(symbols[0], mask03);
  __m128i d1 = _mm_xor_si128(symbols[1], mask1);
  __m128i d2 = _mm_xor_si128(symbols[2], mask2);
  __m128i d3 = _mm_xor_si128(symbols[3], mask03);
  __m128i average = _mm_avg_epu8(_mm_avg_epu8(d0, d1), _mm_avg_epu8(d2, d3));
  return _mm_and_si128(_mm_srli_epi16(average, 2), _mm_set1_epi8(0x3F));
}

// Add-compare-select of 16 butterflies: predecessors `low` (j) and `high` (j + 32),
// successors 2j and 2j + 1 in state order, and their decision bits (1: from high).
inline void butterflies(__m128i low, __m128i high, __m128i metric, __m128i& successorsLow,
                        __m128i& successorsHigh, uint32_t& decisions) {
  const __m128i complement = _mm_xor_si128(metric, _mm_set1_epi8(0x3F));
  __m128i evenFromHigh = _mm_adds_epu8(high, complement);
  __m128i even = _mm_min_epu8(_mm_adds_epu8(low, metric), evenFromHigh);
  __m128i oddFromHigh = _mm_adds_epu8(high, metric);
  __m128i odd = _mm_min_epu8(_mm_adds_epu8(low, complement), oddFromHigh);
  __m128i evenDecisions = _mm_cmpeq_epi8(even, evenFromHigh);
  __m128i oddDecisions = _mm_cmpeq_epi8(odd, oddFromHigh);
  successorsLow = _mm_unpacklo_epi8(even, odd);
  successorsHigh = _mm_unpackhi_epi8(even, odd);
  decisions = static_cast<uint32_t>(_mm_movemask_epi8(_mm_unpacklo_epi8(evenDecisions, oddDecisions))) |
              static_cast<uint32_t>(_mm_movemask_epi8(_mm_unpackhi_epi8(evenDecisions, oddDecisions)))
                  << 16;
}

inline void renormalise(PathMetrics& metrics) {
  __m128i minimum = _mm_min_epu8(_mm_min_epu8(metrics.states[0], metrics.states[1]),
                                 _mm_min_epu8(metrics.states[2], metrics.states[3]));
  minimum = _mm_min_epu8(minimum, _mm_srli_si128(minimum, 8));
  minimum = _mm_min_epu8(minimum, _mm_srli_si128(minimum, 4));
  minimum = _mm_min_epu8(minimum, _mm_srli_si128(minimum, 2));
  minimum = _mm_min_epu8(minimum, _mm_srli_si128(minimum, 1));
  minimum = _mm_unpacklo_epi8(minimum, minimum);
  minimum = _mm_shuffle_epi32(_mm_shufflelo_epi16(minimum, 0), 0);
  for (__m128i& states : metrics.states) states = _mm_subs_epu8(states, minimum);
}

// One trellis step: symbols of step t in, decision word of step t out.
template <bool clamp>
inline void trellisStep(PathMetrics& metrics, const int32_t* symbols, uint8_t* decisionWord) {
  const __m128i broadcast[4] = {
      broadcastSymbol(symbolIndex<clamp>(symbols[0])), broadcastSymbol(symbolIndex<clamp>(symbols[1])),
      broadcastSymbol(symbolIndex<clamp>(symbols[2])), broadcastSymbol(symbolIndex<clamp>(symbols[3]))};
  uint32_t decisionsLow, decisionsHigh;
  __m128i next[4];
  butterflies(metrics.states[0], metrics.states[2], branchMetrics(broadcast, codeMasks[0]), next[0], next[1],
              decisionsLow);
  butterflies(metrics.states[1], metrics.states[3], branchMetrics(broadcast, codeMasks[1]), next[2], next[3],
              decisionsHigh);
  for (int i = 0; i < 4; ++i) metrics.states[i] = next[i];
  const uint64_t word = decisionsLow | static_cast<uint64_t>(decisionsHigh) << 32;
  memcpy(decisionWord, &word, sizeof word);
  if ((_mm_cvtsi128_si32(metrics.states[0]) & 0xFF) > renormalisationThreshold) renormalise(metrics);
}

template <bool clamp>
void forwardPass(unsigned steps, const int32_t* symbols, uint8_t* decisions) {
  PathMetrics metrics;
  metrics.states[0] = _mm_insert_epi16(_mm_set1_epi8(63), 63 << 8, 0);  // state 0 starts at 0
  metrics.states[1] = metrics.states[2] = metrics.states[3] = _mm_set1_epi8(63);
  unsigned t = 0;
  for (; t + 2 <= steps; t += 2) {
    trellisStep<clamp>(metrics, symbols + 4 * t, decisions + decisionBytesPerStep * t);
    trellisStep<clamp>(metrics, symbols + 4 * (t + 1), decisions + decisionBytesPerStep * (t + 1));
  }
  if (t < steps) trellisStep<clamp>(metrics, symbols + 4 * t, decisions + decisionBytesPerStep * t);
}

inline uint64_t rotateRight(uint64_t word, uint64_t count) {
  return (word >> (count & 63)) | (word << ((0 - count) & 63));
}

// Traces back from state 0 after the last tail step. `state` holds the six newest
// decoded bits (bit t at bit 5); each bit is the decision of the current state in
// the word of step t + 6. The word is rotated left by 5 ahead of time, so that one
// variable rotation brings the decision straight to bit 5, keeping the loaded word
// off the dependency chain. An output byte is the state at its first bit shifted
// up by two, with the two bits after the state's six taken from two bits later.
void traceBack(unsigned frameBits, const uint8_t* decisions, uint8_t* outputBits) {
  uint64_t state = 0;
  auto traceBit = [&](unsigned t) {
    uint64_t word;
    memcpy(&word, decisions + decisionBytesPerStep * (t + tailSteps), sizeof word);
    const uint64_t prepared = (word << 5) | (word >> 59);
    state = (state >> 1) | (rotateRight(prepared, state) & 32);
  };
  unsigned t = frameBits;
  unsigned byteIndex = frameBits / 8;
  if (frameBits % 8 != 0) {  // the partial last byte; bits past the frame are 0
    uint64_t twoLater = 0;
    while (t > 8 * byteIndex) {
      traceBit(--t);
      if (t == 8 * byteIndex + 2) twoLater = state;
    }
    outputBits[byteIndex] = static_cast<uint8_t>(state << 2 | (twoLater & 3));
  }
  while (byteIndex-- > 0) {
    for (int i = 0; i < 6; ++i) traceBit(--t);
    const uint64_t twoLater = state;
    traceBit(--t);
    traceBit(--t);
    outputBits[byteIndex] = static_cast<uint8_t>(state << 2 | (twoLater & 3));
  }
}

template <bool clamp>
int32_t decode(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  uint8_t* decisions = decisionBuffer;
  if (frameBits > maxFrameBits || decisions == nullptr) return 1;
  _mm_prefetch(reinterpret_cast<const char*>(softSymbols), _MM_HINT_T0);
  forwardPass<clamp>(frameBits + tailSteps, softSymbols, decisions);
  traceBack(frameBits, decisions, outputBits);
  return 0;
}

}  // namespace

int32_t decodeFrame(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return decode<true>(frameBits, softSymbols, outputBits);
}

int32_t decodeFrameUnclamped(uint32_t frameBits, const int32_t* softSymbols, uint8_t* outputBits) {
  return decode<false>(frameBits, softSymbols, outputBits);
}

}  // namespace vesk
