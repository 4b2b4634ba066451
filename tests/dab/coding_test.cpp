// Frames through the tests' own transmitter and back through the library:
// depuncturing value by value, noise-free round trips of every UEP row, EEP
// levels over many sizes (up to 43,776 bits a frame) and every FIC mode, noisy
// frames against depuncturing by hand followed by deconvolvePrecise (beyond its
// 9216 bits, by its model), and FIC blocks whose FIBs check.
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dab_library.h"
#include "dab_transmitter.h"
#include "tests/model/precise_model.h"
#include "viterbi_contract.h"

namespace dabtest {
namespace {

std::vector<NamedProfile> everyListedProfile(uint32_t maxFrameBits) {
  std::vector<NamedProfile> all = uepProfiles();
  for (const NamedProfile& p : eepProfiles(maxFrameBits)) all.push_back(p);
  for (const NamedProfile& p : ficProfiles()) all.push_back(p);
  return all;
}

int32_t clamped(int32_t v) { return std::min(std::max(v, 0), 255); }

// The decoded bits' energy dispersal taken off by the tests' own sequence.
std::vector<uint8_t> withoutDispersal(const std::vector<uint8_t>& packed, uint32_t frameBits) {
  std::vector<uint8_t> bits = unpack(packed, frameBits);
  const std::vector<uint8_t> sequence = dispersalSequence(frameBits);
  for (uint32_t n = 0; n < frameBits; ++n) bits[n] ^= sequence[n];
  return pack(bits);
}

// The channel's bit errors as the tests count them: the decoded (still dispersed)
// bits through the transmitter again, against the hard decisions of the sent
// code bits (the padding left out).
uint32_t channelErrorsByHand(const ViterbiDabProfile& profile, const std::vector<uint8_t>& dispersedPacked,
                             const std::vector<int32_t>& received) {
  std::mt19937 unused(0);
  const std::vector<uint8_t> again = punctured(profile, unpack(dispersedPacked, profile.frameBits), unused);
  uint32_t errors = 0;
  for (uint32_t n = 0; n + profile.paddingBits < profile.transmittedBits; ++n)
    errors += static_cast<uint32_t>(again[n] != (received[n] > 127));
  return errors;
}

// The mother code's symbols by the transmitter's flags: the received values in
// order where sent, clamped, 127 elsewhere.
std::vector<int32_t> depuncturedByHand(const ViterbiDabProfile& profile, const std::vector<int32_t>& received) {
  std::vector<int32_t> symbols;
  size_t next = 0;
  for (uint8_t sent : sentFlags(profile)) symbols.push_back(sent ? clamped(received[next++]) : 127);
  return symbols;
}

using Depuncturing = DabTest;
using RoundTrip = DabTest;

// Distinct values, out of range too, in every sent position: each lands where the
// transmitter's flags put it, clamped, 127 wherever nothing was sent, and nothing
// is written past the frame's symbols.
TEST_F(Depuncturing, PutsEverySentValueInItsPlace) {
  for (const NamedProfile& np : everyListedProfile(VITERBI_DAB_MAX_FRAME_BITS)) {
    const ViterbiDabProfile& p = np.profile;
    std::vector<int32_t> received(p.transmittedBits);
    for (uint32_t n = 0; n < p.transmittedBits; ++n) received[n] = static_cast<int32_t>(n * 37 % 331) - 40;
    const uint32_t count = 4 * (p.frameBits + 6);
    std::vector<int32_t> symbols(count + 8, -1000);
    ASSERT_EQ(dab.dabDepuncture(&p, received.data(), p.transmittedBits, symbols.data(), count), 0) << np.name;
    const std::vector<uint8_t> flags = sentFlags(p);
    ASSERT_EQ(flags.size(), count) << np.name;
    ASSERT_EQ(std::count(flags.begin(), flags.end(), 1) + p.paddingBits, p.transmittedBits) << np.name;
    const std::vector<int32_t> expected = depuncturedByHand(p, received);
    for (uint32_t n = 0; n < count; ++n) ASSERT_EQ(symbols[n], expected[n]) << np.name << ", symbol " << n;
    for (uint32_t n = count; n < symbols.size(); ++n) ASSERT_EQ(symbols[n], -1000) << np.name << " wrote past";
  }
}

// Noise-free frames at three confidences come back exactly, with no channel bit
// error and no byte written past the frame's.
TEST_F(RoundTrip, NoiseFreeFramesComeBackExactly) {
  std::mt19937 rng(5);
  const int32_t levels[3][2] = {{255, 0}, {200, 55}, {140, 115}};
  unsigned k = 0;
  for (const NamedProfile& np : everyListedProfile(VITERBI_DAB_MAX_FRAME_BITS)) {
    const ViterbiDabProfile& p = np.profile;
    const Transmission t = transmit(p, rng);
    const int32_t* level = levels[k++ % 3];
    const std::vector<int32_t> received = cleanValues(t.sentBits, level[0], level[1]);
    std::vector<uint8_t> output(p.frameBits / 8 + 4, 0xA5);
    uint32_t errors = 12345;
    ASSERT_EQ(dab.dabDecode(&p, received.data(), p.transmittedBits, output.data(), &errors), 0) << np.name;
    EXPECT_EQ(std::vector<uint8_t>(output.begin(), output.begin() + p.frameBits / 8), t.packedBits) << np.name;
    EXPECT_EQ(errors, 0u) << np.name;
    EXPECT_EQ(std::vector<uint8_t>(output.begin() + p.frameBits / 8, output.end()), std::vector<uint8_t>(4, 0xA5))
        << np.name << " wrote past its bytes";
    // Without the error count the bytes are the same.
    std::vector<uint8_t> again(p.frameBits / 8);
    ASSERT_EQ(dab.dabDecode(&p, received.data(), p.transmittedBits, again.data(), nullptr), 0) << np.name;
    EXPECT_EQ(again, t.packedBits) << np.name;
  }
}

// Noisy frames (values beyond 0..255 among them) decode exactly as depuncturing
// by hand, deconvolvePrecise and the dispersal taken off do, and the channel's
// bit errors are those counted by hand.
TEST_F(RoundTrip, NoisyFramesAsDepuncturingAndDeconvolvePrecise) {
  std::mt19937 rng(6);
  const double sigmas[3] = {20.0, 34.0, 52.0};
  unsigned k = 0, framesWithErrors = 0, framesDecodedRight = 0;
  uint64_t channelErrors = 0;
  std::vector<NamedProfile> profiles;
  for (const NamedProfile& p : uepProfiles())
    if (p.name.back() % 3 == 0) profiles.push_back(p);
  for (const NamedProfile& p : eepProfiles(VITERBI_DAB_MAX_FRAME_BITS)) profiles.push_back(p);
  for (const NamedProfile& p : ficProfiles()) profiles.push_back(p);
  for (const NamedProfile& np : profiles) {
    const ViterbiDabProfile& p = np.profile;
    const Transmission t = transmit(p, rng);
    const std::vector<int32_t> received = noisyValues(t.sentBits, sigmas[k++ % 3], rng);
    std::vector<uint8_t> output(p.frameBits / 8);
    uint32_t errors = 0;
    ASSERT_EQ(dab.dabDecode(&p, received.data(), p.transmittedBits, output.data(), &errors), 0) << np.name;

    const std::vector<int32_t> symbols = depuncturedByHand(p, received);
    std::vector<uint8_t> precise(p.frameBits / 8);
    if (p.frameBits <= VITERBI_MAX_FRAME_BITS) {
      ASSERT_EQ(
          dab.deconvolvePrecise(p.frameBits, symbols.data(), static_cast<int32_t>(symbols.size()), precise.data()), 0)
          << np.name;
    } else {
      model::preciseDecode(p.frameBits, symbols.data(), precise.data());
    }
    EXPECT_EQ(output, withoutDispersal(precise, p.frameBits)) << np.name;
    EXPECT_EQ(errors, channelErrorsByHand(p, precise, received)) << np.name;
    channelErrors += errors;
    framesWithErrors += output != t.packedBits;
    framesDecodedRight += output == t.packedBits;
  }
  // The noise was felt, and the frames were no lost cause.
  EXPECT_GT(channelErrors, 0u);
  EXPECT_GT(framesWithErrors, 0u);
  EXPECT_GT(framesDecodedRight, 0u);
}

// FIC blocks of FIBs with good check words, sent with noise, decode to FIBs that
// pass the check; a FIB sent with a wrong word fails it.
TEST_F(RoundTrip, FicBlocksCarryCheckedFibs) {
  std::mt19937 rng(7);
  for (const NamedProfile& np : ficProfiles()) {
    const ViterbiDabProfile& p = np.profile;
    const unsigned fibs = p.frameBits / 256;
    std::vector<uint8_t> bytes;
    for (unsigned f = 0; f < fibs; ++f) {
      std::vector<uint8_t> fib(32);
      for (unsigned n = 0; n < 30; ++n) fib[n] = static_cast<uint8_t>(rng());
      const uint16_t word = static_cast<uint16_t>(~fibCrc(fib.data(), 30));
      fib[30] = static_cast<uint8_t>(word >> 8);
      fib[31] = static_cast<uint8_t>(word & 0xFF);
      if (f == 1) fib[31] ^= 0x10;  // the second FIB's word is wrong
      bytes.insert(bytes.end(), fib.begin(), fib.end());
    }
    const Transmission t = transmit(p, unpack(bytes, p.frameBits), rng);
    const std::vector<int32_t> received = noisyValues(t.sentBits, 16.0, rng);
    std::vector<uint8_t> output(p.frameBits / 8);
    uint32_t errors = 0;
    ASSERT_EQ(dab.dabDecode(&p, received.data(), p.transmittedBits, output.data(), &errors), 0) << np.name;
    EXPECT_GT(errors, 0u) << np.name;
    EXPECT_EQ(output, bytes) << np.name;
    for (unsigned f = 0; f < fibs; ++f)
      EXPECT_EQ(dab.dabFibCheck(output.data() + 32 * f), f == 1 ? 1 : 0) << np.name << ", FIB " << f;
  }
}

}  // namespace
}  // namespace dabtest
