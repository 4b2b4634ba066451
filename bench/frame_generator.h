// Test frames: 3072 random bits, DAB rate-1/4 convolutional code with six zero
// tail bits, Gaussian noise at Eb/N0 = 3 dB, 8-bit soft symbols.
#pragma once

#include <cstdint>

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

// Received value x to soft symbol: truncated toward zero, then clamped to 0..255.
int32_t quantizeSoftValue(double x);
// Soft symbol of one coded bit with the given noise value.
int32_t softSymbol(unsigned codeBit, double noise);

// Writes the next frame: inputInts[0..12311] (element 4i + j: step i, generator j)
// and originalBits[0..384] (bit n at bit 7 - n % 8 of byte n / 8; byte 384 is
// scratch from the tail steps). Draws 3072 bits and 12312 noise values.
void generateFrame(int32_t* inputInts, uint8_t* originalBits);

}  // namespace bench
