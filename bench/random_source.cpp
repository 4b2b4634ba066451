// Linear congruential random source with values 0..32767.
#include "random_source.h"

namespace bench {

namespace {
uint32_t randomState = 0;
}  // namespace

void seedRandom(uint32_t seed) { randomState = seed; }

int32_t drawRandom() {
  randomState = randomState * 214013u + 2531011u;  // wraps modulo 2^32
  return static_cast<int32_t>((randomState >> 16) & 0x7FFF);
}

}  // namespace bench
