// The benchmark's own random source: the same sequence on every platform, so a
// library decodes the same frames, and prints the same BER line, everywhere.
#pragma once

#include <cstdint>

namespace bench {

constexpr int32_t randomMax = 32767;

// Restarts the sequence; seeding with 0 always gives the same values.
void seedRandom(uint32_t seed);
// Next value, 0..randomMax: a linear congruential generator
// (state = state * 214013 + 2531011, value = bits 16..30 of the state).
int32_t drawRandom();
// The state the next drawRandom starts from; seedRandom with it resumes there.
uint32_t currentRandomState();
// The same sequence on a state of the caller's own, for sources on several threads.
int32_t drawRandom(uint32_t& state);

}  // namespace bench
