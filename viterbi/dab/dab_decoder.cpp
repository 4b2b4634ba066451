// The DAB frame decoder: depuncturing, the precise decoder, the channel's bit
// errors and the energy dispersal, in that order.
#include "dab_decoder.h"

#include "energy_dispersal.h"
#include "puncturing.h"

namespace viterbi {
namespace dab {

int32_t decodeFrame(const Variant& variant, Workspace& workspace, int32_t* symbols, const ViterbiDabProfile& profile,
                    const int32_t* received, uint8_t* outputBits, uint32_t* channelBitErrors) {
  // The decoder clamps the symbols itself.
  depuncture<false>(profile, received, symbols);
  if (decodeLongPreciseWith(variant, workspace, profile.frameBits, symbols, outputBits) != 0) return 1;
  // Counted on the bits as they were sent, before the dispersal comes off.
  if (channelBitErrors) *channelBitErrors = dab::channelBitErrors(profile, received, outputBits);
  disperse(outputBits, profile.frameBits);
  return 0;
}

}  // namespace dab
}  // namespace viterbi
