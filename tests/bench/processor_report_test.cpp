// The processor report texts: instruction sets from the capability word, and the
// PROCESSOR_* facts, cut to fit their buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "bench/processor_report.h"

namespace {

using namespace bench;

TEST(InstructionSets, OneFragmentPerSetBitOnX86) {
  struct Case {
    int32_t caps;
    const char* text;
  };
  const Case cases[] = {
      {0, "Instruction sets: SSE2"},
      {VITERBI_CAP_SSE3, "Instruction sets: SSE2, SSE3"},
      {VITERBI_CAP_FMA3, "Instruction sets: SSE2, FMA3"},
      {0x3F, "Instruction sets: SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, AVX, AVX2"},
      {VITERBI_CAP_AVX512, "Instruction sets: SSE2, AVX512F+BW+VL"},
      {0xFF, "Instruction sets: SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, AVX, AVX2, FMA3, AVX512F+BW+VL"},
      {0x100, "Instruction sets: SSE2"},
      {-1, "Instruction sets: SSE2, SSE3, SSSE3, SSE4.1, SSE4.2, AVX, AVX2, FMA3, AVX512F+BW+VL"},
  };
  for (const Case& c : cases) {
    char text[instructionSetTextSize];
    formatInstructionSets(x86Family, c.caps, text, sizeof text);
    EXPECT_STREQ(text, c.text) << std::hex << c.caps;
  }
  char text[instructionSetTextSize];
  formatInstructionSets(x86Family, 0xFF, text, sizeof text);
  EXPECT_EQ(strlen(text), 83u);
}

// On ARM only bit 8 means something.
TEST(InstructionSets, NeonOrNoneOnArm) {
  struct Case {
    int32_t caps;
    const char* text;
  };
  const Case cases[] = {{0, "Instruction sets: none"},    {VITERBI_CAP_NEON, "Instruction sets: NEON"},
                        {0xFF, "Instruction sets: none"}, {0x1FF, "Instruction sets: NEON"},
                        {0x200, "Instruction sets: none"}, {-1, "Instruction sets: NEON"}};
  for (const Case& c : cases) {
    char text[instructionSetTextSize];
    formatInstructionSets(armFamily, c.caps, text, sizeof text);
    EXPECT_STREQ(text, c.text) << std::hex << c.caps;
  }
}

// A family without a vector kernel names no instruction set, whatever the word,
// and measures the portable variant alone.
TEST(InstructionSets, NoneAndThePortableVariantElsewhere) {
  for (int32_t caps : {0, 0x01, 0x3F, 0xFF, 0x100, -1}) {
    char text[instructionSetTextSize];
    formatInstructionSets(otherFamily, caps, text, sizeof text);
    EXPECT_STREQ(text, "Instruction sets: none") << std::hex << caps;
  }
  ASSERT_EQ(otherFamily.variantCount, 1u);
  EXPECT_EQ(otherFamily.variants[0].digit, VITERBI_DIGIT_PORTABLE);
  EXPECT_STREQ(otherFamily.variants[0].name, "portable");
  EXPECT_EQ(otherFamily.highestDigit, VITERBI_DIGIT_PORTABLE);
}

// The family the benchmark is built for, its variants in the order they are
// measured, each digit within the selection file's digits.
TEST(InstructionSets, TheBuiltFamilysWords) {
#if defined(VITERBI_FAMILY_X86)
  const ProcessorFamily& expected = x86Family;
#elif defined(VITERBI_FAMILY_ARM)
  const ProcessorFamily& expected = armFamily;
#else
  const ProcessorFamily& expected = otherFamily;
#endif
  EXPECT_EQ(&thisFamily(), &expected);
  char built[instructionSetTextSize], family[instructionSetTextSize];
  for (int32_t caps : {0, 0x3F, 0x100, -1}) {
    formatInstructionSets(caps, built, sizeof built);
    formatInstructionSets(expected, caps, family, sizeof family);
    EXPECT_STREQ(built, family) << std::hex << caps;
  }
  ASSERT_GT(expected.variantCount, 0u);
  for (size_t n = 0; n < expected.variantCount; ++n) {
    EXPECT_LE(expected.variants[n].digit, expected.highestDigit) << expected.variants[n].name;
    if (n > 0) {
      EXPECT_GT(expected.variants[n].digit, expected.variants[n - 1].digit);
    }
  }
  EXPECT_EQ(expected.variants[0].gate, 0u) << "the first variant runs everywhere";
}

// Eight bytes hold seven characters and the terminator. After "abcde" only "fg" of the next piece
// fits, and appending to the full buffer changes nothing.
TEST(AppendText, StopsAtTheEndOfTheBuffer) {
  char text[8] = "abc";
  appendText(text, sizeof text, "de");
  EXPECT_STREQ(text, "abcde");
  appendText(text, sizeof text, "fghij");
  EXPECT_STREQ(text, "abcdefg");
  appendText(text, sizeof text, "z");
  EXPECT_STREQ(text, "abcdefg");
}

// The fake takes no arguments, so its answer and its call count pass through these two globals.
int capsCalls = 0;
int32_t capsToReport = 0;
int32_t fakeGetCpuCaps() {
  ++capsCalls;
  return capsToReport;
}

// Sets the three PROCESSOR_* variables for one test and restores them after it.
class ProcessorFacts : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int n = 0; n < 3; ++n) {
      // The string gets its full size first because the value is read straight into its storage;
      // it is cut to the reported length afterwards, so no padding is restored with it.
      saved_[n].assign(4096, '\0');
      uint32_t length = platform::readEnvironment(names_[n], &saved_[n][0], 4096);
      had_[n] = length > 0 && length < 4096;
      saved_[n].resize(had_[n] ? length : 0);
    }
  }
  void TearDown() override {
    for (int n = 0; n < 3; ++n) platform::writeEnvironment(names_[n], had_[n] ? saved_[n].c_str() : nullptr);
  }
  void setFacts(const std::string& identifier, const std::string& level, const std::string& revision) {
    platform::writeEnvironment(names_[0], identifier.c_str());
    platform::writeEnvironment(names_[1], level.c_str());
    platform::writeEnvironment(names_[2], revision.c_str());
  }
  // The buffer has 16 guard bytes behind the size that describeProcessor may use. They are filled
  // with '#' first and must still hold it afterwards; the capability function must have been asked
  // exactly once.
  std::string describe(int32_t* caps = nullptr) {
    char processorText[processorTextSize + 16];
    char instructionSetText[instructionSetTextSize];
    memset(processorText, '#', sizeof processorText);
    capsCalls = 0;
    int32_t result = describeProcessor(fakeGetCpuCaps, processorText, instructionSetText);
    if (caps) *caps = result;
    EXPECT_EQ(capsCalls, 1);
    for (size_t n = processorTextSize; n < sizeof processorText; ++n) EXPECT_EQ(processorText[n], '#');
    return processorText;
  }

 private:
  // The order is fixed: setFacts addresses identifier, level and revision by index, and the saved
  // values use the same indices.
  const char* names_[3] = {"PROCESSOR_IDENTIFIER", "PROCESSOR_LEVEL", "PROCESSOR_REVISION"};
  std::string saved_[3];
  bool had_[3] = {};
};

