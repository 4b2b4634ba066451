// The exported DAB entry points of viterbi: the inputs checked, then the work in
// the calling thread's workspace where there is decoding to do.
#include "viterbi_dab.h"

#include "dab_decoder.h"
#include "energy_dispersal.h"
#include "fib_check.h"
#include "platform/export.h"
#include "profiles.h"
#include "puncturing.h"
#include "viterbi/thread_workspace.h"

namespace {

using namespace viterbi::dab;

// A profile made by one of the tables, written only when there is one.
template <class Make>
int32_t madeProfile(ViterbiDabProfile* profile, Make make) {
  if (!profile) return 1;
  // The maker fills a local, so one that fails partway leaves the caller's profile as it was.
  ViterbiDabProfile made;
  if (!make(made)) return 1;
  *profile = made;
  return 0;
}

bool usableFrame(const ViterbiDabProfile* profile, const int32_t* received, uint32_t receivedCount) {
  // The order matters: both pointers are tested before the profile is read. The count must match
  // exactly, so a longer buffer is refused too.
  return profile && received && consistent(*profile) && receivedCount == profile->transmittedBits;
}

// Four symbols for each information bit and each of the 6 tail steps: 768 bits need 4 x 774 =
// 3096. The 4ull makes the product 64 bits wide.
uint64_t symbolsOf(const ViterbiDabProfile& profile) { return 4ull * (profile.frameBits + 6); }

}  // namespace

extern "C" {

LIBRARY_EXPORT int32_t dabProfileEep(char option, uint32_t level, uint32_t sizeCu, ViterbiDabProfile* profile) {
  return madeProfile(profile, [&](ViterbiDabProfile& made) { return eepProfile(option, level, sizeCu, made); });
}

LIBRARY_EXPORT int32_t dabProfileUep(uint32_t index, ViterbiDabProfile* profile) {
  return madeProfile(profile, [&](ViterbiDabProfile& made) { return uepProfile(index, made); });
}

LIBRARY_EXPORT int32_t dabProfileFic(uint32_t mode, ViterbiDabProfile* profile) {
  return madeProfile(profile, [&](ViterbiDabProfile& made) { return ficProfile(mode, made); });
}

LIBRARY_EXPORT int32_t dabDepuncture(const ViterbiDabProfile* profile, const int32_t* received,
                                     uint32_t receivedCount, int32_t* symbols, uint32_t symbolCount) {
  // usableFrame has to come first, since symbolsOf reads through the profile pointer. Extra room
  // in symbols is accepted.
  if (!usableFrame(profile, received, receivedCount) || !symbols || symbolCount < symbolsOf(*profile)) return 1;
  // Clamped here, because these symbols go to the caller; decodeFrame passes false and leaves that
  // to the decoder.
  depuncture<true>(*profile, received, symbols);
  return 0;
}

LIBRARY_EXPORT int32_t dabDecode(const ViterbiDabProfile* profile, const int32_t* received, uint32_t receivedCount,
                                 uint8_t* outputBits, uint32_t* channelBitErrors) {
  // channelBitErrors may be null: decodeFrame then skips the count.
  if (!usableFrame(profile, received, receivedCount) || !outputBits) return 1;
  // The thread's workspace, with room for the depunctured frame.
  unsigned use = 0;
  int32_t* symbols = nullptr;
  viterbi::Workspace* workspace = viterbi::beginWorkspaceUse(use, profile->frameBits + viterbi::tailSteps, &symbols);
  if (!workspace) return 1;
  // The status is held in a local so that a failed decode also reaches endWorkspaceUse.
  const int32_t status =
      decodeFrame(viterbi::activeVariant(), *workspace, symbols, *profile, received, outputBits, channelBitErrors);
  viterbi::endWorkspaceUse(use);
  return status;
}

LIBRARY_EXPORT int32_t dabEnergyDispersal(uint8_t* bits, uint32_t bitCount) {
  // Null is accepted with 0 bits, where disperse touches no byte. With 12 bits it changes byte 0
  // and the top four bits of byte 1. Being an xor, a second call restores the input.
  if (!bits && bitCount > 0) return 1;
  disperse(bits, bitCount);
  return 0;
}

// A null block gives 1, just as a failed check does.
LIBRARY_EXPORT int32_t dabFibCheck(const uint8_t* fib) { return fib && fibIntact(fib) ? 0 : 1; }

}  // extern "C"
