// The library bound by name and called from many threads at once: every output
// is the scalar model's (deconvolvePrecise's its own model's), whatever initialize and GetCPUCaps do beside the
// decoders; each thread's workspace goes when the thread ends, also for threads
// that started before the library was loaded, and at the unload for threads alive
// then, also when dabDecode has made it larger; a thread with a small stack
// decodes the longest frame.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "tests/model/precise_model.h"
#include "tests/model/test_frames.h"
#include "tests/dab/dab_transmitter.h"
#include "tests/model/viterbi_model.h"
#include "tests/support/bound_library.h"
#include "viterbi.h"

namespace fs = std::filesystem;

namespace {

// The test build of the library, loaded and released by each test.
struct Library : support::BoundLibrary {
  bool load() {
    static_cast<support::BoundLibrary&>(*this) = support::loadAndBind(TESTING_LIBRARY_FILE_NAME);
    return deconvolve && initialize && getCpuCaps && activeVariantDigit;
  }
  void release() {
    if (handle) platform::releaseLibrary(handle);
    handle = nullptr;
  }
};

// A count that threads wait on until it reaches zero, asleep rather than spinning,
// so that waiting threads take no processor from the ones that decode.
class Latch {
 public:
  explicit Latch(unsigned count) : count_(count) {}
  void countDown() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (count_ > 0 && --count_ == 0) reached_.notify_all();
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    reached_.wait(lock, [this] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable reached_;
  unsigned count_;
};

// Noisy frames of the benchmark's four sizes with the model's answers.
struct Case {
  unsigned frameBits;
  std::vector<int32_t> symbols;
  std::vector<uint8_t> expected;
  std::vector<uint8_t> expectedPrecise;  // deconvolvePrecise's, from its model
};

std::vector<Case> makeCases(unsigned count, unsigned seed) {
  std::mt19937 rng(seed);
  const unsigned sizes[] = {768, 1536, 2304, 3072};
  std::vector<Case> cases;
  for (unsigned i = 0; i < count; ++i) {
    Case c;
    c.frameBits = sizes[i % 4];
    c.symbols = model::noisyFrame(c.frameBits, 40.0, rng).symbols;
    c.expected.assign((c.frameBits + 7) / 8, 0);
    model::decode(c.frameBits, c.symbols.data(), c.expected.data());
    c.expectedPrecise.assign(c.expected.size(), 0);
    model::preciseDecode(c.frameBits, c.symbols.data(), c.expectedPrecise.data());
    cases.push_back(std::move(c));
  }
  return cases;
}

// A DAB frame with noise and the bytes dabDecode gives for it on a thread of its
// own first (the DAB tests hold those to the model).
struct DabCase {
  ViterbiDabProfile profile;
  std::vector<int32_t> received;
  std::vector<uint8_t> expected;
};

DabCase makeDabCase(const support::BoundLibrary& library, char kind, unsigned a, unsigned b, unsigned seed) {
  DabCase c{};
  if (kind == 'f') library.dabProfileFic(a, &c.profile);
  if (kind == 'u') library.dabProfileUep(a, &c.profile);
  if (kind == 'A' || kind == 'B') library.dabProfileEep(kind, a, b, &c.profile);
  std::mt19937 rng(seed);
  c.received = dabtest::noisyValues(dabtest::transmit(c.profile, rng).sentBits, 30.0, rng);
  c.expected.assign(c.profile.frameBits / 8, 0);
  std::thread([&] {
    if (library.dabDecode(&c.profile, c.received.data(), c.profile.transmittedBits, c.expected.data(), nullptr) != 0)
      c.expected.clear();
  }).join();
  return c;
}

// The longest DAB frame: EEP 4-B at 855 CU, 43,776 bits.
DabCase longestDabCase(const support::BoundLibrary& library) { return makeDabCase(library, 'B', 4, 855, 21); }

bool dabDecodesAsBefore(const support::BoundLibrary& library, const DabCase& c) {
  std::vector<uint8_t> out(c.expected.size());
  const int32_t result =
      library.dabDecode(&c.profile, c.received.data(), c.profile.transmittedBits, out.data(), nullptr);
  return !c.expected.empty() && result == 0 && out == c.expected;
}

// `precise`: the decoder is deconvolvePrecise, held to its own model.
bool decodesLikeTheModel(ViterbiDeconvolveFunction deconvolve, const Case& c, bool precise = false) {
  std::vector<uint8_t> out(c.expected.size());
  const int32_t result = deconvolve(c.frameBits, c.symbols.data(), static_cast<int32_t>(c.symbols.size()), out.data());
  return result == 0 && out == (precise ? c.expectedPrecise : c.expected);
}

// A local application-data folder of this test's own, with viterbi/viterbi.txt.
class SelectionFolder {
 public:
  SelectionFolder() {
    root_ = fs::temp_directory_path() / ("viterbi-reentrancy-" + std::to_string(std::random_device{}()));
    fs::create_directories(root_ / "viterbi");
    platform::writeEnvironment("LOCALAPPDATA", root_.string().c_str());
  }
  ~SelectionFolder() {
    platform::writeEnvironment("LOCALAPPDATA", nullptr);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  void select(char digit) const {
    FILE* file = fopen((root_ / "viterbi" / "viterbi.txt").string().c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputc(digit, file);
    fclose(file);
  }

 private:
  fs::path root_;
};

class Reentrancy : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(library_.load()) << "cannot bind " << TESTING_LIBRARY_FILE_NAME; }
  void TearDown() override { library_.release(); }

