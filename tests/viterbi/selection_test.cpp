// The test build of the library bound by name, as the benchmark binds it: which
// variant runs after loading and after initialize reads each kind of selection
// file, that its output still matches the scalar model, and GetCPUCaps against
// what the processor itself reports.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#ifdef _WIN32
#include <direct.h>
#else
#include <unistd.h>
#endif

#include "platform.h"
#include "test_frames.h"
#include "viterbi_model.h"

namespace {

// The build's own file name of the test library (viterbi_testing.dll / libviterbi_testing.so).
const char* const testingLibraryFileName = TESTING_LIBRARY_FILE_NAME;

using InitializeCall = int32_t (*)();
using DeconvolveCall = int32_t (*)(uint32_t, const int32_t*, int32_t, uint8_t*);
using CapsCall = int32_t (*)();
using DigitCall = int32_t (*)();

// Gating bit of GetCPUCaps per variant digit; SSE2 (digit 0) always runs.
const uint32_t gatingBits[6] = {0, 0x02, 0x04, 0x10, 0x20, 0x80};

bool makeFolder(const std::string& path) {
#ifdef _WIN32
  return _mkdir(path.c_str()) == 0;
#else
  return mkdir(path.c_str(), 0700) == 0;
#endif
}

void removeFolder(const std::string& path) {
#ifdef _WIN32
  _rmdir(path.c_str());
#else
  rmdir(path.c_str());
#endif
}

std::string temporaryBase() {
#ifdef _WIN32
  const char* names[] = {"TEMP", "TMP"};
  const char* fallback = "C:\\";
#else
  const char* names[] = {"TMPDIR"};
  const char* fallback = "/tmp";
#endif
  for (const char* name : names) {
    const char* value = getenv(name);
    if (value && *value) return value;
  }
  return fallback;
}

// A folder of its own under the system's temporary folder; empty on failure.
std::string makeTemporaryFolder() {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[64];
    snprintf(name, sizeof name, "viterbi-selection-%08x", static_cast<unsigned>(seed()));
    const std::string path = temporaryBase() + platform::pathSeparator + name;
    if (makeFolder(path)) return path;
  }
  return std::string();
}

struct Library {
  platform::LibraryHandle handle = nullptr;
  InitializeCall initialize = nullptr;
  DeconvolveCall deconvolve = nullptr;
  CapsCall getCpuCaps = nullptr;
  DigitCall activeVariantDigit = nullptr;
};

// The two frames every selection is checked on, with the model's answers.
struct Frame {
  unsigned frameBits;
  std::vector<int32_t> symbols;
  std::vector<uint8_t> expected;
};

std::vector<Frame> makeFrames() {
  std::mt19937 rng(2024);
  std::vector<Frame> frames;
  frames.push_back({3072, model::noisyFrame(3072, 48.0, rng).symbols, {}});
  frames.push_back({768, model::randomSymbols(768, 0, 255, rng), {}});
  for (Frame& frame : frames) {
    frame.expected.assign((frame.frameBits + 7) / 8, 0);
    model::decode(frame.frameBits, frame.symbols.data(), frame.expected.data());
  }
  return frames;
}

class Selection : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    frames = new std::vector<Frame>(makeFrames());
    library.handle = platform::loadLibrary(testingLibraryFileName);
    if (!library.handle) return;
    library.initialize = reinterpret_cast<InitializeCall>(platform::findEntryPoint(library.handle, "initialize"));
    library.deconvolve = reinterpret_cast<DeconvolveCall>(platform::findEntryPoint(library.handle, "deconvolve"));
    library.getCpuCaps = reinterpret_cast<CapsCall>(platform::findEntryPoint(library.handle, "GetCPUCaps"));
    library.activeVariantDigit =
        reinterpret_cast<DigitCall>(platform::findEntryPoint(library.handle, "activeVariantDigit"));
    // What runs before anyone calls initialize.
    if (library.activeVariantDigit) digitAtLoad = library.activeVariantDigit();
    if (library.deconvolve) matchesAtLoad = decodesLikeModel(&failureAtLoad);
  }

  static void TearDownTestSuite() {
    if (library.handle) platform::releaseLibrary(library.handle);
    library = Library();
    delete frames;
    frames = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(library.handle, nullptr) << "cannot load " << testingLibraryFileName;
    ASSERT_NE(library.initialize, nullptr);
    ASSERT_NE(library.deconvolve, nullptr);
    ASSERT_NE(library.getCpuCaps, nullptr);
    ASSERT_NE(library.activeVariantDigit, nullptr);
  }

  static uint32_t caps() { return static_cast<uint32_t>(library.getCpuCaps()); }

  static bool runnable(int digit) { return (caps() & gatingBits[digit]) == gatingBits[digit]; }

  static int bestDigit() {
    for (int digit = 5; digit > 0; --digit)
      if (runnable(digit)) return digit;
    return 0;
  }

  // Runs deconvolve on every frame; on a mismatch says which.
  static bool decodesLikeModel(std::string* failure) {
    for (const Frame& frame : *frames) {
      std::vector<uint8_t> out(frame.expected.size() + 1, 0xA5);
      const int32_t result = library.deconvolve(frame.frameBits, frame.symbols.data(),
                                                static_cast<int32_t>(frame.symbols.size()), out.data());
      if (result != 0 || out.back() != 0xA5) {
        *failure = "frame of " + std::to_string(frame.frameBits) + " bits: status " + std::to_string(result) +
                   (out.back() != 0xA5 ? ", wrote past its bytes" : "");
        return false;
      }
      out.pop_back();
      if (out != frame.expected) {
        *failure = "frame of " + std::to_string(frame.frameBits) + " bits differs from the model";
        return false;
      }
    }
    return true;
  }

  static Library library;
  static std::vector<Frame>* frames;
  static int digitAtLoad;
  static bool matchesAtLoad;
  static std::string failureAtLoad;
};

