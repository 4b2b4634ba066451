// Load-time state of the reference library: what the attach leaves for the
// superframe check and the decoder, and the attach failure path, driven through
// an allocator the test controls. Its blocks come filled with a pattern, not
// zeros, and the byte broadcast table starts as the same pattern: what the
// tables give is then what the attach made, not what the memory held.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decoder/library_state.h"
#include "decoder/viterbi_decoder.h"
#include "tests/model/test_frames.h"
#include "tests/model/viterbi_model.h"
#include "tests/rs/rs_model.h"
#include "viterbi_contract.h"

namespace {

// Bytes of a block before anything is written to it: no zeros and no table.
uint8_t patternByte(size_t i) { return static_cast<uint8_t>(0x5A ^ (i * 167 + (i >> 8))); }
void fillWithPattern(uint8_t* block, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) block[i] = patternByte(i);
}

// Counts blocks and can refuse the n-th allocation (1-based; 0 never refuses).
struct AllocationLog {
  int refuseAt = 0;
  // Refused requests count too, so a refused first allocation leaves this at 1.
  int allocations = 0;
  // Addresses in order of release, kept only for comparison: the blocks are already freed.
  std::vector<void*> released;
};
// Global because the allocator's functions receive no context argument through which to reach a
// log.
AllocationLog allocationLog;

void* patternAllocate(size_t bytes) {
  if (++allocationLog.allocations == allocationLog.refuseAt) return nullptr;
  auto* block = static_cast<uint8_t*>(malloc(bytes));
  if (block) fillWithPattern(block, bytes);
  return block;
}
void countingRelease(void* block, size_t) {
  allocationLog.released.push_back(block);
  free(block);
}
const vesk::PageAllocator patternAllocator = {patternAllocate, countingRelease};

class LibraryState : public ::testing::Test {
 protected:
  void SetUp() override {
    allocationLog = AllocationLog{};
    fillWithPattern(&vesk::byteBroadcast[0][0], sizeof vesk::byteBroadcast);
  }
  void TearDown() override { vesk::detachLibrary(patternAllocator); }
};

// The field tables give every product of GF(2^8) (worked out by shift and add,
// without tables), 255 as the logarithm of zero and 0 back from it, and the
// first and the named entries.
TEST_F(LibraryState, FieldTablesGiveTheFieldsProducts) {
  ASSERT_TRUE(vesk::attachLibrary(patternAllocator));
  const uint8_t* log = vesk::gfLog();
  const uint8_t* antilog = vesk::gfAntilog();
  for (unsigned a = 1; a < 256; ++a)
    for (unsigned b = 1; b < 256; ++b)
      ASSERT_EQ(antilog[(log[a] + log[b]) % 255], rsmodel::multiply(static_cast<uint8_t>(a), static_cast<uint8_t>(b)))
          << a << " * " << b;
  for (int i = 0; i < 255; ++i) EXPECT_EQ(log[antilog[i]], i) << i;
  for (int x = 1; x < 256; ++x) EXPECT_EQ(antilog[log[x]], x) << x;
  EXPECT_EQ(log[0], 255);
  EXPECT_EQ(antilog[255], 0);
  const uint8_t firstAntilogs[16] = {1, 2, 4, 8, 16, 32, 64, 128, 29, 58, 116, 232, 205, 135, 19, 38};
  const uint8_t firstLogs[16] = {255, 0, 1, 25, 2, 50, 26, 198, 3, 223, 51, 238, 27, 104, 199, 75};
  EXPECT_EQ(0, memcmp(antilog, firstAntilogs, 16));
  EXPECT_EQ(0, memcmp(log, firstLogs, 16));
  EXPECT_EQ(antilog[254], 142);
  EXPECT_EQ(log[255], 175);
}

