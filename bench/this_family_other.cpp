// The benchmark built for a processor family without a vector kernel (riscv64, ...).
#include "processor_family.h"

namespace bench {

const ProcessorFamily& thisFamily() { return otherFamily; }

}  // namespace bench
