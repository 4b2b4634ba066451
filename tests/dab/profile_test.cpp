// The protection profiles: every table row against its invariants (frameBits is
// 24 x the bit rate, the bits sent are 64 x the size in CU, and the fields agree
// with each other), the EEP formulas for every size, and the FIC modes.
#include <string>

#include "dab_library.h"

namespace dabtest {
namespace {

// The fields agree: the parts' blocks make frameBits, the parts with the tail and
// the padding make transmittedBits, every part has blocks and a vector 1..24, and
// the entries past partCount are 0.
void expectConsistent(const ViterbiDabProfile& p, const std::string& what) {
  ASSERT_GE(p.partCount, 1u) << what;
  ASSERT_LE(p.partCount, 4u) << what;
  uint64_t bits = 0, sent = 12 + p.paddingBits;
  for (uint32_t i = 0; i < 4; ++i) {
    if (i >= p.partCount) {
      EXPECT_EQ(p.blocks[i], 0u) << what << ", part " << i;
      EXPECT_EQ(p.puncturing[i], 0u) << what << ", part " << i;
      continue;
    }
    EXPECT_GE(p.blocks[i], 1u) << what << ", part " << i;
    EXPECT_GE(p.puncturing[i], 1u) << what << ", part " << i;
    EXPECT_LE(p.puncturing[i], 24u) << what << ", part " << i;
    bits += 32ull * p.blocks[i];
    sent += 4ull * (8 + p.puncturing[i]) * p.blocks[i];
  }
  EXPECT_EQ(p.frameBits, bits) << what;
  EXPECT_EQ(p.transmittedBits, sent) << what;
}

// Bit rate (kbit/s) and size (CU) of the 64 UEP rows.
struct RateAndSize {
  uint32_t kbits, sizeCu;
};
constexpr RateAndSize uepRates[64] = {
    {32, 16}, {32, 21}, {32, 24}, {32, 29}, {32, 35}, {48, 24}, {48, 29}, {48, 35},
    {48, 42}, {48, 52}, {56, 29}, {56, 35}, {56, 42}, {56, 52}, {64, 32}, {64, 42},
    {64, 48}, {64, 58}, {64, 70}, {80, 40}, {80, 52}, {80, 58}, {80, 70}, {80, 84},
    {96, 48}, {96, 58}, {96, 70}, {96, 84}, {96, 104}, {112, 58}, {112, 70}, {112, 84},
    {112, 104}, {128, 64}, {128, 84}, {128, 96}, {128, 116}, {128, 140}, {160, 80}, {160, 104},
    {160, 116}, {160, 140}, {160, 168}, {192, 96}, {192, 116}, {192, 140}, {192, 168}, {192, 208},
    {224, 116}, {224, 140}, {224, 168}, {224, 208}, {224, 232}, {256, 128}, {256, 168}, {256, 192},
    {256, 232}, {256, 280}, {320, 160}, {320, 208}, {320, 280}, {384, 192}, {384, 280}, {384, 416},
};

using Profiles = DabTest;

TEST_F(Profiles, EveryUepRowMeetsItsRateAndSize) {
  const std::vector<NamedProfile> rows = uepProfiles();
  ASSERT_EQ(rows.size(), 64u);
  for (uint32_t index = 0; index < 64; ++index) {
    const ViterbiDabProfile& p = rows[index].profile;
    const std::string& what = rows[index].name;
    expectConsistent(p, what);
    EXPECT_EQ(p.frameBits, 24 * uepRates[index].kbits) << what;
    EXPECT_EQ(p.transmittedBits, 64 * uepRates[index].sizeCu) << what;
    // Rows 0, 1 and 15 have no fourth part.
    EXPECT_EQ(p.partCount, index == 0 || index == 1 || index == 15 ? 3u : 4u) << what;
  }
  // Three rows in full, the first, one with three parts and the last, so that a
  // swap that keeps the sums would still show.
  const ViterbiDabProfile& r0 = rows[0].profile;
  EXPECT_EQ((std::vector<uint32_t>{r0.blocks[0], r0.blocks[1], r0.blocks[2], r0.puncturing[0], r0.puncturing[1],
                                   r0.puncturing[2], r0.paddingBits}),
            (std::vector<uint32_t>{3, 4, 17, 5, 3, 2, 0}));
  const ViterbiDabProfile& r35 = rows[35].profile;
  EXPECT_EQ((std::vector<uint32_t>{r35.blocks[0], r35.blocks[1], r35.blocks[2], r35.blocks[3], r35.puncturing[0],
                                   r35.puncturing[1], r35.puncturing[2], r35.puncturing[3], r35.paddingBits}),
            (std::vector<uint32_t>{11, 22, 60, 3, 16, 9, 6, 10, 4}));
  const ViterbiDabProfile& r63 = rows[63].profile;
  EXPECT_EQ((std::vector<uint32_t>{r63.blocks[0], r63.blocks[1], r63.blocks[2], r63.blocks[3], r63.puncturing[0],
                                   r63.puncturing[1], r63.puncturing[2], r63.puncturing[3], r63.paddingBits}),
            (std::vector<uint32_t>{12, 28, 245, 3, 24, 20, 14, 23, 8}));
}

// One EEP level as the coding facts give it: size unit, bit rate per unit, and
// L1 = a1 n + b1, L2 = a2 n + b2 blocks with their vectors.
struct EepLevel {
  char option;
  unsigned level, unitCu, kbitsPerUnit;
  int a1, b1, a2, b2;
  uint32_t pi1, pi2;
};
constexpr EepLevel eepLevels[8] = {
    {'A', 1, 12, 8, 6, -3, 0, 3, 24, 23}, {'A', 2, 8, 8, 2, -3, 4, 3, 14, 13},
    {'A', 3, 6, 8, 6, -3, 0, 3, 8, 7},    {'A', 4, 4, 8, 4, -3, 2, 3, 3, 2},
    {'B', 1, 27, 32, 24, -3, 0, 3, 10, 9}, {'B', 2, 21, 32, 24, -3, 0, 3, 6, 5},
    {'B', 3, 18, 32, 24, -3, 0, 3, 4, 3},  {'B', 4, 15, 32, 24, -3, 0, 3, 2, 1},
};

// Every size from 0 to 900 CU at every level: the multiples of the level's unit
// up to 864 give the formula's parts (2-A at 8 kbit/s its exception), with
// frameBits 24 x the bit rate and 64 x the size sent; every other size is refused.
TEST_F(Profiles, EepLevelsAtEverySize) {
  unsigned made = 0;
  for (const EepLevel& e : eepLevels)
    for (unsigned size = 0; size <= 900; ++size) {
      const std::string what = std::to_string(e.level) + e.option + " at " + std::to_string(size) + " CU";
      ViterbiDabProfile p{};
      const int32_t status = dab.dabProfileEep(e.option, e.level, size, &p);
      if (size == 0 || size % e.unitCu != 0 || size > 864) {
        EXPECT_EQ(status, 1) << what;
        continue;
      }
      ASSERT_EQ(status, 0) << what;
      ++made;
      const int n = static_cast<int>(size / e.unitCu);
      expectConsistent(p, what);
      EXPECT_EQ(p.frameBits, 24 * e.kbitsPerUnit * n) << what;
      EXPECT_EQ(p.transmittedBits, 64 * size) << what;
      EXPECT_EQ(p.paddingBits, 0u) << what;
      ASSERT_EQ(p.partCount, 2u) << what;
      const bool exception = e.option == 'A' && e.level == 2 && n == 1;
      EXPECT_EQ(p.blocks[0], exception ? 5u : static_cast<uint32_t>(e.a1 * n + e.b1)) << what;
      EXPECT_EQ(p.blocks[1], exception ? 1u : static_cast<uint32_t>(e.a2 * n + e.b2)) << what;
      EXPECT_EQ(p.puncturing[0], exception ? 13u : e.pi1) << what;
      EXPECT_EQ(p.puncturing[1], exception ? 12u : e.pi2) << what;
    }
  EXPECT_EQ(made, 72u + 108 + 144 + 216 + 32 + 41 + 48 + 57);
  // The longest frame of all: 4-B at 855 CU (57 units, the most within 864), 1,824 kbit/s.
  EXPECT_EQ(eep('B', 4, 855).profile.frameBits, static_cast<uint32_t>(VITERBI_DAB_MAX_FRAME_BITS));
}

TEST_F(Profiles, FicModes) {
  const std::vector<NamedProfile> modes = ficProfiles();
  for (const NamedProfile& m : modes) {
    expectConsistent(m.profile, m.name);
    const bool four = m.name == "fic-3";  // mode III: four FIBs a block
    EXPECT_EQ(m.profile.frameBits, four ? 1024u : 768u) << m.name;
    EXPECT_EQ(m.profile.transmittedBits, four ? 3072u : 2304u) << m.name;
    EXPECT_EQ(m.profile.partCount, 2u) << m.name;
    EXPECT_EQ(m.profile.blocks[0], four ? 29u : 21u) << m.name;
    EXPECT_EQ(m.profile.blocks[1], 3u) << m.name;
    EXPECT_EQ(m.profile.puncturing[0], 16u) << m.name;
    EXPECT_EQ(m.profile.puncturing[1], 15u) << m.name;
  }
}

}  // namespace
}  // namespace dabtest
