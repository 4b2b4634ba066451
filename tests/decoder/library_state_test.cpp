// Load-time state of the reference library: tables, buffers, and the attach
// failure path, driven through an allocator the test controls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/library_state.h"
#include "decoder/viterbi_decoder.h"

namespace {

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

void* countingAllocate(size_t bytes) {
  // The count is raised before the comparison, so the first request is number 1 and a refuseAt of
  // 0 never matches.
  if (++allocationLog.allocations == allocationLog.refuseAt) return nullptr;
  // Blocks start zeroed, so bytes that attaching leaves alone read as 0 in the checks below.
  return calloc(1, bytes);
}
void countingRelease(void* block, size_t) {
  allocationLog.released.push_back(block);
  free(block);
}
const vesk::PageAllocator countingAllocator = {countingAllocate, countingRelease};

class LibraryState : public ::testing::Test {
 protected:
  void SetUp() override { allocationLog = AllocationLog{}; }
  // Runs after each test, including those that have already detached or failed to attach, so it
  // relies on detaching being harmless when nothing is held.
  void TearDown() override { vesk::detachLibrary(countingAllocator); }
};

TEST_F(LibraryState, FieldTablesHoldLogarithmsAndAntilogarithms) {
  ASSERT_TRUE(vesk::attachLibrary(countingAllocator));
  const uint8_t* log = vesk::gfLog();
  const uint8_t* antilog = vesk::gfAntilog();
  // The block holds 2048 bytes, then 256 logarithms, then the antilogarithms at 2048 + 256 = 2304.
  EXPECT_EQ(log, vesk::gfTables + 2048);
  EXPECT_EQ(antilog, vesk::gfTables + 2304);
  // Powers 0 to 254 cover the 255 non-zero elements. Zero has no logarithm and is paired with 255
  // by the checks below: log[0] is 255 and antilog[255] is 0.
  for (int i = 0; i < 255; ++i) EXPECT_EQ(log[antilog[i]], i) << i;
  for (int x = 1; x < 256; ++x) EXPECT_EQ(antilog[log[x]], x) << x;
  // Each entry doubles the one before, and a result above 255 is reduced by XOR with 0x11D: 128
  // doubles to 256, which becomes 29.
  const uint8_t firstAntilogs[16] = {1, 2, 4, 8, 16, 32, 64, 128, 29, 58, 116, 232, 205, 135, 19, 38};
  const uint8_t firstLogs[16] = {255, 0, 1, 25, 2, 50, 26, 198, 3, 223, 51, 238, 27, 104, 199, 75};
  EXPECT_EQ(0, memcmp(antilog, firstAntilogs, 16));
  EXPECT_EQ(0, memcmp(log, firstLogs, 16));
  // The last power closes the cycle: 142 doubles to 284, and 284 XOR 0x11D is 1, the first entry.
  EXPECT_EQ(antilog[254], 142);
  EXPECT_EQ(antilog[255], 0);
  EXPECT_EQ(log[255], 175);
  for (int i = 0; i < 2048; ++i) ASSERT_EQ(vesk::gfTables[i], 0) << i;
}

TEST_F(LibraryState, ByteBroadcastAndFreshDecisionBuffer) {
  ASSERT_TRUE(vesk::attachLibrary(countingAllocator));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(vesk::byteBroadcast) % 16, 0u);
  for (int v = 0; v < 256; ++v)
    for (int lane = 0; lane < 16; ++lane) ASSERT_EQ(vesk::byteBroadcast[v][lane], v);
  for (size_t i = 0; i < vesk::decisionBufferSize; ++i) ASSERT_EQ(vesk::decisionBuffer[i], 0) << i;
  // One block for the tables and one for the decisions. The failure tests depend on this count
  // when they refuse allocation 1 or 2.
  EXPECT_EQ(allocationLog.allocations, 2);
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

TEST_F(LibraryState, DetachReleasesBothBlocksOnce) {
  ASSERT_TRUE(vesk::attachLibrary(countingAllocator));
  // Saved first, because detaching sets both pointers to null.
  void* tables = vesk::gfTables;
  void* decisions = vesk::decisionBuffer;
  vesk::detachLibrary(countingAllocator);
  vesk::detachLibrary(countingAllocator);  // a second notification finds nothing held
  // Compares number and order: the tables go first, then the decisions, and the second detach adds
  // nothing.
  EXPECT_EQ(allocationLog.released, (std::vector<void*>{tables, decisions}));
}

// A failed second allocation releases the first block exactly once, although
// the loader follows with a detach notification.
TEST_F(LibraryState, FailedSecondAllocationReleasesTablesOnce) {
  allocationLog.refuseAt = 2;
  EXPECT_FALSE(vesk::attachLibrary(countingAllocator));
  ASSERT_EQ(allocationLog.released.size(), 1u);
  EXPECT_EQ(vesk::gfTables, nullptr);
  EXPECT_EQ(vesk::decisionBuffer, nullptr);
  vesk::detachLibrary(countingAllocator);
  EXPECT_EQ(allocationLog.released.size(), 1u);
}

TEST_F(LibraryState, FailedFirstAllocationHoldsNothing) {
  allocationLog.refuseAt = 1;
  EXPECT_FALSE(vesk::attachLibrary(countingAllocator));
  // After the first refusal the second block is not requested at all.
  EXPECT_EQ(allocationLog.allocations, 1);
  vesk::detachLibrary(countingAllocator);
  EXPECT_TRUE(allocationLog.released.empty());
}

// A library whose attach failed keeps running on Linux: it must refuse to decode.
TEST_F(LibraryState, DecoderRefusesWithoutDecisionBuffer) {
  allocationLog.refuseAt = 2;
  ASSERT_FALSE(vesk::attachLibrary(countingAllocator));
  std::vector<int32_t> symbols(4 * (16 + 6), 200);
  uint8_t output[2] = {0xA5, 0xA5};
  // 16 bits is an acceptable size with all 88 symbols present, so the refusal comes from the
  // missing buffer and not from the limit.
  EXPECT_NE(vesk::decodeFrame(16, symbols.data(), output), 0);
  EXPECT_EQ(output[0], 0xA5);
  EXPECT_EQ(output[1], 0xA5);
}

}  // namespace
