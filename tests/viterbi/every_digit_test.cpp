// Both libraries on one processor, bound by name as a receiver binds them: the
// processor qemu-x86_64 emulates when CTest runs this program under it (it names
// the model with -cpu and gives that model's GetCPUCaps word in
// VITERBI_EXPECTED_CAPS), or this machine's when run on its own. GetCPUCaps is
// exactly what the processor has; every selection digit runs its variant or, where
// the processor lacks it, the best one it has; and every frame that deconvolve and
// deconvolvePrecise decode equals the models, after each digit. qemu ends the
// program with SIGILL at an instruction its model lacks, so code of one
// instruction set that reached another's path shows as the crash of the test that
// ran it.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/model/precise_model.h"
#include "tests/model/test_frames.h"
#include "tests/model/viterbi_model.h"
#include "tests/support/bound_library.h"
#include "tests/support/off_grid.h"
#include "tests/support/processor_flags.h"
#include "tests/support/temporary_app_data.h"
#include "tests/support/variant_digits.h"
#include "viterbi_contract.h"

namespace {

using support::BoundLibrary;

// The GetCPUCaps word the processor should give, and where that comes from.
struct Expected {
  uint32_t caps;
  std::string processor;
};
const Expected& expected() {
  static const Expected value = [] {
    char text[64], name[64];
    const uint32_t length = platform::readEnvironment("VITERBI_EXPECTED_CAPS", text, sizeof text);
    if (length > 0 && length < sizeof text) {
      const uint32_t nameLength = platform::readEnvironment("VITERBI_EMULATED_PROCESSOR", name, sizeof name);
      const std::string processor = nameLength > 0 && nameLength < sizeof name ? name : "?";
      return Expected{static_cast<uint32_t>(strtoul(text, nullptr, 0)), "qemu-x86_64 -cpu " + processor};
    }
    const support::ProcessorFlags flags = support::readProcessorFlags();
    return Expected{support::expectedCaps(flags), "this machine (flags from " + flags.source + ")"};
  }();
  return value;
}

// Frames at the edges of the ways the kernels cut their work: empty, odd and
// partial-byte frames, a branch-metric block's end, the traceback's segments (from
// 38 bytes on), the forward pass split in two (from 694 bits; a longer early start
// from 1094) and in three (from 1494), the benchmark's frame and the limit; symbols
// out of range (clamped), a constant frame (ties, and chains that do not meet), a
// constant stretch around the point where one chain checks the one before (which
// is then run again), and all-ones data (renormalised step after step).
struct Frame {
  unsigned frameBits;
  std::vector<int32_t> symbols;
  std::string what;
  std::vector<uint8_t> exact, precise;  // the models' answers
};
const std::vector<Frame>& frames() {
  static const std::vector<Frame> list = [] {
    std::vector<Frame> made;
    std::mt19937 rng(41);
    auto add = [&made](unsigned frameBits, std::vector<int32_t> symbols, std::string what) {
      Frame frame{frameBits, std::move(symbols), what + ", " + std::to_string(frameBits) + " bits", {}, {}};
      frame.exact = support::modelDecode(frameBits, frame.symbols);
      frame.precise.resize(support::outputBytesFor(frameBits));
      model::preciseDecode(frameBits, frame.symbols.data(), frame.precise.data());
      made.push_back(std::move(frame));
    };
    for (unsigned frameBits : {0u, 1u, 26u, 100u, 307u, 693u, 694u, 1093u, 1094u, 1493u, 1494u, 3072u,
                               unsigned{VITERBI_MAX_FRAME_BITS}})
      add(frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols, "noisy");
    add(10, model::randomSymbols(10, 0, 255, rng), "random symbols");
    std::vector<int32_t> wide = model::randomSymbols(3072, -1000, 1300, rng);
    wide[0] = INT_MIN;
    wide[1] = INT_MAX;
    add(3072, wide, "out-of-range symbols");
    add(1536, std::vector<int32_t>(4 * (1536 + 6), 128), "constant 128");
    for (unsigned third = 1; third < 3; ++third) {
      std::vector<int32_t> stretch = model::noisyFrame(3072, 32.0, rng).symbols;
      for (size_t i = 4 * (1024 * third - 200); i < 4 * (1024 * third + 300); ++i) stretch[i] = 128;
      add(3072, stretch, "constant around the check of chain " + std::to_string(third + 1));
    }
    std::vector<int32_t> ones;
    for (uint8_t c : model::encode(std::vector<uint8_t>(1500, 1))) ones.push_back(c ? 230 : 25);
    add(1500, ones, "all-ones data");
    return made;
  }();
  return list;
}

// Every frame through `decode`: empty when all equal the model's answer (exact or
// precise), else what went wrong.
std::string decodeFailures(const support::DecodeCall& decode, bool precise) {
  std::string failures;
  for (const Frame& frame : frames()) {
    const support::DecodeRun run = support::runOffGrid(decode, frame.frameBits, frame.symbols);
    if (run.result != 0) failures += frame.what + ": status " + std::to_string(run.result) + "\n";
    if (!run.tidy) failures += frame.what + ": wrote outside its bytes\n";
    if (run.bytes != (precise ? frame.precise : frame.exact)) failures += frame.what + ": differs from the model\n";
  }
  return failures;
}

const BoundLibrary& testingLibrary() { return support::boundLibrary(TESTING_LIBRARY_FILE_NAME); }

// The test build's variant right after loading, before any test calls
// initialize.
int digitAtLoad = -1;
class BindBeforeTheTests : public ::testing::Environment {
 public:
  void SetUp() override {
    if (testingLibrary().activeVariantDigit) digitAtLoad = testingLibrary().activeVariantDigit();
  }
};
const ::testing::Environment* const bindBeforeTheTests =
    ::testing::AddGlobalTestEnvironment(new BindBeforeTheTests);

TEST(Processor, GetCpuCapsIsWhatItHas) {
  for (const char* fileName : {TESTING_LIBRARY_FILE_NAME, platform::libraryUnderTestFileName}) {
    const BoundLibrary& library = support::boundLibrary(fileName);
    ASSERT_NE(library.getCpuCaps, nullptr) << fileName << " not loaded or without GetCPUCaps";
    const uint32_t caps = static_cast<uint32_t>(library.getCpuCaps());
    EXPECT_EQ(caps, expected().caps) << std::hex << fileName << ": 0x" << caps << ", expected 0x" << expected().caps
                                     << " on " << expected().processor;
  }
}

TEST(Processor, TheBestVariantRunsRightAfterLoading) {
  EXPECT_EQ(digitAtLoad, support::bestDigit(expected().caps)) << expected().processor;
}

TEST(Processor, TheReferenceMatchesTheModel) {
  const BoundLibrary& reference = support::boundLibrary(platform::referenceLibraryFileName);
  ASSERT_NE(reference.deconvolve, nullptr) << platform::referenceLibraryFileName << " not loaded";
  EXPECT_EQ(decodeFailures(reference.deconvolve, false), "");
}

// One library with one selection digit.
struct Selection {
  const char* library;  // the test-name part: letters only
  const char* fileName;
  int digit;
};
void PrintTo(const Selection& s, std::ostream* out) { *out << s.fileName << ", digit " << s.digit; }

class SelectedVariant : public ::testing::TestWithParam<Selection> {
 protected:
  void SetUp() override {
    ASSERT_NE(library().initialize, nullptr) << GetParam().fileName << " not loaded";
    ASSERT_TRUE(support::TemporaryAppData::writeSelection(appData_.root(), std::string(1, '0' + GetParam().digit)));
    appData_.use();
    ASSERT_EQ(library().initialize(), 1);
    if (library().activeVariantDigit) {
      ASSERT_EQ(library().activeVariantDigit(), support::selectedDigit(GetParam().digit, expected().caps))
          << expected().processor;
    }
  }
  const BoundLibrary& library() const { return support::boundLibrary(GetParam().fileName); }

