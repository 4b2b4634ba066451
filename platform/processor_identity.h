// The processor facts Windows puts into PROCESSOR_IDENTIFIER, PROCESSOR_LEVEL and
// PROCESSOR_REVISION, worked out from CPUID for systems that do not set them.
#pragma once

#include <cstddef>

namespace platform {

struct ProcessorSignature {
  char vendor[13];      // "AuthenticAMD", "GenuineIntel", ...
  unsigned family;      // extended family folded in
  unsigned model;       // extended model folded in
  unsigned stepping;
};

// Decodes CPUID leaf 0 (vendor registers in EBX, EDX, ECX order) and leaf 1 EAX.
ProcessorSignature decodeSignature(unsigned leaf0Ebx, unsigned leaf0Edx, unsigned leaf0Ecx,
                                   unsigned leaf1Eax);
ProcessorSignature readProcessorSignature();

// Formats one fact for the given signature. Writes a terminated text and returns
// true for the three PROCESSOR_* names; false (nothing written) for any other name.
//   PROCESSOR_IDENTIFIER "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD"
//                        ("Intel64 Family ..., GenuineIntel" on Intel)
//   PROCESSOR_LEVEL      the family in decimal, "25"
//   PROCESSOR_REVISION   model and stepping as two-digit lower-case hex, "0101"
bool formatProcessorFact(const ProcessorSignature& signature, const char* name, char* text,
                         size_t size);
// The same for this machine's processor.
bool describeProcessorFact(const char* name, char* text, size_t size);

}  // namespace platform
