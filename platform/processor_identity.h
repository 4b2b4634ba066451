// The processor facts Windows puts into PROCESSOR_IDENTIFIER, PROCESSOR_LEVEL and
// PROCESSOR_REVISION, worked out for systems that do not set them: from CPUID on
// x86 (in Windows' wording), from /proc/cpuinfo on ARM Linux.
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

// Formats one fact for the given signature. Writes a terminated text and returns
// true for the three PROCESSOR_* names; false (nothing written) for any other name.
//   PROCESSOR_IDENTIFIER "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD"
//                        ("Intel64 Family ..., GenuineIntel" on Intel)
//   PROCESSOR_LEVEL      the family in decimal, "25"
//   PROCESSOR_REVISION   model and stepping as two-digit lower-case hex, "0101"
bool formatProcessorFact(const ProcessorSignature& signature, const char* name, char* text,
                         size_t size);

// What Linux on ARM tells of the first processor in /proc/cpuinfo. A field that
// is missing there is -1.
struct ArmProcessorId {
  long architecture;  // "CPU architecture": 7, 8
  long implementer;   // "CPU implementer": 0x41 for Arm
  long variant;       // "CPU variant": the major revision
  long part;          // "CPU part": 0xd08 for a Cortex-A72
  long revision;      // "CPU revision": the minor revision
};

// Reads those fields from the text of /proc/cpuinfo, up to the first empty line
// after them (the next processor's block).
ArmProcessorId parseArmCpuinfo(const char* text);

// Formats one fact for the given processor, as formatProcessorFact does:
//   PROCESSOR_IDENTIFIER "ARMv8 Implementer 0x41 Part 0xd08" ("ARM" alone when the
//                        architecture is missing, and no part that is missing);
//                        "unknown" when implementer and part are both missing
//   PROCESSOR_LEVEL      the architecture in decimal, "8"; nothing when missing
//   PROCESSOR_REVISION   variant and revision as Arm writes them, "r0p3"; nothing
//                        when either is missing
// Returns false (nothing written) for any other name, and for a fact that has
// nothing to say.
bool formatArmProcessorFact(const ArmProcessorId& processor, const char* name, char* text,
                            size_t size);

// The same for this machine's processor, by its family's means; false where the
// family has none.
bool describeProcessorFact(const char* name, char* text, size_t size);

}  // namespace platform
