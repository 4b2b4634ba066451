// Test frames: 3072 random bits, DAB rate-1/4 convolutional code with six zero
// tail bits, Gaussian noise at Eb/N0 = 3 dB, 8-bit soft symbols. The same channel
// is offered with its state, frame size, amplitude and puncturing in the caller's
// hands, for programs that sweep Eb/N0 on several threads.
#pragma once

#include <cstdint>

#include "viterbi_contract.h"

namespace bench {

constexpr unsigned frameInformationBits = 3072;
constexpr unsigned frameTailBits = 6;
constexpr unsigned frameSteps = frameInformationBits + frameTailBits;  // 3078
constexpr unsigned frameSymbols = 4 * frameSteps;                      // 12312
constexpr unsigned framePackedBytes = frameInformationBits / 8;        // 384

// Amplitude of a coded 1 (index 0) and a coded 0 (index 1) at unit noise variance.
extern const double symbolAmplitude[2];
// Soft units per unit of amplitude; nothing changes it.
extern double softScale;

// Starts a run's frame sequence: the random source seeded with 0 and the encoder
// cleared. The spare noise value is left as it is: every frame uses it up.
void startFrameSequence();

// The next standard normal value (polar method). Draws a pair from the random
// source only when no spare value is held; returns the second draw's value and
// keeps the first draw's as the spare.
double gaussNoise();

// Received value x to soft symbol: truncated toward zero, then clamped to 0..255;
// saturates for any x, however large.
int32_t quantizeSoftValue(double x);
// Soft symbol of one coded bit with the given noise value.
int32_t softSymbol(unsigned codeBit, double noise);

// Writes the next frame: inputInts[0..12311] (element 4i + j: step i, generator j)
// and originalBits[0..384] (bit n at bit 7 - n % 8 of byte n / 8; byte 384 is
// scratch from the tail steps). Draws 3072 bits and 12312 noise values.
void generateFrame(int32_t* inputInts, uint8_t* originalBits);

// --- The channel with its parameters ---------------------------------------------

// The longest frame: the longest deconvolve decodes.
constexpr unsigned maxInformationBits = VITERBI_MAX_FRAME_BITS;
// What a receiver puts at a position that was not sent: the quantiser's value for
// a received 0, the mid-point 127.5 truncated.
constexpr int32_t neutralSymbol = 127;

// The generator's whole state. The benchmark's frames use the program-wide one;
// a ChannelState of the caller's own gives the same sequence apart from it. A wide
// one draws from a 64-bit generator instead (values 0..randomMax as well), whose
// sequences from different keys do not overlap in any run of practical length.
struct ChannelState {
  uint32_t randomState;
  unsigned encoderRegister;
  double gaussSpare;
  int gaussSpareValid;
  uint64_t wideState;
  int wide;
};

// What a frame is made with.
struct ChannelSettings {
  unsigned informationBits;  // 1..maxInformationBits
  double amplitude;          // of a coded 1; a coded 0 is sent as its negative
  // Puncturing: symbol 4i + j is sent when keep[(4i + j) % keepLength] is 1; null
  // (keepLength 0) sends every symbol. Noise is drawn for every position either way,
  // so the information bits and the noise of the sent ones do not depend on it.
  const uint8_t* keep;
  unsigned keepLength;
};

// The benchmark's settings: 3072 bits, symbolAmplitude[0], nothing punctured.
ChannelSettings benchmarkSettings();
// Amplitude at unit noise variance for Eb/N0 in dB and code rate R: sqrt(2 R 10^(dB/10)).
// At the benchmark's own setting (3 dB, rate 1/4) the benchmark's constant, so that
// its frames come out bit for bit.
double channelAmplitude(double ebn0Db, double rate);

// A state as startFrameSequence leaves the program's, with no spare value held.
ChannelState startChannel(uint32_t seed);
// A wide state whose sequence is fixed by `key` (hashed: keys 1 apart give unrelated
// sequences), the encoder cleared, no spare value held.
ChannelState startWideChannel(uint64_t key);
double gaussNoise(ChannelState& state);

// The next frame of `state`: inputInts[0 .. 4 (bits + 6) - 1] as generateFrame writes
// them (punctured positions neutralSymbol); originalBits[0 .. bits / 8 + 1], the
// information bits packed as the decoders return them (a partial last byte with zeros
// below its bits; the byte after the last is scratch); when `received` is not null,
// received[4i + j] the value before quantisation (noise plus amplitude, 0 where
// punctured). With benchmarkSettings it makes the benchmark's frames.
void generateFrame(ChannelState& state, const ChannelSettings& settings, int32_t* inputInts,
                   uint8_t* originalBits, float* received);
// Moves `state` past one frame exactly as generateFrame does, without working out its
// symbols: the draws and the pairs the noise takes, a tenth of the work. Frames can so
// be handed to other threads each with the state it starts from.
void skipFrame(ChannelState& state, const ChannelSettings& settings);

}  // namespace bench