Library Selection::library;
std::vector<Frame>* Selection::frames = nullptr;
int Selection::digitAtLoad = -1;
bool Selection::matchesAtLoad = false;
std::string Selection::failureAtLoad;

TEST_F(Selection, BestVariantRunsRightAfterLoading) {
  EXPECT_EQ(digitAtLoad, bestDigit()) << "GetCPUCaps 0x" << std::hex << caps();
  EXPECT_TRUE(matchesAtLoad) << failureAtLoad;
}

// What the selection folder holds for one case.
enum class Holds { file, noFile, noFolder };

struct SelectionCase {
  const char* name;
  Holds holds;
  const char* bytes;  // file contents (Holds::file)
  size_t size;
  int digit;          // the variant asked for; -1 for none
};

const SelectionCase selectionCases[] = {
    {"digit 0", Holds::file, "0", 1, 0},
    {"digit 1", Holds::file, "1", 1, 1},
    {"digit 2", Holds::file, "2", 1, 2},
    {"digit 3", Holds::file, "3", 1, 3},
    {"digit 4", Holds::file, "4", 1, 4},
    {"digit 5", Holds::file, "5", 1, 5},
    {"letter x", Holds::file, "x", 1, -1},
    {"letter q", Holds::file, "q", 1, -1},
    {"only byte 0 counts", Holds::file, "1x", 2, 1},
    {"empty file", Holds::file, "", 0, -1},
    {"no file", Holds::noFile, nullptr, 0, -1},
    {"no viterbi folder", Holds::noFolder, nullptr, 0, -1},
};

TEST_F(Selection, InitializeRunsTheSelectedVariantOrTheBest) {
  const std::string root = makeTemporaryFolder();
  ASSERT_FALSE(root.empty()) << "cannot make a temporary folder under " << temporaryBase();
  const std::string folder = root + platform::pathSeparator + "viterbi";
  const std::string file = folder + platform::pathSeparator + "viterbi.txt";
  char saved[1024];
  const uint32_t savedLength = platform::readEnvironment("LOCALAPPDATA", saved, sizeof saved);
  platform::writeEnvironment("LOCALAPPDATA", root.c_str());

  // Writes the case's selection folder and file, replacing what was there.
  auto prepare = [&](Holds holds, const char* bytes, size_t size) {
    remove(file.c_str());
    removeFolder(folder);
    if (holds == Holds::noFolder) return true;
    if (!makeFolder(folder)) return false;
    if (holds == Holds::noFile) return true;
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return false;
    const bool written = fwrite(bytes, 1, size, f) == size;
    return fclose(f) == 0 && written;
  };

  for (const SelectionCase& c : selectionCases) {
    SCOPED_TRACE(c.name);
    // Start from SSE2, so that a case that leaves the last choice in place shows.
    ASSERT_TRUE(prepare(Holds::file, "0", 1));
    EXPECT_EQ(library.initialize(), 1);
    ASSERT_EQ(library.activeVariantDigit(), 0);

    ASSERT_TRUE(prepare(c.holds, c.bytes, c.size)) << "cannot write under " << root;
    EXPECT_EQ(library.initialize(), 1);
    const int expected = c.digit >= 0 && runnable(c.digit) ? c.digit : bestDigit();
    EXPECT_EQ(library.activeVariantDigit(), expected) << "GetCPUCaps 0x" << std::hex << caps();
    std::string failure;
    EXPECT_TRUE(decodesLikeModel(&failure)) << failure;
  }

  remove(file.c_str());
  removeFolder(folder);
  removeFolder(root);
  platform::writeEnvironment("LOCALAPPDATA", savedLength > 0 && savedLength < sizeof saved ? saved : nullptr);
  EXPECT_EQ(platform::lookUpEntry(root.c_str()), platform::EntryKind::missing) << root << " left behind";
}