  // The digits of the variants this processor runs, as initialize settles them.
  std::vector<char> runnableDigits() {
    std::vector<char> digits;
    for (char digit = '0'; digit <= '9'; ++digit) {
      selection_.select(digit);
      library_.initialize();
      if (library_.activeVariantDigit() == digit - '0') digits.push_back(digit);
    }
    return digits;
  }

  // Eight decoding threads on frames of their own, each frame several times, and
  // a ninth that calls initialize and GetCPUCaps until they are done, selecting
  // the digits of `rotation` in turn. Each thread takes deconvolve and
  // deconvolvePrecise in turn, in its one workspace. Returns the number of wrong
  // outputs.
  unsigned decodeInParallel(const std::vector<char>& rotation) {
    constexpr unsigned decoders = 8, framesEach = 8, rounds = 6;
    const std::vector<Case> cases = makeCases(decoders * framesEach, 7);
    std::atomic<unsigned> wrong{0}, running{decoders};
    std::vector<std::thread> threads;
    for (unsigned d = 0; d < decoders; ++d)
      threads.emplace_back([&, d] {
        for (unsigned r = 0; r < rounds; ++r)
          for (unsigned f = 0; f < framesEach; ++f) {
            const bool precise = (r + f) % 2 == 1;
            const ViterbiDeconvolveFunction decode = precise ? library_.deconvolvePrecise : library_.deconvolve;
            if (!decodesLikeTheModel(decode, cases[d * framesEach + f], precise)) ++wrong;
          }
        --running;
      });
    std::thread selector([&] {
      for (unsigned i = 0; running.load() > 0; ++i) {
        if (rotation.size() > 1) selection_.select(rotation[i % rotation.size()]);
        library_.initialize();
        (void)library_.getCpuCaps();
      }
    });
    for (std::thread& t : threads) t.join();
    selector.join();
    return wrong.load();
  }

