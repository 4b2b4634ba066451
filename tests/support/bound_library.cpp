// Libraries bound once per test program and file name.
#include "bound_library.h"

#include <map>
#include <mutex>
#include <string>

namespace support {

// Turns a library file into a table of typed function pointers, either fresh on each call or from
// a process-wide cache. The cached path runs the uncached one on a miss while holding its lock, so
// concurrent first requests for one name load it once. Names are compared as text.
BoundLibrary loadAndBind(const char* fileName) {
  BoundLibrary library;
  library.handle = platform::loadLibrary(fileName);
  if (!library.handle) return library;
  auto entry = [&](const char* name) { return platform::findEntryPoint(library.handle, name); };
  // The casts are unchecked: each pointer type must match what the library exports under that
  // name.
  library.deconvolve = reinterpret_cast<ViterbiDeconvolveFunction>(entry("deconvolve"));
  library.deconvolvePrecise = reinterpret_cast<ViterbiDeconvolvePreciseFunction>(entry("deconvolvePrecise"));
  library.initialize = reinterpret_cast<ViterbiInitializeFunction>(entry("initialize"));
  library.getCpuCaps = reinterpret_cast<ViterbiGetCpuCapsFunction>(entry("GetCPUCaps"));
  library.activeVariantDigit = reinterpret_cast<ActiveVariantDigitFunction>(entry("activeVariantDigit"));
  library.dabProfileEep = reinterpret_cast<ViterbiDabProfileEepFunction>(entry("dabProfileEep"));
  library.dabProfileUep = reinterpret_cast<ViterbiDabProfileUepFunction>(entry("dabProfileUep"));
  library.dabProfileFic = reinterpret_cast<ViterbiDabProfileFicFunction>(entry("dabProfileFic"));
  library.dabDepuncture = reinterpret_cast<ViterbiDabDepunctureFunction>(entry("dabDepuncture"));
  library.dabDecode = reinterpret_cast<ViterbiDabDecodeFunction>(entry("dabDecode"));
  library.dabEnergyDispersal = reinterpret_cast<ViterbiDabEnergyDispersalFunction>(entry("dabEnergyDispersal"));
  library.dabFibCheck = reinterpret_cast<ViterbiDabFibCheckFunction>(entry("dabFibCheck"));
  return library;
}

const BoundLibrary& boundLibrary(const char* fileName) {
  static std::mutex mutex;
  static std::map<std::string, BoundLibrary> bound;
  std::lock_guard<std::mutex> lock(mutex);
  auto found = bound.find(fileName);
  if (found != bound.end()) return found->second;
  // A failed load is stored too, so later calls return the same null entries without retrying.
  // std::map never moves its nodes, so references handed out stay valid as it grows.
  return bound[fileName] = loadAndBind(fileName);
}

}  // namespace support