// Instruction sets as the processor and the operating system report them, in the
// bit layout of GetCPUCaps for bits 0, 3 and 6 (the processor's own) and as plain
// features for the gating bits.
struct ProcessorFlags {
  bool sse3, ssse3, sse41, sse42, avx, avx2, fma;
  bool avx512f, avx512bw, avx512vl, avx512vbmi;
};

#ifdef _WIN32
// The compiler's run-time detection; for AVX, AVX2 and AVX-512 it checks that the
// operating system saves the YMM (and opmask and ZMM) state, as the library must.
ProcessorFlags readProcessorFlags(std::string*) {
  __builtin_cpu_init();
  return {__builtin_cpu_supports("sse3") != 0,   __builtin_cpu_supports("ssse3") != 0,
          __builtin_cpu_supports("sse4.1") != 0, __builtin_cpu_supports("sse4.2") != 0,
          __builtin_cpu_supports("avx") != 0,    __builtin_cpu_supports("avx2") != 0,
          __builtin_cpu_supports("fma") != 0,    __builtin_cpu_supports("avx512f") != 0,
          __builtin_cpu_supports("avx512bw") != 0, __builtin_cpu_supports("avx512vl") != 0,
          __builtin_cpu_supports("avx512vbmi") != 0};
}
#else
// The "flags" line of the first processor in /proc/cpuinfo; the kernel drops avx,
// avx2 and fma there when it does not save the YMM state.
ProcessorFlags readProcessorFlags(std::string* flagsLine) {
  FILE* info = fopen("/proc/cpuinfo", "r");
  if (info) {
    char line[8192];
    while (fgets(line, sizeof line, info)) {
      if (strncmp(line, "flags", 5) == 0 && strchr(line, ':')) {
        *flagsLine = strchr(line, ':') + 1;
        break;
      }
    }
    fclose(info);
  }
  const std::string padded = " " + *flagsLine + " ";
  auto has = [&](const char* flag) {
    return padded.find(std::string(" ") + flag + " ") != std::string::npos ||
           padded.find(std::string(" ") + flag + "\n") != std::string::npos;
  };
  return {has("pni"),     has("ssse3"),    has("sse4_1"),   has("sse4_2"),    has("avx"), has("avx2"),
          has("fma"),     has("avx512f"),  has("avx512bw"), has("avx512vl"),  has("avx512vbmi")};
}
#endif

TEST_F(Selection, GetCpuCapsMatchesTheProcessor) {
  std::string flagsLine;
  const ProcessorFlags p = readProcessorFlags(&flagsLine);
#ifndef _WIN32
  ASSERT_FALSE(flagsLine.empty()) << "no flags line in /proc/cpuinfo";
#endif
  // A variant runs when everything its instruction set implies is there: each
  // kernel is compiled for that set, which includes all the ones below it.
  const bool runsSsse3 = p.sse3 && p.ssse3;
  const bool runsSse41 = runsSsse3 && p.sse41;
  const bool runsAvx = runsSse41 && p.sse42 && p.avx;
  const bool runsAvx2 = runsAvx && p.avx2;
  // The AVX512F variant needs VBMI as well as F, BW and VL.
  const bool runsAvx512 = runsAvx2 && p.avx512f && p.avx512bw && p.avx512vl && p.avx512vbmi;
  const uint32_t expected = (p.sse3 ? 0x01u : 0) | (runsSsse3 ? 0x02u : 0) | (runsSse41 ? 0x04u : 0) |
                            (p.sse42 ? 0x08u : 0) | (runsAvx ? 0x10u : 0) | (runsAvx2 ? 0x20u : 0) |
                            (p.fma ? 0x40u : 0) | (runsAvx512 ? 0x80u : 0);
  const uint32_t reported = caps();
  EXPECT_EQ(reported & 0xFFu, expected) << std::hex << "reported 0x" << reported << ", expected 0x" << expected
                                        << "\nflags:" << flagsLine;
  EXPECT_EQ(reported & ~0xFFu, 0u) << "bits 8 to 31 must be clear";
  // Stable across calls.
  EXPECT_EQ(caps(), reported);
}

}  // namespace
