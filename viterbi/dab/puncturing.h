// Depuncturing a frame's received soft bits into the mother code's symbols, and
// counting the channel's bit errors against the decoded bits punctured again.
#pragma once

#include <cstdint>

#include "viterbi_dab.h"

namespace viterbi {
namespace dab {

constexpr int32_t unsentSymbol = 127;  // halfway between a sure 0 and a sure 1

// The 4 x (frameBits + 6) symbols of a consistent profile's frame from its
// transmittedBits received values: each sent code bit's value where it is sent,
// unsentSymbol where not, the padding skipped. With `clamp` the values are
// clamped to 0..255; without, they are copied as they are (for a decoder that
// clamps them itself).
template <bool clamp>
void depuncture(const ViterbiDabProfile& profile, const int32_t* received, int32_t* symbols);

// Sent code bits whose hard decision (a value above 127 is a 1) differs from the
// code bit that the information bits `decodedBits` (frameBits of them, packed
// most significant bit first, then the six zero tail bits) give there.
uint32_t channelBitErrors(const ViterbiDabProfile& profile, const int32_t* received, const uint8_t* decodedBits);

}  // namespace dab
}  // namespace viterbi
