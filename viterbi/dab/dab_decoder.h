// One DAB frame from its received soft bits to its information bits, on any
// variant's precise decoder.
#pragma once

#include <cstdint>

#include "viterbi/variants.h"
#include "viterbi_dab.h"

namespace viterbi {
namespace dab {

// Depunctures the received values of a consistent profile (transmittedBits of
// them) into `symbols` (4 x (frameBits + 6) of room), decodes them with the
// variant's precise decoder in `workspace` (of frameBits + 6 steps at least), writes the channel's bit errors when
// `channelBitErrors` is not null, and takes the energy dispersal off the
// ceil(frameBits / 8) bytes of outputBits. Returns 0; returns 1 and writes nothing
// to outputBits or channelBitErrors when the variant's decoder or the workspace
// cannot take the frame.
int32_t decodeFrame(const Variant& variant, Workspace& workspace, int32_t* symbols, const ViterbiDabProfile& profile,
                    const int32_t* received, uint8_t* outputBits, uint32_t* channelBitErrors);

}  // namespace dab
}  // namespace viterbi
