// The processor facts worked out when the PROCESSOR_* variables are unset: from
// CPUID's words in Windows' wording, and from the text of ARM Linux's
// /proc/cpuinfo. Both are plain text work, tested on every processor.
#include <gtest/gtest.h>

#include <string>

#include "platform/processor_identity.h"

namespace {

using namespace platform;

std::string fact(const ArmProcessorId& processor, const char* name) {
  char text[128];
  if (!formatArmProcessorFact(processor, name, text, sizeof text)) return "(none)";
  return text;
}

TEST(ArmProcessorIdentity, FactsFromCpuinfo) {
  struct Case {
    const char* cpuinfo;
    const char* identifier;
    const char* level;
    const char* revision;
  };
  const Case cases[] = {
      // A Pi 4 under a 64-bit system: four blocks, the first one counts.
      {"processor\t: 0\nBogoMIPS\t: 108.00\nFeatures\t: fp asimd evtstrm crc32 cpuid\n"
       "CPU implementer\t: 0x41\nCPU architecture: 8\nCPU variant\t: 0x0\nCPU part\t: 0xd08\n"
       "CPU revision\t: 3\n\nprocessor\t: 1\nCPU implementer\t: 0x51\nCPU part\t: 0x801\n",
       "ARMv8 Implementer 0x41 Part 0xd08", "8", "r0p3"},
      // A 32-bit system on a Cortex-A7.
      {"processor\t: 0\nmodel name\t: ARMv7 Processor rev 5 (v7l)\nFeatures\t: half thumb fastmult vfp edsp neon\n"
       "CPU implementer\t: 0x41\nCPU architecture: 7\nCPU variant\t: 0x0\nCPU part\t: 0xc07\nCPU revision\t: 5\n\n"
       "Hardware\t: BCM2835\n",
       "ARMv7 Implementer 0x41 Part 0xc07", "7", "r0p5"},
      // Fields missing: what is there is said, the rest left out.
      {"CPU implementer\t: 0x41\nCPU variant\t: 0x1\n", "ARM Implementer 0x41", "(none)", "(none)"},
      {"CPU part\t: 0xd0b\nCPU revision\t: 1\n", "ARM Part 0xd0b", "(none)", "(none)"},
      // Another processor's text (an x86 host's, as qemu-user shows it), empty, or garbled.
      {"processor\t: 0\nvendor_id\t: AuthenticAMD\ncpu family\t: 25\n", "unknown", "(none)", "(none)"},
      {"", "unknown", "(none)", "(none)"},
      {"CPU implementer\t: junk\nCPU part :\nCPU architecture: -3\n", "unknown", "(none)", "(none)"},
  };
  for (const Case& c : cases) {
    const ArmProcessorId processor = parseArmCpuinfo(c.cpuinfo);
    EXPECT_EQ(fact(processor, "PROCESSOR_IDENTIFIER"), c.identifier) << c.cpuinfo;
    EXPECT_EQ(fact(processor, "PROCESSOR_LEVEL"), c.level) << c.cpuinfo;
    EXPECT_EQ(fact(processor, "PROCESSOR_REVISION"), c.revision) << c.cpuinfo;
    EXPECT_EQ(fact(processor, "PROCESSOR_ARCHITECTURE"), "(none)");
  }
}

TEST(X86ProcessorIdentity, WindowsWordingFromCpuidWords) {
  // "AuthenticAMD" in EBX, EDX, ECX; family 0xF + 0x0A, model 0x01, stepping 1 (Zen 3).
  const ProcessorSignature amd = decodeSignature(0x68747541, 0x69746e65, 0x444d4163, 0x00A00F11);
  char text[128];
  ASSERT_TRUE(formatProcessorFact(amd, "PROCESSOR_IDENTIFIER", text, sizeof text));
  EXPECT_STREQ(text, "AMD64 Family 25 Model 1 Stepping 1, AuthenticAMD");
  ASSERT_TRUE(formatProcessorFact(amd, "PROCESSOR_LEVEL", text, sizeof text));
  EXPECT_STREQ(text, "25");
  ASSERT_TRUE(formatProcessorFact(amd, "PROCESSOR_REVISION", text, sizeof text));
  EXPECT_STREQ(text, "0101");
  // "GenuineIntel", family 6 with extended model 0x9, model 0xE, stepping 0xA.
  const ProcessorSignature intel = decodeSignature(0x756e6547, 0x49656e69, 0x6c65746e, 0x000906EA);
  ASSERT_TRUE(formatProcessorFact(intel, "PROCESSOR_IDENTIFIER", text, sizeof text));
  EXPECT_STREQ(text, "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel");
  ASSERT_TRUE(formatProcessorFact(intel, "PROCESSOR_REVISION", text, sizeof text));
  EXPECT_STREQ(text, "9e0a");
  EXPECT_FALSE(formatProcessorFact(intel, "PROCESSOR_ARCHITECTURE", text, sizeof text));
}

}  // namespace
