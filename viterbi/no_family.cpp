// What a build for a processor without a family folder (x86/, ...) links: no
// features to detect.
#include "cpu_caps.h"

namespace viterbi {

uint32_t detectFeatures() { return 0; }

}  // namespace viterbi
