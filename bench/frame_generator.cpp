// Test frame generator: encoder, noise and quantiser.
#include "frame_generator.h"

#include <math.h>

#include "random_source.h"

namespace bench {

// The decimal constant, not sqrt(2 * 0.25 * pow(10, 0.3)), which rounds one ulp higher.
const double symbolAmplitude[2] = {0.9988148764833449, -0.9988148764833449};
double softScale = 32.0;

namespace {

constexpr double softOffset = 127.5;
// 2 / 32767: a draw of 0 maps to -1 and one of 32767 to +1.
constexpr double drawScale = 2.0 / randomMax;
// Generators with the newest bit at bit 0, in the order of a step's four symbols.
const int32_t convPolys[4] = {0x6D, 0x4F, 0x53, 0x6D};

unsigned encoderRegister = 0;
double gaussSpare = 0.0;
int gaussSpareValid = 0;

unsigned parity(unsigned word) {
  word ^= word >> 4;
  word ^= word >> 2;
  word ^= word >> 1;
  return word & 1;
}

}  // namespace

void startFrameSequence() {
  seedRandom(0);
  encoderRegister = 0;
}

double gaussNoise() {
  if (gaussSpareValid) {
    gaussSpareValid = 0;
    return gaussSpare;
  }
  double u, w, s;
  do {
    int32_t p = drawRandom();
    int32_t q = drawRandom();
    u = p * drawScale - 1.0;
    w = q * drawScale - 1.0;
    s = u * u + w * w;
  } while (s >= 1.0 || s == 0.0);
  double f = sqrt((log(s) * -2.0) / s);
  gaussSpare = u * f;
  gaussSpareValid = 1;
  return w * f;
}

int32_t quantizeSoftValue(double x) {
  int32_t v = static_cast<int32_t>(x);
  if (v >= 255) v = 255;
  if (v <= 0) v = 0;
  return v;
}

int32_t softSymbol(unsigned codeBit, double noise) {
  double amplitude = symbolAmplitude[codeBit ? 0 : 1];
  return quantizeSoftValue((noise + amplitude) * softScale + softOffset);
}

void generateFrame(int32_t* inputInts, uint8_t* originalBits) {
  for (unsigned i = 0; i < frameSteps; ++i) {
    unsigned bit = i < frameInformationBits ? static_cast<unsigned>(drawRandom()) & 1 : 0;
    encoderRegister = (encoderRegister << 1) | bit;
    originalBits[i / 8] = static_cast<uint8_t>(encoderRegister);
    for (unsigned j = 0; j < 4; ++j) {
      unsigned codeBit = parity(static_cast<unsigned>(convPolys[j]) & encoderRegister);
      inputInts[4 * i + j] = softSymbol(codeBit, gaussNoise());
    }
  }
}

}  // namespace bench
