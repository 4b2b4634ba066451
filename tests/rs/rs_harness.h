// Runs of the superframe check with guarded buffers, for the static core and for
// the export of the loaded library alike.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "viterbi_vesk.h"

namespace rstest {

struct Implementation {
  const char* name;
  RScheckSuperframeFunction (*bind)();  // null when unavailable
};
// vesk::checkSuperframe of the static core, its tables attached on first use.
RScheckSuperframeFunction coreCheck();
// RScheckSuperframe found by name in the loaded reference library.
RScheckSuperframeFunction loadedCheck();
extern const Implementation implementations[2];
// Names the implementation in test output.
inline void PrintTo(const Implementation& implementation, std::ostream* out) { *out << implementation.name; }

constexpr int unwritten = -1;

struct Outcome {
  int32_t result = 0;
  // One entry per data offset 0 .. 110 s - 1: the byte written there, or
  // `unwritten`. Found from two runs over differently filled buffers.
  std::vector<int> data;
  // Nothing written from offset 110 s on, nor before the buffer; and both runs
  // gave the same result and bytes.
  bool tidy = true;
};

// Separate output buffer.
Outcome runSeparate(RScheckSuperframeFunction check, const std::vector<uint8_t>& superframe, uint32_t s,
                    intptr_t reserved = 0);
// The model, judged the same way.
Outcome runModel(const std::vector<uint8_t>& superframe, uint32_t s);

struct InPlaceOutcome {
  int32_t result = 0;
  std::vector<uint8_t> buffer;  // all 120 s bytes afterwards
  bool tidy = true;             // nothing written around the superframe
};
InPlaceOutcome runInPlace(RScheckSuperframeFunction check, const std::vector<uint8_t>& superframe, uint32_t s);

// What an in-place run must leave, given the separate run's outcome: written
// data bytes, the received bytes elsewhere.
std::vector<uint8_t> expectedInPlace(const Outcome& separate, const std::vector<uint8_t>& superframe);

// The data bytes of the superframe, as they would be written unchanged.
std::vector<int> dataOf(const std::vector<uint8_t>& superframe, uint32_t s);

}  // namespace rstest
