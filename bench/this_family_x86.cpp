// The benchmark built for x86.
#include "processor_family.h"

namespace bench {

const ProcessorFamily& thisFamily() { return x86Family; }

}  // namespace bench
