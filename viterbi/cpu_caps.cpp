// The processor's features read once and kept.
#include "cpu_caps.h"

#include <atomic>

namespace viterbi {

namespace {
// The features with knownBit set once read; threads that read them at the same
// time all store the same value. A namespace-scope atomic, not a guarded static:
// the library needs no C++ runtime.
constexpr uint32_t knownBit = 1u << 31;
std::atomic<uint32_t> featureCache{0};
}  // namespace

uint32_t processorFeatures() {
  uint32_t cached = featureCache.load(std::memory_order_relaxed);
  if (!(cached & knownBit)) {
    cached = detectFeatures() | knownBit;
    featureCache.store(cached, std::memory_order_relaxed);
  }
  return cached & ~knownBit;
}

}  // namespace viterbi
