// The selection digits of this build's variants, and which one the library under
// test should run for a GetCPUCaps word.
#pragma once

#include <cstdint>

namespace support {

// The digit of the variant that needs nothing: SSE2 on x86, the portable one
// elsewhere; what runs where no other can.
int baseDigit();

// Whether this build has the digit's variant (the portable one is in every
// build) and `caps` let it run (its gating bit set, or none needed).
bool digitRuns(int digit, uint32_t caps);

// The best variant `caps` let run.
int bestDigit(uint32_t caps);

// The variant the library runs once initialize has read `digit` from the
// selection file (-1 or any other byte: none): that digit where it runs, else
// the best one.
int selectedDigit(int digit, uint32_t caps);

}  // namespace support