TEST_F(ProcessorFacts, IdentifierLevelAndRevision) {
  setFacts("Intel64 Family 6 Model 158 Stepping 10, GenuineIntel", "6", "9e0a");
  EXPECT_EQ(describe(), "Intel64 Family 6 Model 158 Stepping 10, GenuineIntel\nCPU Level: 6 / Revision: 9e0a");
}

// The line break and the labels stay even when there is nothing to put between them.
TEST_F(ProcessorFacts, EmptyFactsLeaveEmptyParts) {
  setFacts("", "", "");
  EXPECT_EQ(describe(), "\nCPU Level:  / Revision: ");
}

// Bits that the instruction set text leaves out, such as 0x100, must still reach the caller.
TEST_F(ProcessorFacts, CapabilityWordComesBackWhole) {
  setFacts("x", "1", "2");
  for (int32_t caps : {0, 0x3F, 0x100, -1}) {
    capsToReport = caps;
    int32_t result = 0;
    describe(&result);
    EXPECT_EQ(result, caps);
  }
}

// The text is cut at 255 characters plus the terminator, wherever that falls. An identifier of 240
// leaves 15, exactly "\nCPU Level: 6 /"; one of 255 leaves no room for the rest. In the last case
// the first 14 characters are fixed and 241 of the 300 level letters fit.
TEST_F(ProcessorFacts, LongTextsAreCutWithinTheBuffer) {
  struct Case {
    std::string identifier, level, revision, text;
  };
  const std::string a255(255, 'a'), a256(256, 'a'), a300(300, 'a'), l300(300, 'L');
  const std::string a240(240, 'a');
  const Case cases[] = {
      {a255, "6", "9e0a", a255},
      {a256, "6", "9e0a", a255},
      {a300, "6", "9e0a", a255},
      {a240, "6", "9e0a", a240 + "\nCPU Level: 6 /"},
      {"id", l300, "9e0a", ("id\nCPU Level: " + l300).substr(0, 255)},
  };
  for (const Case& c : cases) {
    setFacts(c.identifier, c.level, c.revision);
    EXPECT_EQ(describe(), c.text) << c.identifier.size() << " " << c.level.size();
  }
}

}  // namespace
