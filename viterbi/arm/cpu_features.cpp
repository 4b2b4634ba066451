// What an ARM processor lets this library run, from the hardware capabilities
// that Linux hands every process (getauxval(AT_HWCAP)); qemu-user reports those of
// the processor it emulates.
#include <sys/auxv.h>

#include "viterbi/arm/arm_kernels.h"

namespace viterbi {

namespace {

// The bits of AT_HWCAP, as the kernel's asm/hwcap.h numbers them.
#if defined(__aarch64__)
constexpr unsigned long hwcapNeon = 1ul << 1;  // HWCAP_ASIMD
#else
constexpr unsigned long hwcapNeon = 1ul << 12;  // HWCAP_NEON
#endif

}  // namespace

uint32_t featuresFromHwcap(unsigned long hwcap) { return hwcap & hwcapNeon ? VITERBI_CAP_NEON : 0; }

uint32_t detectFeatures() { return featuresFromHwcap(getauxval(AT_HWCAP)); }

}  // namespace viterbi
