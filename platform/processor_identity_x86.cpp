// This machine's processor signature, from CPUID.
#include "processor_identity.h"

#include <cpuid.h>

namespace platform {

namespace {

ProcessorSignature readProcessorSignature() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  // The second CPUID call overwrites all four variables, so the vendor registers are saved first.
  unsigned vendorEbx = ebx, vendorEdx = edx, vendorEcx = ecx;
  __cpuid(1, eax, ebx, ecx, edx);
  return decodeSignature(vendorEbx, vendorEdx, vendorEcx, eax);
}

}  // namespace

// CPUID is queried again on each call, even for a name that formatProcessorFact then rejects.
bool describeProcessorFact(const char* name, char* text, size_t size) {
  return formatProcessorFact(readProcessorSignature(), name, text, size);
}

}  // namespace platform
