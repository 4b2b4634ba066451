// The library bound by name as the benchmark binds it: the shipped library's entry
// points, and the test build's selection path end to end, with the selection file
// in a LOCALAPPDATA of the test's own (set inside this process, so that the
// Windows build under Wine reads it too).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "decode_harness.h"
#include "platform.h"
#include "test_frames.h"
#include "viterbi.h"

namespace fs = std::filesystem;

namespace {

typedef int32_t (*ActiveVariantDigitFunction)(void);

struct BoundLibrary {
  platform::LibraryHandle handle = nullptr;
  ViterbiInitializeFunction initialize = nullptr;
  ViterbiDeconvolveFunction deconvolve = nullptr;
  ViterbiGetCpuCapsFunction getCpuCaps = nullptr;
  ActiveVariantDigitFunction activeVariantDigit = nullptr;
};

BoundLibrary bind(const char* fileName) {
  BoundLibrary library;
  library.handle = platform::loadLibrary(fileName);
  if (!library.handle) return library;
  library.initialize = reinterpret_cast<ViterbiInitializeFunction>(platform::findEntryPoint(library.handle, "initialize"));
  library.deconvolve = reinterpret_cast<ViterbiDeconvolveFunction>(platform::findEntryPoint(library.handle, "deconvolve"));
  library.getCpuCaps = reinterpret_cast<ViterbiGetCpuCapsFunction>(platform::findEntryPoint(library.handle, "GetCPUCaps"));
  library.activeVariantDigit =
      reinterpret_cast<ActiveVariantDigitFunction>(platform::findEntryPoint(library.handle, "activeVariantDigit"));
  return library;
}

// Bound once per process and never released: the first test sees it fresh.
const BoundLibrary& testingLibrary() {
  static const BoundLibrary library = bind(TESTING_LIBRARY_FILE_NAME);
  return library;
}
const BoundLibrary& shippedLibrary() {
  static const BoundLibrary library = bind(platform::libraryUnderTestFileName);
  return library;
}
bool initializeCalled = false;

// The digits GetCPUCaps gates: SSE2 always, the others by bits 1, 2, 4, 5, 7.
bool gated(int digit, uint32_t caps) {
  static const uint32_t gates[6] = {0, 0x02, 0x04, 0x10, 0x20, 0x80};
  return (caps & gates[digit]) == gates[digit];
}
int bestDigit(uint32_t caps) {
  int best = 0;
  for (int digit = 1; digit <= 5; ++digit)
    if (gated(digit, caps)) best = digit;
  return best;
}

// The library's deconvolve on a noisy frame against the scalar model.
void expectDecodesLikeTheModel(ViterbiDeconvolveFunction deconvolve, const std::string& what) {
  static ViterbiDeconvolveFunction current;
  current = deconvolve;
  std::mt19937 rng(31);
  for (unsigned frameBits : {768u, 1001u}) {
    const std::vector<int32_t> symbols = model::noisyFrame(frameBits, 40.0, rng).symbols;
    const harness::DecodeRun run = harness::runOffGrid(
        [](uint32_t bits, const int32_t* s, uint8_t* out) { return current(bits, s, 4 * (bits + 6), out); },
        frameBits, symbols);
    EXPECT_EQ(run.result, 0) << what;
    EXPECT_TRUE(run.tidy) << what;
    EXPECT_EQ(run.bytes, harness::modelDecode(frameBits, symbols)) << what;
  }
}

// A folder of this test's own that stands for the local application-data folder.
class TemporaryAppData {
 public:
  explicit TemporaryAppData(const std::string& name) {
    root_ = fs::temp_directory_path() / ("viterbi-library-test-" + std::to_string(std::random_device{}()) + "-" + name);
    fs::create_directories(root_);
  }
  ~TemporaryAppData() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    platform::writeEnvironment("LOCALAPPDATA", nullptr);
  }
  const fs::path& root() const { return root_; }
  // Points LOCALAPPDATA at `folder` (the root by default).
  void use(const fs::path& folder) const { platform::writeEnvironment("LOCALAPPDATA", folder.string().c_str()); }
  void use() const { use(root_); }
  static void writeSelection(const fs::path& appData, const std::string& bytes) {
    fs::create_directories(appData / "viterbi");
    FILE* file = fopen((appData / "viterbi" / "viterbi.txt").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(bytes.data(), 1, bytes.size(), file);
    fclose(file);
  }

 private:
  fs::path root_;
};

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
  uint32_t caps_ = 0;
};

