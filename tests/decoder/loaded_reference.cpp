// Binds the reference library once for the whole test program.
#include "loaded_reference.h"

#include "platform.h"

// Loads the library on the first call and gives later callers the same entries; the handle is
// never released, so the function pointers stay valid until the process ends.
const LoadedReference& loadedReference() {
  static const LoadedReference bound = [] {
    LoadedReference entries;
    platform::LibraryHandle library = platform::loadLibrary(platform::referenceLibraryFileName);
    if (library) {
      entries.deconvolve = reinterpret_cast<DeconvolveFunction>(platform::findEntryPoint(library, "deconvolve"));
      entries.initialize = reinterpret_cast<InitializeFunction>(platform::findEntryPoint(library, "initialize"));
    }
    return entries;
  }();
  return bound;
}
