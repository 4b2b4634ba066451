// The energy-dispersal sequence and the FIB check word.
#include <random>
#include <vector>

#include "dab_library.h"
#include "dab_transmitter.h"

namespace dabtest {
namespace {

using EnergyDispersal = DabTest;
using FibCheck = DabTest;

TEST_F(EnergyDispersal, StartsAsTheCodingFactsSay) {
  std::vector<uint8_t> bytes(6, 0);
  ASSERT_EQ(dab.dabEnergyDispersal(bytes.data(), 32), 0);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x07, 0xBE, 0x2E, 0x64, 0, 0}));
  // The tests' own sequence agrees: 0000 0111 1011 1110.
  EXPECT_EQ(pack(dispersalSequence(16)), (std::vector<uint8_t>{0x07, 0xBE}));
}

// Random bytes at many lengths, partial bytes and several periods of 511 bits
// among them: bit n gains p(n), the bits past bitCount and the bytes after stay,
// and a second call takes the sequence off again.
TEST_F(EnergyDispersal, AddsTheSequenceFromBitZero) {
  std::mt19937 rng(3);
  for (uint32_t bitCount : {1u, 5u, 8u, 13u, 510u, 511u, 512u, 4088u, 4093u, 43776u, 100003u}) {
    std::vector<uint8_t> original(bitCount / 8 + 3);
    for (uint8_t& b : original) b = static_cast<uint8_t>(rng());
    std::vector<uint8_t> bytes = original;
    ASSERT_EQ(dab.dabEnergyDispersal(bytes.data(), bitCount), 0);
    const std::vector<uint8_t> sequence = dispersalSequence(bitCount);
    const std::vector<uint8_t> before = unpack(original, 8 * original.size());
    const std::vector<uint8_t> after = unpack(bytes, 8 * bytes.size());
    for (size_t n = 0; n < after.size(); ++n)
      ASSERT_EQ(after[n], n < bitCount ? before[n] ^ sequence[n] : before[n]) << bitCount << " bits, bit " << n;
    ASSERT_EQ(dab.dabEnergyDispersal(bytes.data(), bitCount), 0);
    EXPECT_EQ(bytes, original) << bitCount << " bits";
  }
  std::vector<uint8_t> one = {0x5A};
  ASSERT_EQ(dab.dabEnergyDispersal(one.data(), 0), 0);
  EXPECT_EQ(one[0], 0x5A);
}

// The tests' CRC gives the register's standard check value for "123456789"; FIBs
// with its complement in bytes 30 and 31 pass; every single bit flipped, any of
// the 256, fails; and so does a FIB of all zeros.
TEST_F(FibCheck, GoodWordsPassAndEveryFlippedBitFails) {
  const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  ASSERT_EQ(fibCrc(digits, 9), 0x29B1);
  std::mt19937 rng(4);
  for (int trial = 0; trial < 20; ++trial) {
    uint8_t fib[32];
    for (int n = 0; n < 30; ++n) fib[n] = trial == 0 ? 0 : static_cast<uint8_t>(rng());
    const uint16_t word = static_cast<uint16_t>(~fibCrc(fib, 30));
    fib[30] = static_cast<uint8_t>(word >> 8);
    fib[31] = static_cast<uint8_t>(word & 0xFF);
    ASSERT_EQ(dab.dabFibCheck(fib), 0) << "trial " << trial;
    for (int bit = 0; bit < 256; ++bit) {
      fib[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
      EXPECT_EQ(dab.dabFibCheck(fib), 1) << "trial " << trial << ", bit " << bit;
      fib[bit / 8] ^= static_cast<uint8_t>(0x80 >> (bit % 8));
    }
    // The word not complemented, or its bytes swapped.
    fib[30] = static_cast<uint8_t>(~word >> 8), fib[31] = static_cast<uint8_t>(~word & 0xFF);
    EXPECT_EQ(dab.dabFibCheck(fib), 1) << "trial " << trial;
    fib[30] = static_cast<uint8_t>(word & 0xFF), fib[31] = static_cast<uint8_t>(word >> 8);
    if (fib[30] != fib[31]) {
      EXPECT_EQ(dab.dabFibCheck(fib), 1) << "trial " << trial;
    }
  }
  const uint8_t zeros[32] = {};
  EXPECT_EQ(dab.dabFibCheck(zeros), 1);
}

}  // namespace
}  // namespace dabtest