TEST_F(TestingLibrary, RunsTheBestVariantRightAfterLoading) {
  if (initializeCalled) GTEST_SKIP() << "initialize ran before this test";
  EXPECT_EQ(testingLibrary().activeVariantDigit(), bestDigit(caps_));
  expectDecodesLikeTheModel(testingLibrary().deconvolve, "right after loading");
}

// Byte 0 of <LOCALAPPDATA>/viterbi/viterbi.txt picks the variant; anything that
// is no runnable digit picks the best one.
TEST_F(TestingLibrary, InitializeFollowsTheSelectionFile) {
  struct Case {
    const char* what;
    bool folder;
    bool file;
    std::string bytes;
    int digit;  // -1: the best one
  };
  const Case cases[] = {
      {"digit 0", true, true, "0", 0},          {"digit 1", true, true, "1", 1},
      {"digit 2", true, true, "2", 2},          {"digit 3", true, true, "3", 3},
      {"digit 4", true, true, "4", 4},          {"digit 5", true, true, "5", 5},
      {"x", true, true, "x", -1},               {"another byte", true, true, "7", -1},
      {"a byte below '0'", true, true, "/", -1}, {"digit then more bytes", true, true, "2abc", 2},
      {"empty file", true, true, "", -1},       {"no file", true, false, "", -1},
      {"no folder", false, false, "", -1},
  };
  for (const Case& c : cases) {
    TemporaryAppData appData("selection");
    if (c.file) TemporaryAppData::writeSelection(appData.root(), c.bytes);
    else if (c.folder) fs::create_directories(appData.root() / "viterbi");
    appData.use();
    initializeCalled = true;
    EXPECT_EQ(testingLibrary().initialize(), 1);
    const int expected = c.digit >= 0 && gated(c.digit, caps_) ? c.digit : bestDigit(caps_);
    EXPECT_EQ(testingLibrary().activeVariantDigit(), expected) << c.what;
    expectDecodesLikeTheModel(testingLibrary().deconvolve, c.what);
  }
}

TEST_F(TestingLibrary, EveryInitializeReadsTheFileAgain) {
  TemporaryAppData appData("again");
  appData.use();
  initializeCalled = true;
  TemporaryAppData::writeSelection(appData.root(), "0");
  testingLibrary().initialize();
  EXPECT_EQ(testingLibrary().activeVariantDigit(), 0);
  fs::remove(appData.root() / "viterbi" / "viterbi.txt");
  testingLibrary().initialize();
  EXPECT_EQ(testingLibrary().activeVariantDigit(), bestDigit(caps_));
  TemporaryAppData::writeSelection(appData.root(), "0");
  testingLibrary().initialize();
  EXPECT_EQ(testingLibrary().activeVariantDigit(), 0);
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
    TemporaryAppData::writeSelection(folder, "0");
    appData.use(folder);
    initializeCalled = true;
    testingLibrary().initialize();
    EXPECT_EQ(testingLibrary().activeVariantDigit(), length == 238 ? 0 : bestDigit(caps_)) << length;
  }
}

TEST(ShippedLibrary, ExportsTheContractAndDecodesLikeTheModel) {
  const BoundLibrary& library = shippedLibrary();
  ASSERT_NE(library.handle, nullptr) << platform::libraryUnderTestFileName << " not loaded";
  ASSERT_NE(library.initialize, nullptr);
  ASSERT_NE(library.deconvolve, nullptr);
  ASSERT_NE(library.getCpuCaps, nullptr);
  EXPECT_EQ(library.activeVariantDigit, nullptr) << "the test-only entry point is not shipped";
  const uint32_t caps = static_cast<uint32_t>(library.getCpuCaps());
  EXPECT_EQ(caps, static_cast<uint32_t>(testingLibrary().getCpuCaps())) << "as the test build reports";
  EXPECT_EQ(caps & ~0xFFu, 0u);
  expectDecodesLikeTheModel(library.deconvolve, "shipped, after loading");
  TemporaryAppData appData("shipped");
  TemporaryAppData::writeSelection(appData.root(), "0");
  appData.use();
  EXPECT_EQ(library.initialize(), 1);
  expectDecodesLikeTheModel(library.deconvolve, "shipped, SSE2 selected");
  uint8_t output[8] = {0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5, 0xA5};
  const int32_t symbols[4] = {};
  EXPECT_EQ(library.deconvolve(9217, symbols, 4, output), 1);
  for (uint8_t b : output) EXPECT_EQ(b, 0xA5);
}

}  // namespace
