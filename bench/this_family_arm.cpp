// The benchmark built for ARM, 32- or 64-bit.
#include "processor_family.h"

namespace bench {

const ProcessorFamily& thisFamily() { return armFamily; }

}  // namespace bench
