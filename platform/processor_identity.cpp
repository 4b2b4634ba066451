// CPUID-derived processor identification, in Windows' wording.
#include "processor_identity.h"

#include <cpuid.h>
#include <stdio.h>
#include <string.h>

namespace platform {

// Turns CPUID registers into text: describeProcessorFact has leaves 0 and 1 read, decodeSignature
// splits them into vendor, family, model and stepping, and formatProcessorFact prints the fact
// asked for. Decoding and formatting work only on their arguments, so they accept the values of
// any processor.
ProcessorSignature decodeSignature(unsigned leaf0Ebx, unsigned leaf0Edx, unsigned leaf0Ecx,
                                   unsigned leaf1Eax) {
  ProcessorSignature signature{};
  memcpy(signature.vendor + 0, &leaf0Ebx, 4);
  memcpy(signature.vendor + 4, &leaf0Edx, 4);
  memcpy(signature.vendor + 8, &leaf0Ecx, 4);
  signature.vendor[12] = '\0';
  unsigned baseFamily = (leaf1Eax >> 8) & 0xF;
  unsigned baseModel = (leaf1Eax >> 4) & 0xF;
  signature.stepping = leaf1Eax & 0xF;
  // The extended family counts only when the base field is 0xF: 0x00A00F11 gives 15 + 10 = 25.
  signature.family = baseFamily == 0xF ? baseFamily + ((leaf1Eax >> 20) & 0xFF) : baseFamily;
  // The extended model becomes the high four bits, for base families 6 and 15 only: 0x000906EA
  // gives 0xE + 0x90 = 158.
  signature.model = (baseFamily == 0xF || baseFamily == 0x6) ? baseModel + (((leaf1Eax >> 16) & 0xF) << 4)
                                                              : baseModel;
  return signature;
}

ProcessorSignature readProcessorSignature() {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  __cpuid(0, eax, ebx, ecx, edx);
  // The next __cpuid overwrites all four registers, so the vendor parts are kept first.
  unsigned vendorEbx = ebx, vendorEdx = edx, vendorEcx = ecx;
  __cpuid(1, eax, ebx, ecx, edx);
  return decodeSignature(vendorEbx, vendorEdx, vendorEcx, eax);
}

bool formatProcessorFact(const ProcessorSignature& signature, const char* name, char* text,
                         size_t size) {
  if (strcmp(name, "PROCESSOR_IDENTIFIER") == 0) {
    const char* architecture = strcmp(signature.vendor, "GenuineIntel") == 0 ? "Intel64" : "AMD64";
    snprintf(text, size, "%s Family %u Model %u Stepping %u, %s", architecture, signature.family,
             signature.model, signature.stepping, signature.vendor);
  } else if (strcmp(name, "PROCESSOR_LEVEL") == 0) {
    snprintf(text, size, "%u", signature.family);
  } else if (strcmp(name, "PROCESSOR_REVISION") == 0) {
    // Model 158, stepping 10 gives "9e0a"; the masks hold each part to two digits.
    snprintf(text, size, "%02x%02x", signature.model & 0xFF, signature.stepping & 0xFF);
  } else {
    return false;
  }
  return true;
}

bool describeProcessorFact(const char* name, char* text, size_t size) {
  return formatProcessorFact(readProcessorSignature(), name, text, size);
}

}  // namespace platform