  SelectionFolder selection_;
  Library library_;
};

TEST_F(Reentrancy, EveryVariantDecodesLikeTheModelFromEightThreadsAtOnce) {
  const std::vector<char> digits = runnableDigits();
  ASSERT_FALSE(digits.empty());
  for (char digit : digits) {
    selection_.select(digit);
    library_.initialize();
    ASSERT_EQ(library_.activeVariantDigit(), digit - '0');
    EXPECT_EQ(decodeInParallel({digit}), 0u) << "variant " << digit;
  }
}

TEST_F(Reentrancy, VariantsChangingUnderTheDecodersGiveTheModelsBytes) {
  EXPECT_EQ(decodeInParallel(runnableDigits()), 0u);
}

// Eight threads decode DAB frames of many lengths, up to the longest, between
// deconvolve's frames, each in its own order, so that their workspaces grow at
// different times under the others' decodes.
TEST_F(Reentrancy, DabFramesOfEveryLengthFromEightThreadsAtOnce) {
  const DabCase dab[] = {makeDabCase(library_, 'f', 1, 0, 1), longestDabCase(library_),
                         makeDabCase(library_, 'u', 35, 0, 2), makeDabCase(library_, 'A', 1, 864, 3),
                         makeDabCase(library_, 'A', 3, 48, 4), makeDabCase(library_, 'B', 2, 420, 5)};
  const std::vector<Case> cases = makeCases(8, 9);
  std::atomic<unsigned> wrong{0};
  std::vector<std::thread> threads;
  for (unsigned d = 0; d < 8; ++d)
    threads.emplace_back([&, d] {
      for (unsigned r = 0; r < 12; ++r) {
        if (!dabDecodesAsBefore(library_, dab[(d + r) % 6])) ++wrong;
        if (!decodesLikeTheModel(library_.deconvolve, cases[(d + r) % 8])) ++wrong;
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(wrong.load(), 0u);
}

// A frame decoded on a thread of its own with the given stack.
struct ThreadDecode {
  ViterbiDeconvolveFunction deconvolve;
  const Case* frame;
  bool right;
  bool precise;
};

void decodeOnThread(void* arg) {
  auto* job = static_cast<ThreadDecode*>(arg);
  job->right = decodesLikeTheModel(job->deconvolve, *job->frame, job->precise);
}

// The stack of the small thread: 64 KiB, the bound the library keeps to. An
// unoptimised AddressSanitizer build puts red zones around every local and spills
// every vector, so there it gets four times as much.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t smallStack = 256 * 1024;
#else
constexpr size_t smallStack = 64 * 1024;
#endif

TEST_F(Reentrancy, AThreadWithA64KiBStackDecodesTheLongestFrames) {
  std::mt19937 rng(3);
  Case c{9216, model::noisyFrame(9216, 40.0, rng).symbols, std::vector<uint8_t>(9216 / 8),
         std::vector<uint8_t>(9216 / 8)};
  model::decode(c.frameBits, c.symbols.data(), c.expected.data());
  model::preciseDecode(c.frameBits, c.symbols.data(), c.expectedPrecise.data());
  for (bool precise : {false, true}) {
    ThreadDecode job{precise ? library_.deconvolvePrecise : library_.deconvolve, &c, false, precise};
    ASSERT_TRUE(platform::runOnNewThread(smallStack, decodeOnThread, &job));
    EXPECT_TRUE(job.right) << (precise ? "deconvolvePrecise" : "deconvolve");
  }
  // dabDecode's longest frame too, in the workspace it grows on that thread.
  struct DabJob {
    const support::BoundLibrary* library;
    DabCase frame;
    bool right;
  } dab{&library_, longestDabCase(library_), false};
  ASSERT_TRUE(platform::runOnNewThread(
      smallStack, [](void* arg) {
        auto* job = static_cast<DabJob*>(arg);
        job->right = dabDecodesAsBefore(*job->library, job->frame);
      },
      &dab));
  EXPECT_TRUE(dab.right) << "dabDecode";
}

// Resident memory grows by far less than one workspace's touched pages per thread
// (about 48 KiB for a 3072-bit frame, 470 MiB over 10,000 threads) when threads
// come and go. (Under AddressSanitizer the test runs with its quarantine of freed
// memory off, or that alone would hold tens of MiB.)
constexpr size_t growthBound = 24u << 20;

// qemu-user never gives back what it holds for a guest thread that ended (about
// 270 KiB each), so under it the resident size says nothing of the library's
// workspaces: the first rounds' decodes are still checked, the rounds that only
// the growth needs are skipped. The emulated builds' tests set
// VITERBI_TESTS_UNDER_QEMU; on a board they run in full.
bool residentSizeIsTheProgramsOwn() { return std::getenv("VITERBI_TESTS_UNDER_QEMU") == nullptr; }
const char* const growthUnchecked = "under qemu-user the resident size is the emulator's: the growth is not checked";

void expectLittleGrowth(size_t before, size_t after) {
  EXPECT_LT(after, before + growthBound) << "before " << before << " after " << after;
}

// `threads` short-lived threads, eight at a time, each running `decode` (its index
// in the batch given) once; then the resident size before and after as many more.
// Returns the number of wrong decodes.
unsigned oneThreadEach(unsigned threads, const std::function<bool(unsigned)>& decode) {
  unsigned wrong = 0;
  for (unsigned i = 0; i < threads; i += 8) {
    std::thread batch[8];
    bool right[8] = {};
    for (unsigned k = 0; k < 8; ++k) batch[k] = std::thread([&, k] { right[k] = decode(k); });
    for (unsigned k = 0; k < 8; ++k) batch[k].join(), wrong += !right[k];
  }
  return wrong;
}

void expectThreadsGiveBack(unsigned settle, unsigned threads, const std::function<bool(unsigned)>& decode) {
  EXPECT_EQ(oneThreadEach(settle, decode), 0u);  // the allocators' caches settle
  if (!residentSizeIsTheProgramsOwn()) GTEST_SKIP() << growthUnchecked;
  const size_t before = platform::residentMemoryBytes();
  ASSERT_GT(before, 0u);
  EXPECT_EQ(oneThreadEach(threads, decode), 0u);
  expectLittleGrowth(before, platform::residentMemoryBytes());
}

TEST_F(Reentrancy, WorkspacesOfEndedThreadsAreReleased) {
  const std::vector<Case> cases = makeCases(4, 11);
  const Case& frame = cases[3];  // 3072 bits
  expectThreadsGiveBack(200, 10000, [&](unsigned) { return decodesLikeTheModel(library_.deconvolve, frame); });
}

// A thread whose workspace dabDecode made larger for the longest frame gives it
// back when it ends (about 1.67 MiB each, 1.6 GiB over 1000 threads), and the
// block it replaced went when it grew.
TEST_F(Reentrancy, GrownWorkspacesOfEndedThreadsAreReleased) {
  const std::vector<Case> cases = makeCases(4, 19);
  const DabCase longest = longestDabCase(library_);
  expectThreadsGiveBack(64, 1000, [&](unsigned k) {
    return decodesLikeTheModel(library_.deconvolve, cases[3]) && dabDecodesAsBefore(library_, longest) &&
           decodesLikeTheModel(library_.deconvolve, cases[k % 4]);
  });
}

TEST_F(Reentrancy, WorkspacesOfThreadsStartedBeforeTheLoadAreReleased) {
  library_.release();
  const std::vector<Case> cases = makeCases(4, 13);
  const Case& frame = cases[3];
  // Threads that exist before each load, decode once it is loaded, and end.
  auto round = [&] {
    constexpr unsigned threads = 64;
    std::atomic<bool> bound{false};
    std::atomic<unsigned> wrong{0};
    Latch loaded(1);
    Library library;
    std::vector<std::thread> waiting;
    for (unsigned k = 0; k < threads; ++k)
      waiting.emplace_back([&] {
        loaded.wait();
        if (bound.load() && !decodesLikeTheModel(library.deconvolve, frame)) ++wrong;
      });
    bound = library.load();
    loaded.countDown();
    for (std::thread& t : waiting) t.join();
    library.release();
    return bound ? wrong.load() : threads;
  };
  EXPECT_EQ(round(), 0u);
  if (!residentSizeIsTheProgramsOwn()) GTEST_SKIP() << growthUnchecked;
  const size_t before = platform::residentMemoryBytes();
  for (unsigned r = 0; r < 12; ++r) EXPECT_EQ(round(), 0u);
  const size_t after = platform::residentMemoryBytes();
  // Twelve rounds of 64 unreleased workspaces would hold about 36 MiB.
  expectLittleGrowth(before, after);
}

// Threads that decode and are still alive when the library is unloaded, as in a
// thread pool of a host that reloads it: the unload gives their workspaces back,
// those that dabDecode made larger too, and their ending afterwards reaches
// nothing of the library.
TEST_F(Reentrancy, WorkspacesOfThreadsAliveAtTheUnloadAreReleased) {
  library_.release();
  std::mt19937 rng(17);
  Case c{VITERBI_MAX_FRAME_BITS, model::noisyFrame(VITERBI_MAX_FRAME_BITS, 40.0, rng).symbols,
         std::vector<uint8_t>(VITERBI_MAX_FRAME_BITS / 8), {}};
  model::decode(c.frameBits, c.symbols.data(), c.expected.data());
  DabCase longest{};
  {
    Library library;
    ASSERT_TRUE(library.load());
    longest = longestDabCase(library);
    library.release();
  }
  auto round = [&] {
    constexpr unsigned threads = 32;
    std::atomic<unsigned> wrong{0};
    Latch decoded(threads), unloaded(1);
    Library library;
    if (!library.load()) return threads;
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k)
      pool.emplace_back([&, k] {
        if (!decodesLikeTheModel(library.deconvolve, c)) ++wrong;
        if (k % 2 == 1 && !dabDecodesAsBefore(library, longest)) ++wrong;
        decoded.countDown();
        unloaded.wait();
      });
    decoded.wait();
    library.release();
    unloaded.countDown();
    for (std::thread& t : pool) t.join();
    return wrong.load();
  };
  for (unsigned r = 0; r < 2; ++r) EXPECT_EQ(round(), 0u);  // the allocators' caches settle
  if (!residentSizeIsTheProgramsOwn()) GTEST_SKIP() << growthUnchecked;
  const size_t before = platform::residentMemoryBytes();
  ASSERT_GT(before, 0u);
  for (unsigned r = 0; r < 12; ++r) EXPECT_EQ(round(), 0u);
  const size_t after = platform::residentMemoryBytes();
  // Twelve rounds of 32 workspaces filled by the longest frame would hold 54 MiB,
  // and the 16 of each that dabDecode made larger 320 MiB more.
  expectLittleGrowth(before, after);
}

}  // namespace
