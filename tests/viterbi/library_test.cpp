// The library bound by name as the benchmark binds it: the test build's variant
// right after loading and after initialize reads each kind of selection file
// (with the selection file in a LOCALAPPDATA of the test's own, set inside this
// process, so that the Windows build under Wine reads it too), its GetCPUCaps
// against what the processor reports, and the shipped library's entry points.
// How each library decodes is the decoder suites' part.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/bound_library.h"
#include "tests/support/off_grid.h"
#include "platform/platform.h"
#include "tests/support/processor_flags.h"
#include "tests/support/special_entries.h"
#include "tests/support/temporary_app_data.h"
#include "tests/support/variant_digits.h"
#include "tests/model/test_frames.h"
#include "viterbi.h"

namespace fs = std::filesystem;

namespace {

using support::BoundLibrary;

const BoundLibrary& testingLibrary() { return support::boundLibrary(TESTING_LIBRARY_FILE_NAME); }
const BoundLibrary& shippedLibrary() { return support::boundLibrary(platform::libraryUnderTestFileName); }

using support::bestDigit;
using support::TemporaryAppData;
const std::string baseSelection(1, static_cast<char>('0' + support::baseDigit()));

// The frames every selection is checked on: noisy, and random symbols.
struct Frame {
  unsigned frameBits;
  std::vector<int32_t> symbols;
};
const std::vector<Frame>& checkedFrames() {
  static const std::vector<Frame> frames = [] {
    std::vector<Frame> list;
    std::mt19937 rng(31);
    for (unsigned frameBits : {768u, 1001u})
      list.push_back({frameBits, model::noisyFrame(frameBits, 40.0, rng).symbols});
    std::mt19937 more(2024);
    list.push_back({3072, model::noisyFrame(3072, 48.0, more).symbols});
    list.push_back({768, model::randomSymbols(768, 0, 255, more)});
    return list;
  }();
  return frames;
}

// Runs deconvolve on every checked frame; empty when all match the model, else
// what went wrong.
std::string decodeFailures(ViterbiDeconvolveFunction deconvolve) {
  std::string failures;
  for (const Frame& frame : checkedFrames()) {
    const support::DecodeRun run = support::runOffGrid(
        [deconvolve](uint32_t bits, const int32_t* s, int32_t count, uint8_t* out) {
          return deconvolve(bits, s, count, out);
        },
        frame.frameBits, frame.symbols);
    const std::string which = "frame of " + std::to_string(frame.frameBits) + " bits: ";
    if (run.result != 0) failures += which + "status " + std::to_string(run.result) + "\n";
    if (!run.tidy) failures += which + "wrote outside its bytes\n";
    if (run.bytes != support::modelDecode(frame.frameBits, frame.symbols))
      failures += which + "differs from the model\n";
  }
  return failures;
}

// What the test build does right after loading, seen before any test calls
// initialize.
struct AtLoad {
  int digit = -1;
  std::string decodeFailures = "not loaded";
};
AtLoad atLoad;
class BindBeforeTheTests : public ::testing::Environment {
 public:
  void SetUp() override {
    const BoundLibrary& library = testingLibrary();
    if (library.activeVariantDigit) atLoad.digit = library.activeVariantDigit();
    if (library.deconvolve) atLoad.decodeFailures = decodeFailures(library.deconvolve);
  }
};
const ::testing::Environment* const bindBeforeTheTests =
    ::testing::AddGlobalTestEnvironment(new BindBeforeTheTests);

class TestingLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    const BoundLibrary& library = testingLibrary();
    ASSERT_NE(library.handle, nullptr) << TESTING_LIBRARY_FILE_NAME << " not loaded";
    ASSERT_NE(library.initialize, nullptr);
    ASSERT_NE(library.deconvolve, nullptr);
    ASSERT_NE(library.getCpuCaps, nullptr);
    ASSERT_NE(library.activeVariantDigit, nullptr);
    caps_ = static_cast<uint32_t>(library.getCpuCaps());
  }
  // Selects the variant that needs nothing (SSE2 on x86, the portable one on
  // ARM) through a selection file of its own, so that a case that leaves the last
  // choice in place shows.
  void startFromBase() {
    TemporaryAppData first("base");
    ASSERT_TRUE(TemporaryAppData::writeSelection(first.root(), baseSelection));
    first.use();
    EXPECT_EQ(testingLibrary().initialize(), 1);
    ASSERT_EQ(testingLibrary().activeVariantDigit(), support::baseDigit());
  }
  uint32_t caps_ = 0;
};

