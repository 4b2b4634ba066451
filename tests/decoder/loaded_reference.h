// The reference library loaded by file name and bound by entry-point name, the way
// a receiver application uses it.
#pragma once

#include "viterbi_vesk.h"

struct LoadedReference {
  DeconvolveFunction deconvolve = nullptr;
  InitializeFunction initialize = nullptr;
};

// Loads the library once per process (from the test program's folder) and binds it;
// entries are null when the library or an entry point is missing.
const LoadedReference& loadedReference();
