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
constexpr unsigned tailSteps = 6;

// The benchmark's own state; its random source lives in random_source.cpp.
unsigned encoderRegister = 0;
double gaussSpare = 0.0;
int gaussSpareValid = 0;

unsigned parity(unsigned word) {
  word ^= word >> 4;
  word ^= word >> 2;
  word ^= word >> 1;
  return word & 1;
}

// One accepted pair of the polar method: u, w and s = u^2 + w^2.
struct NoisePair {
  double u, w, s;
};

// A 64-bit linear congruential generator (Knuth's MMIX constants), its top 15 bits
// a draw: a period of 2^64, so that frames of different seeds never meet.
constexpr uint64_t wideMultiplier = 6364136223846793005ull;
constexpr uint64_t wideIncrement = 1442695040888963407ull;

int32_t draw(ChannelState& state) {
  if (!state.wide) return drawRandom(state.randomState);
  state.wideState = state.wideState * wideMultiplier + wideIncrement;
  return static_cast<int32_t>(state.wideState >> 49);
}

// splitmix64's finaliser: nearby keys give unrelated states.
uint64_t mixKey(uint64_t key) {
  key += 0x9E3779B97F4A7C15ull;
  key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
  key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
  return key ^ (key >> 31);
}

NoisePair drawPair(ChannelState& state) {
  NoisePair pair;
  do {
    int32_t p = draw(state);
    int32_t q = draw(state);
    pair.u = p * drawScale - 1.0;
    pair.w = q * drawScale - 1.0;
    pair.s = pair.u * pair.u + pair.w * pair.w;
  } while (pair.s >= 1.0 || pair.s == 0.0);
  return pair;
}

double pairFactor(const NoisePair& pair) { return sqrt((log(pair.s) * -2.0) / pair.s); }

// The program-wide state as a ChannelState, and back.
ChannelState programState() {
  return ChannelState{currentRandomState(), encoderRegister, gaussSpare, gaussSpareValid, 0, 0};
}

void keepProgramState(const ChannelState& state) {
  seedRandom(state.randomState);
  encoderRegister = state.encoderRegister;
  gaussSpare = state.gaussSpare;
  gaussSpareValid = state.gaussSpareValid;
}

}  // namespace

void startFrameSequence() {
  seedRandom(0);
  encoderRegister = 0;
}

ChannelState startChannel(uint32_t seed) { return ChannelState{seed, 0, 0.0, 0, 0, 0}; }

ChannelState startWideChannel(uint64_t key) { return ChannelState{0, 0, 0.0, 0, mixKey(mixKey(key)), 1}; }

double gaussNoise(ChannelState& state) {
  if (state.gaussSpareValid) {
    state.gaussSpareValid = 0;
    return state.gaussSpare;
  }
  NoisePair pair = drawPair(state);
  double f = pairFactor(pair);
  state.gaussSpare = pair.u * f;
  state.gaussSpareValid = 1;
  return pair.w * f;
}

double gaussNoise() {
  ChannelState state = programState();
  double noise = gaussNoise(state);
  keepProgramState(state);
  return noise;
}

int32_t quantizeSoftValue(double x) {
  // Compared before the conversion, which is undefined (and on x86 gives INT32_MIN)
  // for a value beyond int32_t: a very strong signal saturates at 255. The results
  // are those of truncation first, then clamping.
  if (x >= 255.0) return 255;
  if (!(x > 0.0)) return 0;  // NaN too
  return static_cast<int32_t>(x);
}

int32_t softSymbol(unsigned codeBit, double noise) {
  double amplitude = symbolAmplitude[codeBit ? 0 : 1];
  return quantizeSoftValue((noise + amplitude) * softScale + softOffset);
}

ChannelSettings benchmarkSettings() {
  return ChannelSettings{frameInformationBits, symbolAmplitude[0], nullptr, 0};
}

double channelAmplitude(double ebn0Db, double rate) {
  if (ebn0Db == 3.0 && rate == 0.25) return symbolAmplitude[0];
  return sqrt(2.0 * rate * pow(10.0, ebn0Db / 10.0));
}

void generateFrame(ChannelState& state, const ChannelSettings& settings, int32_t* inputInts,
                   uint8_t* originalBits, float* received) {
  const unsigned bits = settings.informationBits;
  const unsigned steps = bits + tailSteps;
  unsigned keepIndex = 0;
  unsigned lastInformationRegister = 0;
  for (unsigned i = 0; i < steps; ++i) {
    unsigned bit = i < bits ? static_cast<unsigned>(draw(state)) & 1 : 0;
    state.encoderRegister = (state.encoderRegister << 1) | bit;
    originalBits[i / 8] = static_cast<uint8_t>(state.encoderRegister);
    if (i + 1 == bits) lastInformationRegister = state.encoderRegister;
    for (unsigned j = 0; j < 4; ++j) {
      unsigned codeBit = parity(static_cast<unsigned>(convPolys[j]) & state.encoderRegister);
      double noise = gaussNoise(state);
      double amplitude = codeBit ? settings.amplitude : -settings.amplitude;
      bool sent = settings.keep == nullptr || settings.keep[keepIndex] != 0;
      if (settings.keep != nullptr && ++keepIndex == settings.keepLength) keepIndex = 0;
      double value = noise + amplitude;
      inputInts[4 * i + j] = sent ? quantizeSoftValue(value * softScale + softOffset) : neutralSymbol;
      if (received) received[4 * i + j] = sent ? static_cast<float>(value) : 0.0f;
    }
  }
  // Whole bytes hold their final bits after their eighth step; a partial last byte
  // is rewritten by the tail, so it is put together from the last information bits.
  unsigned partial = bits % 8;
  if (partial != 0) originalBits[bits / 8] = static_cast<uint8_t>(lastInformationRegister << (8 - partial));
}

void generateFrame(int32_t* inputInts, uint8_t* originalBits) {
  ChannelState state = programState();
  generateFrame(state, benchmarkSettings(), inputInts, originalBits, nullptr);
  keepProgramState(state);
}

void skipFrame(ChannelState& state, const ChannelSettings& settings) {
  const unsigned bits = settings.informationBits;
  const unsigned steps = bits + tailSteps;
  NoisePair last{0.0, 0.0, 0.5};
  for (unsigned i = 0; i < steps; ++i) {
    unsigned bit = i < bits ? static_cast<unsigned>(draw(state)) & 1 : 0;
    state.encoderRegister = (state.encoderRegister << 1) | bit;
    for (unsigned j = 0; j < 4; ++j) {
      if (state.gaussSpareValid) {
        state.gaussSpareValid = 0;
      } else {
        last = drawPair(state);
        state.gaussSpareValid = 1;
      }
    }
  }
  // A frame takes an even number of values, so a spare is left only when one was
  // held at the start; then it is the last pair's, worked out as generateFrame does.
  if (state.gaussSpareValid) state.gaussSpare = last.u * pairFactor(last);
}

}  // namespace bench