TEST_F(TestingLibrary, RunsTheBestVariantRightAfterLoading) {
  EXPECT_EQ(atLoad.digit, bestDigit(caps_)) << "GetCPUCaps 0x" << std::hex << caps_;
  EXPECT_EQ(atLoad.decodeFailures, "");
}

// Byte 0 of <LOCALAPPDATA>/viterbi/viterbi.txt picks the variant; anything that
// is no runnable digit picks the best one: other bytes, no byte, no file, no
// folder, and an entry that is no regular file (never waited on, read or
// changed).
TEST_F(TestingLibrary, InitializeFollowsTheSelectionFile) {
  enum class Holds { file, noFile, noFolder, fifo, deviceLink, folderInItsPlace };
  struct Case {
    const char* what;
    Holds holds;
    std::string bytes;
    int digit;  // -1: the best one
  };
  const Case cases[] = {
      {"digit 0", Holds::file, "0", 0},
      {"digit 1", Holds::file, "1", 1},
      {"digit 2", Holds::file, "2", 2},
      {"digit 3", Holds::file, "3", 3},
      {"digit 4", Holds::file, "4", 4},
      {"digit 5", Holds::file, "5", 5},
      {"digit 6", Holds::file, "6", 6},
      {"digit 7", Holds::file, "7", 7},
      {"letter x", Holds::file, "x", -1},
      {"letter q", Holds::file, "q", -1},
      {"another byte", Holds::file, "8", -1},
      {"a byte below '0'", Holds::file, "/", -1},
      {"digit then more bytes", Holds::file, "2abc", 2},
      {"only byte 0 counts", Holds::file, "1x", 1},
      {"empty file", Holds::file, "", -1},
      {"no file", Holds::noFile, "", -1},
      {"no folder", Holds::noFolder, "", -1},
      {"FIFO", Holds::fifo, "", -1},
      {"link to /dev/zero", Holds::deviceLink, "", -1},
      {"folder in its place", Holds::folderInItsPlace, "", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startFromBase();
    TemporaryAppData appData("selection");
    const std::string path = (appData.root() / "viterbi" / "viterbi.txt").string();
    const support::SpecialEntry special = c.holds == Holds::fifo         ? support::SpecialEntry::fifo
                                          : c.holds == Holds::deviceLink ? support::SpecialEntry::deviceLink
                                                                         : support::SpecialEntry::folder;
    const bool isSpecial =
        c.holds == Holds::fifo || c.holds == Holds::deviceLink || c.holds == Holds::folderInItsPlace;
    if (c.holds == Holds::file) {
      ASSERT_TRUE(TemporaryAppData::writeSelection(appData.root(), c.bytes));
    } else if (c.holds != Holds::noFolder) {
      fs::create_directories(appData.root() / "viterbi");
    }
    if (isSpecial && !support::makeSpecialEntry(special, path)) {
      std::printf("  %s: cannot be made here, not tried\n", c.what);
      continue;
    }
    appData.use();
    int32_t result = 0;
    EXPECT_TRUE(support::finishesWithin(20, [&] { result = testingLibrary().initialize(); }));
    EXPECT_EQ(result, 1);
    const int expected = support::selectedDigit(c.digit, caps_);
    EXPECT_EQ(testingLibrary().activeVariantDigit(), expected) << "GetCPUCaps 0x" << std::hex << caps_;
    if (isSpecial) {
      EXPECT_TRUE(support::isSpecialEntry(special, path)) << "left as it was";
    }
    EXPECT_EQ(decodeFailures(testingLibrary().deconvolve), "");
  }
}

// A selection folder that run_prepared_selection.py made outside this program
// (VITERBI_TEST_PREPARED_APPDATA, holding viterbi/viterbi.txt as a FIFO or a link
// to /dev/zero): so that the Windows build under Wine meets entries it cannot
// make itself. Skipped in ordinary runs.
TEST_F(TestingLibrary, InitializeWithAPreparedSelectionFolder) {
  char prepared[1024];
  const uint32_t length = platform::readEnvironment("VITERBI_TEST_PREPARED_APPDATA", prepared, sizeof prepared);
  if (length == 0 || length >= sizeof prepared) GTEST_SKIP() << "run by run_prepared_selection.py";
  startFromBase();
  platform::writeEnvironment("LOCALAPPDATA", prepared);
  int32_t result = 0;
  EXPECT_TRUE(support::finishesWithin(20, [&] { result = testingLibrary().initialize(); }));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(testingLibrary().activeVariantDigit(), bestDigit(caps_));
  EXPECT_EQ(decodeFailures(testingLibrary().deconvolve), "");
  platform::writeEnvironment("LOCALAPPDATA", nullptr);
}

TEST_F(TestingLibrary, EveryInitializeReadsTheFileAgain) {
  TemporaryAppData appData("again");
  appData.use();
  ASSERT_TRUE(TemporaryAppData::writeSelection(appData.root(), baseSelection));
  testingLibrary().initialize();
  EXPECT_EQ(testingLibrary().activeVariantDigit(), support::baseDigit());
  fs::remove(appData.root() / "viterbi" / "viterbi.txt");
  testingLibrary().initialize();
  EXPECT_EQ(testingLibrary().activeVariantDigit(), bestDigit(caps_));
  ASSERT_TRUE(TemporaryAppData::writeSelection(appData.root(), baseSelection));
  testingLibrary().initialize();
  EXPECT_EQ(testingLibrary().activeVariantDigit(), support::baseDigit());
}

// A LOCALAPPDATA of 238 characters is used, one of 239 is not, as in the benchmark.
TEST_F(TestingLibrary, LongLocalAppDataValues) {
  TemporaryAppData appData("long");
  for (size_t length : {238u, 239u}) {
    fs::path folder = appData.root();
    const size_t base = folder.string().size();
    ASSERT_LT(base + 2, length);
    folder /= std::string(length - base - 1, 'a');
    ASSERT_EQ(folder.string().size(), length);
    ASSERT_TRUE(TemporaryAppData::writeSelection(folder, baseSelection));
    appData.use(folder);
    testingLibrary().initialize();
    EXPECT_EQ(testingLibrary().activeVariantDigit(), length == 238 ? support::baseDigit() : bestDigit(caps_)) << length;
  }
}

// GetCPUCaps against the processor's flags as another source reports them.
TEST_F(TestingLibrary, GetCpuCapsMatchesTheProcessor) {
  const support::ProcessorFlags flags = support::readProcessorFlags();
  const uint32_t expected = support::expectedCaps(flags);
  const uint32_t reported = caps_;
  EXPECT_EQ(reported & 0x1FFu, expected) << std::hex << "reported 0x" << reported << ", expected 0x" << expected
                                         << "\nflags from " << flags.source;
  EXPECT_EQ(reported & ~0x1FFu, 0u) << "bits 9 to 31 must be clear";
  EXPECT_EQ(static_cast<uint32_t>(testingLibrary().getCpuCaps()), reported) << "stable across calls";
}

TEST(ShippedLibrary, ExportsTheContract) {
  const BoundLibrary& library = shippedLibrary();
  ASSERT_NE(library.handle, nullptr) << platform::libraryUnderTestFileName << " not loaded";
  ASSERT_NE(library.initialize, nullptr);
  ASSERT_NE(library.deconvolve, nullptr);
  ASSERT_NE(library.getCpuCaps, nullptr);
  EXPECT_EQ(library.activeVariantDigit, nullptr) << "the test-only entry point is not shipped";
  const uint32_t caps = static_cast<uint32_t>(library.getCpuCaps());
  EXPECT_EQ(caps, static_cast<uint32_t>(testingLibrary().getCpuCaps())) << "as the test build reports";
  EXPECT_EQ(caps & ~0x1FFu, 0u);
  EXPECT_EQ(decodeFailures(library.deconvolve), "") << "after loading";
  TemporaryAppData appData("shipped");
  ASSERT_TRUE(TemporaryAppData::writeSelection(appData.root(), baseSelection));
  appData.use();
  EXPECT_EQ(library.initialize(), 1);
  EXPECT_EQ(decodeFailures(library.deconvolve), "") << "the variant that needs nothing selected";
}

}  // namespace