// The decoder reads the byte broadcast table for every symbol and its decisions
// from the buffer: after the attach it decodes as the model does, on frames that
// hold every symbol value in each of a step's four places, a short odd frame and
// the longest (the whole buffer), none of it helped by zeros already there.
TEST_F(LibraryState, DecoderRunsOnWhatTheAttachMade) {
  ASSERT_TRUE(vesk::attachLibrary(patternAllocator));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vesk::byteBroadcast) % 16, 0u);  // its entries are loaded aligned
  std::mt19937 rng(3);
  struct Frame {
    unsigned frameBits;
    std::vector<int32_t> symbols;
    std::string what;
  };
  std::vector<Frame> frames;
  std::vector<int32_t> everyValue;
  for (int32_t v = 0; v < 256; ++v)
    for (int32_t place = 0; place < 4; ++place) everyValue.push_back((v + 64 * place) % 256);
  frames.push_back({256 - 6, everyValue, "every value in every place"});
  frames.push_back({17, model::noisyFrame(17, 40.0, rng).symbols, "noisy frame"});
  frames.push_back({768, model::noisyFrame(768, 40.0, rng).symbols, "noisy frame"});
  frames.push_back({VITERBI_MAX_FRAME_BITS, model::randomSymbols(VITERBI_MAX_FRAME_BITS, 0, 255, rng),
                    "random symbols"});
  for (const Frame& f : frames) {
    std::vector<uint8_t> expected((f.frameBits + 7) / 8), output(expected.size());
    model::decode(f.frameBits, f.symbols.data(), expected.data());
    EXPECT_EQ(vesk::decodeFrame(f.frameBits, f.symbols.data(), output.data()), 0) << f.what;
    EXPECT_EQ(output, expected) << f.what << ", frameBits " << f.frameBits;
  }
}

TEST_F(LibraryState, SystemBlocksArePageAligned) {
  ASSERT_TRUE(vesk::attachLibrary(vesk::systemPageAllocator));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vesk::gfTables) % 4096, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vesk::decisionBuffer) % 4096, 0u);
  // These blocks must go back to the allocator they came from before TearDown runs, which would
  // otherwise hand them to free.
  vesk::detachLibrary(vesk::systemPageAllocator);
  EXPECT_EQ(vesk::gfTables, nullptr);
  EXPECT_EQ(vesk::decisionBuffer, nullptr);
}

// The attach takes two blocks; detach releases both, each once.
TEST_F(LibraryState, DetachReleasesBothBlocksOnce) {
  ASSERT_TRUE(vesk::attachLibrary(patternAllocator));
  EXPECT_EQ(allocationLog.allocations, 2);
  void* tables = vesk::gfTables;
  void* decisions = vesk::decisionBuffer;
  vesk::detachLibrary(patternAllocator);
  vesk::detachLibrary(patternAllocator);  // a second notification finds nothing held
  EXPECT_EQ(allocationLog.released, (std::vector<void*>{tables, decisions}));
}

// A failed second allocation releases the first block exactly once, although
// the loader follows with a detach notification.
TEST_F(LibraryState, FailedSecondAllocationReleasesTablesOnce) {
  allocationLog.refuseAt = 2;
  EXPECT_FALSE(vesk::attachLibrary(patternAllocator));
  ASSERT_EQ(allocationLog.released.size(), 1u);
  EXPECT_EQ(vesk::gfTables, nullptr);
  EXPECT_EQ(vesk::decisionBuffer, nullptr);
  vesk::detachLibrary(patternAllocator);
  EXPECT_EQ(allocationLog.released.size(), 1u);
}

TEST_F(LibraryState, FailedFirstAllocationHoldsNothing) {
  allocationLog.refuseAt = 1;
  EXPECT_FALSE(vesk::attachLibrary(patternAllocator));
  EXPECT_EQ(allocationLog.allocations, 1);
  vesk::detachLibrary(patternAllocator);
  EXPECT_TRUE(allocationLog.released.empty());
}

// A library whose attach failed keeps running on Linux: it must refuse to decode.
TEST_F(LibraryState, DecoderRefusesWithoutDecisionBuffer) {
  allocationLog.refuseAt = 2;
  ASSERT_FALSE(vesk::attachLibrary(patternAllocator));
  std::vector<int32_t> symbols(4 * (16 + 6), 200);
  uint8_t output[2] = {0xA5, 0xA5};
  EXPECT_NE(vesk::decodeFrame(16, symbols.data(), output), 0);
  EXPECT_EQ(output[0], 0xA5);
  EXPECT_EQ(output[1], 0xA5);
}

}  // namespace