 private:
  support::TemporaryAppData appData_{"emulated"};
};

TEST_P(SelectedVariant, DeconvolveMatchesTheModel) {
  EXPECT_EQ(decodeFailures(library().deconvolve, false), "") << expected().processor;
}

TEST_P(SelectedVariant, DeconvolvePreciseMatchesTheModel) {
  ASSERT_NE(library().deconvolvePrecise, nullptr);
  EXPECT_EQ(decodeFailures(library().deconvolvePrecise, true), "") << expected().processor;
}

// Every digit, those of no variant of this build's too, in the test build (which
// tells the variant it runs) and the shipped library.
std::vector<Selection> selections() {
  std::vector<Selection> list;
  for (int digit = 0; digit <= VITERBI_DIGIT_NEON; ++digit) {
    list.push_back({"Testing", TESTING_LIBRARY_FILE_NAME, digit});
    list.push_back({"Shipped", platform::libraryUnderTestFileName, digit});
  }
  return list;
}
std::string selectionName(const ::testing::TestParamInfo<Selection>& info) {
  return std::string(info.param.library) + "Digit" + std::to_string(info.param.digit);
}
INSTANTIATE_TEST_SUITE_P(EveryDigit, SelectedVariant, ::testing::ValuesIn(selections()), selectionName);

}  // namespace
