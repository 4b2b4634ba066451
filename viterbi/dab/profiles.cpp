// The tables of DAB's protection profiles and the profiles made from them.
#include "profiles.h"

namespace viterbi {
namespace dab {

namespace {

struct UepRow {
  uint16_t blocks[4];  // 0: no such part (always the last)
  uint8_t vectors[4];
  uint8_t padding;
};

// Index, bit rate, size and protection level beside each row.
constexpr UepRow uepRows[64] = {
    {{3, 4, 17, 0}, {5, 3, 2, 0}, 0},         // 0: 32 kbit/s, 16 CU, level 5
    {{3, 3, 18, 0}, {11, 6, 5, 0}, 0},        // 1: 32 kbit/s, 21 CU, level 4
    {{3, 4, 14, 3}, {15, 9, 6, 8}, 0},        // 2: 32 kbit/s, 24 CU, level 3
    {{3, 4, 14, 3}, {22, 13, 8, 13}, 0},      // 3: 32 kbit/s, 29 CU, level 2
    {{3, 5, 13, 3}, {24, 17, 12, 17}, 4},     // 4: 32 kbit/s, 35 CU, level 1
    {{4, 3, 26, 3}, {5, 4, 2, 3}, 0},         // 5: 48 kbit/s, 24 CU, level 5
    {{3, 4, 26, 3}, {9, 6, 4, 6}, 0},         // 6: 48 kbit/s, 29 CU, level 4
    {{3, 4, 26, 3}, {15, 10, 6, 9}, 4},       // 7: 48 kbit/s, 35 CU, level 3
    {{3, 4, 26, 3}, {24, 14, 8, 15}, 0},      // 8: 48 kbit/s, 42 CU, level 2
    {{3, 5, 25, 3}, {24, 18, 13, 18}, 0},     // 9: 48 kbit/s, 52 CU, level 1
    {{6, 10, 23, 3}, {5, 4, 2, 3}, 0},        // 10: 56 kbit/s, 29 CU, level 5
    {{6, 10, 23, 3}, {9, 6, 4, 5}, 0},        // 11: 56 kbit/s, 35 CU, level 4
    {{6, 12, 21, 3}, {16, 7, 6, 9}, 0},       // 12: 56 kbit/s, 42 CU, level 3
    {{6, 10, 23, 3}, {23, 13, 8, 13}, 8},     // 13: 56 kbit/s, 52 CU, level 2
    {{6, 9, 31, 2}, {5, 3, 2, 3}, 0},         // 14: 64 kbit/s, 32 CU, level 5
    {{6, 9, 33, 0}, {11, 6, 5, 0}, 0},        // 15: 64 kbit/s, 42 CU, level 4
    {{6, 12, 27, 3}, {16, 8, 6, 9}, 0},       // 16: 64 kbit/s, 48 CU, level 3
    {{6, 10, 29, 3}, {23, 13, 8, 13}, 8},     // 17: 64 kbit/s, 58 CU, level 2
    {{6, 11, 28, 3}, {24, 18, 12, 18}, 4},    // 18: 64 kbit/s, 70 CU, level 1
    {{6, 10, 41, 3}, {6, 3, 2, 3}, 0},        // 19: 80 kbit/s, 40 CU, level 5
    {{6, 10, 41, 3}, {11, 6, 5, 6}, 0},       // 20: 80 kbit/s, 52 CU, level 4
    {{6, 11, 40, 3}, {16, 8, 6, 7}, 0},       // 21: 80 kbit/s, 58 CU, level 3
    {{6, 10, 41, 3}, {23, 13, 8, 13}, 8},     // 22: 80 kbit/s, 70 CU, level 2
    {{6, 10, 41, 3}, {24, 17, 12, 18}, 4},    // 23: 80 kbit/s, 84 CU, level 1
    {{7, 9, 53, 3}, {5, 4, 2, 4}, 0},         // 24: 96 kbit/s, 48 CU, level 5
    {{7, 10, 52, 3}, {9, 6, 4, 6}, 0},        // 25: 96 kbit/s, 58 CU, level 4
    {{6, 12, 51, 3}, {16, 9, 6, 10}, 4},      // 26: 96 kbit/s, 70 CU, level 3
    {{6, 10, 53, 3}, {22, 12, 9, 12}, 0},     // 27: 96 kbit/s, 84 CU, level 2
    {{6, 13, 50, 3}, {24, 18, 13, 19}, 0},    // 28: 96 kbit/s, 104 CU, level 1
    {{14, 17, 50, 3}, {5, 4, 2, 5}, 0},       // 29: 112 kbit/s, 58 CU, level 5
    {{11, 21, 49, 3}, {9, 6, 4, 8}, 0},       // 30: 112 kbit/s, 70 CU, level 4
    {{11, 23, 47, 3}, {16, 8, 6, 9}, 0},      // 31: 112 kbit/s, 84 CU, level 3
    {{11, 21, 49, 3}, {23, 12, 9, 14}, 4},    // 32: 112 kbit/s, 104 CU, level 2
    {{12, 19, 62, 3}, {5, 3, 2, 4}, 0},       // 33: 128 kbit/s, 64 CU, level 5
    {{11, 21, 61, 3}, {11, 6, 5, 7}, 0},      // 34: 128 kbit/s, 84 CU, level 4
    {{11, 22, 60, 3}, {16, 9, 6, 10}, 4},     // 35: 128 kbit/s, 96 CU, level 3
    {{11, 21, 61, 3}, {22, 12, 9, 14}, 0},    // 36: 128 kbit/s, 116 CU, level 2
    {{11, 20, 62, 3}, {24, 17, 13, 19}, 8},   // 37: 128 kbit/s, 140 CU, level 1
    {{11, 19, 87, 3}, {5, 4, 2, 4}, 0},       // 38: 160 kbit/s, 80 CU, level 5
    {{11, 23, 83, 3}, {11, 6, 5, 9}, 0},      // 39: 160 kbit/s, 104 CU, level 4
    {{11, 24, 82, 3}, {16, 8, 6, 11}, 0},     // 40: 160 kbit/s, 116 CU, level 3
    {{11, 21, 85, 3}, {22, 11, 9, 13}, 0},    // 41: 160 kbit/s, 140 CU, level 2
    {{11, 22, 84, 3}, {24, 18, 12, 19}, 0},   // 42: 160 kbit/s, 168 CU, level 1
    {{11, 20, 110, 3}, {6, 4, 2, 5}, 0},      // 43: 192 kbit/s, 96 CU, level 5
    {{11, 22, 108, 3}, {10, 6, 4, 9}, 0},     // 44: 192 kbit/s, 116 CU, level 4
    {{11, 24, 106, 3}, {16, 10, 6, 11}, 0},   // 45: 192 kbit/s, 140 CU, level 3
    {{11, 20, 110, 3}, {22, 13, 9, 13}, 8},   // 46: 192 kbit/s, 168 CU, level 2
    {{11, 21, 109, 3}, {24, 20, 13, 24}, 0},  // 47: 192 kbit/s, 208 CU, level 1
    {{12, 22, 131, 3}, {8, 6, 2, 6}, 4},      // 48: 224 kbit/s, 116 CU, level 5
    {{12, 26, 127, 3}, {12, 8, 4, 11}, 0},    // 49: 224 kbit/s, 140 CU, level 4
    {{11, 20, 134, 3}, {16, 10, 7, 9}, 0},    // 50: 224 kbit/s, 168 CU, level 3
    {{11, 22, 132, 3}, {24, 16, 10, 15}, 0},  // 51: 224 kbit/s, 208 CU, level 2
    {{11, 24, 130, 3}, {24, 20, 12, 20}, 4},  // 52: 224 kbit/s, 232 CU, level 1
    {{11, 24, 154, 3}, {6, 5, 2, 5}, 0},      // 53: 256 kbit/s, 128 CU, level 5
    {{11, 24, 154, 3}, {12, 9, 5, 10}, 4},    // 54: 256 kbit/s, 168 CU, level 4
    {{11, 27, 151, 3}, {16, 10, 7, 10}, 0},   // 55: 256 kbit/s, 192 CU, level 3
    {{11, 22, 156, 3}, {24, 14, 10, 13}, 8},  // 56: 256 kbit/s, 232 CU, level 2
    {{11, 26, 152, 3}, {24, 19, 14, 18}, 4},  // 57: 256 kbit/s, 280 CU, level 1
    {{11, 26, 200, 3}, {8, 5, 2, 6}, 4},      // 58: 320 kbit/s, 160 CU, level 5
    {{11, 25, 201, 3}, {13, 9, 5, 10}, 8},    // 59: 320 kbit/s, 208 CU, level 4
    {{11, 26, 200, 3}, {24, 17, 9, 17}, 0},   // 60: 320 kbit/s, 280 CU, level 2
    {{11, 27, 247, 3}, {8, 6, 2, 7}, 0},      // 61: 384 kbit/s, 192 CU, level 5
    {{11, 24, 250, 3}, {16, 9, 7, 10}, 4},    // 62: 384 kbit/s, 280 CU, level 3
    {{12, 28, 245, 3}, {24, 20, 14, 23}, 8},  // 63: 384 kbit/s, 416 CU, level 1
};

// One EEP level: the size unit in CU and the bit rate per unit (kbit/s), and the
// two parts, L1 = a1 n + b1 and L2 = a2 n + b2 blocks for a size of n units.
struct EepLevel {
  uint16_t unitCu, kbitPerUnit;
  int16_t a1, b1, a2, b2;
  uint8_t vector1, vector2;
};

constexpr EepLevel eepLevels[2][4] = {
    {{12, 8, 6, -3, 0, 3, 24, 23},   // 1-A
     {8, 8, 2, -3, 4, 3, 14, 13},    // 2-A (n = 1 below)
     {6, 8, 6, -3, 0, 3, 8, 7},      // 3-A
     {4, 8, 4, -3, 2, 3, 3, 2}},     // 4-A
    {{27, 32, 24, -3, 0, 3, 10, 9},  // 1-B
     {21, 32, 24, -3, 0, 3, 6, 5},   // 2-B
     {18, 32, 24, -3, 0, 3, 4, 3},   // 3-B
     {15, 32, 24, -3, 0, 3, 2, 1}},  // 4-B
};

// Fills the fields every profile has from its parts (blocks 0 end them).
void fill(ViterbiDabProfile& profile, const uint32_t blocks[4], const uint32_t vectors[4], uint32_t padding) {
  profile = ViterbiDabProfile{};
  uint32_t sent = tailSentBits + padding;
  for (unsigned i = 0; i < 4 && blocks[i] != 0; ++i) {
    profile.blocks[i] = blocks[i];
    profile.puncturing[i] = vectors[i];
    profile.partCount = i + 1;
    profile.frameBits += 32 * blocks[i];
    sent += blocks[i] * 4 * (8 + vectors[i]);
  }
  profile.transmittedBits = sent;
  profile.paddingBits = padding;
}

}  // namespace

uint64_t sentCodeBits(const ViterbiDabProfile& profile) {
  if (profile.partCount < 1 || profile.partCount > 4) return 0;
  uint64_t informationBits = 0, sent = tailSentBits;
  for (unsigned i = 0; i < profile.partCount; ++i) {
    const uint32_t k = profile.puncturing[i];
    if (profile.blocks[i] == 0 || k < 1 || k > vectorCount) return 0;
    informationBits += 32ull * profile.blocks[i];
    sent += 4ull * (8 + k) * profile.blocks[i];
  }
  if (informationBits != profile.frameBits || informationBits > maxFrameBits) return 0;
  if (sent + profile.paddingBits != profile.transmittedBits) return 0;
  return sent;
}

bool eepProfile(char option, uint32_t level, uint32_t sizeCu, ViterbiDabProfile& profile) {
  if ((option != 'A' && option != 'B') || level < 1 || level > 4) return false;
  const EepLevel& e = eepLevels[option == 'B'][level - 1];
  if (sizeCu == 0 || sizeCu > VITERBI_DAB_MAX_SIZE_CU || sizeCu % e.unitCu != 0) return false;
  const int32_t n = static_cast<int32_t>(sizeCu / e.unitCu);
  uint32_t blocks[4] = {static_cast<uint32_t>(e.a1 * n + e.b1), static_cast<uint32_t>(e.a2 * n + e.b2), 0, 0};
  uint32_t vectors[4] = {e.vector1, e.vector2, 0, 0};
  if (option == 'A' && level == 2 && n == 1) {  // 8 kbit/s: the one exception
    blocks[0] = 5, blocks[1] = 1;
    vectors[0] = 13, vectors[1] = 12;
  }
  fill(profile, blocks, vectors, 0);
  return true;
}

bool uepProfile(uint32_t index, ViterbiDabProfile& profile) {
  if (index >= sizeof uepRows / sizeof uepRows[0]) return false;
  const UepRow& row = uepRows[index];
  uint32_t blocks[4], vectors[4];
  for (unsigned i = 0; i < 4; ++i) blocks[i] = row.blocks[i], vectors[i] = row.vectors[i];
  fill(profile, blocks, vectors, row.padding);
  return true;
}

bool ficProfile(uint32_t mode, ViterbiDabProfile& profile) {
  if (mode < 1 || mode > 4) return false;
  // Three FIBs a block (768 bits), four in mode 3: the last 3 blocks with PI_15.
  const uint32_t blocks[4] = {mode == 3 ? 29u : 21u, 3, 0, 0};
  const uint32_t vectors[4] = {16, 15, 0, 0};
  fill(profile, blocks, vectors, 0);
  return true;
}

}  // namespace dab
}  // namespace viterbi
