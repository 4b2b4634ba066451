// A decoder library loaded by file name and bound by entry-point name, the way a
// receiver application or the benchmark uses it.
#pragma once

#include <cstdint>

#include "platform/platform.h"
#include "viterbi.h"
#include "viterbi_dab.h"

namespace support {

// The extra entry point of the test build of viterbi: the digit of the variant
// that deconvolve runs now.
typedef int32_t (*ActiveVariantDigitFunction)(void);

// Entries are null when the library or that entry point is missing.
struct BoundLibrary {
  platform::LibraryHandle handle = nullptr;
  ViterbiDeconvolveFunction deconvolve = nullptr;
  ViterbiDeconvolvePreciseFunction deconvolvePrecise = nullptr;
  ViterbiInitializeFunction initialize = nullptr;
  ViterbiGetCpuCapsFunction getCpuCaps = nullptr;
  ActiveVariantDigitFunction activeVariantDigit = nullptr;
  ViterbiDabProfileEepFunction dabProfileEep = nullptr;
  ViterbiDabProfileUepFunction dabProfileUep = nullptr;
  ViterbiDabProfileFicFunction dabProfileFic = nullptr;
  ViterbiDabDepunctureFunction dabDepuncture = nullptr;
  ViterbiDabDecodeFunction dabDecode = nullptr;
  ViterbiDabEnergyDispersalFunction dabEnergyDispersal = nullptr;
  ViterbiDabFibCheckFunction dabFibCheck = nullptr;
};

// Loads the library (from the test program's folder) and binds it now; the caller
// releases it with platform::releaseLibrary(handle).
BoundLibrary loadAndBind(const char* fileName);

// Loads the library (from the test program's folder) and binds it on the first
// call for that name; never released, so each library is fresh for the first
// test that uses it.
const BoundLibrary& boundLibrary(const char* fileName);

}  // namespace support
