// Linear congruential random source with values 0..32767.
#include "random_source.h"

namespace bench {

namespace {
uint32_t randomState = 0;
}  // namespace

void seedRandom(uint32_t seed) { randomState = seed; }

uint32_t currentRandomState() { return randomState; }

int32_t drawRandom(uint32_t& state) {
  state = state * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<int32_t>((state >> 16) & 0x7FFF);
}

int32_t drawRandom() { return drawRandom(randomState); }

}  // namespace bench
