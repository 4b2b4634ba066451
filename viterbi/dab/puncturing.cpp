// Every puncturing vector sends, of each trellis step's four code bits, only the
// first one, two, three or all four (its nibbles are 8, C, E and F), and so does
// the tail's. So a step is four received values from where the last one stopped,
// the ones past the step's count replaced: one load, a mask and a store of four
// lanes a step, whatever the vector. The four lanes are GCC's generic vectors,
// which each target compiles to its own vector instructions, or to plain ones.
#include "puncturing.h"

#include <cstring>

#include "profiles.h"

namespace viterbi {
namespace dab {

namespace {

typedef int32_t Lanes __attribute__((vector_size(16)));

constexpr unsigned stepsOfVector = 8;
constexpr unsigned tailSteps = 6;
constexpr unsigned tailStepSent = 2;

constexpr unsigned nibbleOf(uint32_t vector, unsigned step) { return (vector >> (28 - 4 * step)) & 15; }
constexpr bool sendsAPrefix(unsigned nibble) { return nibble == 8 || nibble == 12 || nibble == 14 || nibble == 15; }

constexpr bool everyStepSendsAPrefix() {
  for (uint32_t vector : puncturingVectors)
    for (unsigned s = 0; s < stepsOfVector; ++s)
      if (!sendsAPrefix(nibbleOf(vector, s))) return false;
  for (unsigned s = 0; s < tailSteps; ++s)
    if (((tailVector >> (20 - 4 * s)) & 15) != 12) return false;
  return true;
}
static_assert(everyStepSendsAPrefix(), "each step sends its first code bits only");

// By a step's count of sent code bits: all ones in the lanes it sends, and the
// unsent value in the others.
struct StepLanes {
  Lanes keep[5];
  Lanes fill[5];
};
const StepLanes stepLanes = {
    {{0, 0, 0, 0}, {-1, 0, 0, 0}, {-1, -1, 0, 0}, {-1, -1, -1, 0}, {-1, -1, -1, -1}},
    {{127, 127, 127, 127}, {0, 127, 127, 127}, {0, 0, 127, 127}, {0, 0, 0, 127}, {0, 0, 0, 0}}};

// Code bits k = 0..3 of each register value (newest bit at bit 0) as lanes of all
// ones for a 1.
struct CodeLanes {
  Lanes byRegister[128];
};
CodeLanes makeCodeLanes() {
  static const unsigned generators[4] = {0x6D, 0x4F, 0x53, 0x6D};
  CodeLanes code;
  for (unsigned r = 0; r < 128; ++r)
    for (unsigned k = 0; k < 4; ++k) code.byRegister[r][k] = __builtin_parity(generators[k] & r) ? -1 : 0;
  return code;
}
const CodeLanes codeLanes = makeCodeLanes();

inline Lanes load(const int32_t* p) {
  Lanes v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void store(int32_t* p, Lanes v) { memcpy(p, &v, sizeof v); }

inline int32_t clamped(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

template <bool clamp>
inline Lanes clampedLanes(Lanes v) {
  if (!clamp) return v;
  const Lanes zero = {0, 0, 0, 0}, top = {255, 255, 255, 255};
  v = v < zero ? zero : v;
  return v > top ? top : v;
}

// The sent counts of a vector's eight steps.
struct VectorSteps {
  unsigned sent[stepsOfVector];
};
inline VectorSteps stepsOf(uint32_t vector) {
  VectorSteps steps;
  for (unsigned s = 0; s < stepsOfVector; ++s) steps.sent[s] = static_cast<unsigned>(__builtin_popcount(nibbleOf(vector, s)));
  return steps;
}

// Calls step(sent) for every step of the profile's parts, in order. A step may read
// four values from where it starts: the tail's twelve values follow the parts.
template <class Step>
inline void forEachPartStep(const ViterbiDabProfile& profile, Step&& step) {
  for (unsigned i = 0; i < profile.partCount; ++i) {
    const VectorSteps steps = stepsOf(puncturingVectors[profile.puncturing[i] - 1]);
    const uint32_t groups = 4 * profile.blocks[i];  // a block is the vector four times
    for (uint32_t g = 0; g < groups; ++g)
      for (unsigned s = 0; s < stepsOfVector; ++s) step(steps.sent[s]);
  }
}

}  // namespace

template <bool clamp>
void depuncture(const ViterbiDabProfile& profile, const int32_t* received, int32_t* symbols) {
  const int32_t* in = received;
  int32_t* out = symbols;
  forEachPartStep(profile, [&](unsigned sent) {
    store(out, (clampedLanes<clamp>(load(in)) & stepLanes.keep[sent]) | stepLanes.fill[sent]);
    in += sent;
    out += 4;
  });
  // The tail one value at a time: its last step's four lanes could reach past the
  // received values.
  for (unsigned s = 0; s < tailSteps; ++s, in += tailStepSent, out += 4) {
    out[0] = clamp ? clamped(in[0]) : in[0];
    out[1] = clamp ? clamped(in[1]) : in[1];
    out[2] = out[3] = unsentSymbol;
  }
}

template void depuncture<true>(const ViterbiDabProfile&, const int32_t*, int32_t*);
template void depuncture<false>(const ViterbiDabProfile&, const int32_t*, int32_t*);

uint32_t channelBitErrors(const ViterbiDabProfile& profile, const int32_t* received, const uint8_t* decodedBits) {
  const Lanes threshold = {127, 127, 127, 127};
  Lanes errors = {0, 0, 0, 0};  // minus the count in each lane
  const int32_t* in = received;
  // A part's eight steps of a vector are one byte of decoded bits: the register
  // of step s of that byte is bits 7 - s .. 13 - s of the bits so far.
  unsigned window = 0;
  const uint8_t* byte = decodedBits;
  for (unsigned i = 0; i < profile.partCount; ++i) {
    const VectorSteps steps = stepsOf(puncturingVectors[profile.puncturing[i] - 1]);
    for (uint32_t g = 4 * profile.blocks[i]; g > 0; --g) {
      window = (window << 8) | *byte++;
      for (unsigned s = 0; s < stepsOfVector; ++s) {
        const Lanes code = codeLanes.byRegister[(window >> (7 - s)) & 127];
        errors += ((load(in) > threshold) ^ code) & stepLanes.keep[steps.sent[s]];
        in += steps.sent[s];
      }
    }
  }
  uint32_t count = static_cast<uint32_t>(-(errors[0] + errors[1] + errors[2] + errors[3]));
  for (unsigned s = 0; s < tailSteps; ++s, in += tailStepSent) {
    window <<= 1;
    for (unsigned k = 0; k < tailStepSent; ++k)
      count += static_cast<uint32_t>((in[k] > 127) != (codeLanes.byRegister[window & 127][k] != 0));
  }
  return count;
}

}  // namespace dab
}  // namespace viterbi
