// Every bad input is refused with 1 and nothing written: the profile makers'
// unknown entries, null pointers, counts that do not match, and profiles whose
// fields disagree. Output buffers carry guard bytes, and the received values lie
// in a buffer of exactly the count passed, so that a read past it shows under
// the sanitizers.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "dab_library.h"

namespace dabtest {
namespace {

constexpr uint8_t guard = 0xA5;

using BadInput = DabTest;

// A profile struct of guard bytes: a refused call must leave it so.
ViterbiDabProfile guardProfile() {
  ViterbiDabProfile p;
  memset(&p, guard, sizeof p);
  return p;
}

bool untouched(const ViterbiDabProfile& p) {
  const ViterbiDabProfile g = guardProfile();
  return memcmp(&p, &g, sizeof p) == 0;
}

TEST_F(BadInput, ProfileMakersRefuseUnknownEntries) {
  struct Case {
    std::string what;
    std::function<int32_t(ViterbiDabProfile*)> make;
  };
  const std::vector<Case> cases = {
      {"EEP option C", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('C', 1, 12, p); }},
      {"EEP option a", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('a', 1, 12, p); }},
      {"EEP option NUL", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('\0', 1, 12, p); }},
      {"EEP level 0", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('A', 0, 12, p); }},
      {"EEP level 5", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('A', 5, 12, p); }},
      {"EEP level 2^32-1", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('B', UINT32_MAX, 27, p); }},
      {"EEP size 0", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('A', 3, 0, p); }},
      {"EEP 3-A size 50", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('A', 3, 50, p); }},
      {"EEP 1-B size 870", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('B', 1, 870, p); }},
      {"EEP 4-A size 868", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('A', 4, 868, p); }},
      {"EEP size 2^32-4", [&](ViterbiDabProfile* p) { return dab.dabProfileEep('A', 4, UINT32_MAX - 3, p); }},
      {"UEP index 64", [&](ViterbiDabProfile* p) { return dab.dabProfileUep(64, p); }},
      {"UEP index 2^32-1", [&](ViterbiDabProfile* p) { return dab.dabProfileUep(UINT32_MAX, p); }},
      {"FIC mode 0", [&](ViterbiDabProfile* p) { return dab.dabProfileFic(0, p); }},
      {"FIC mode 5", [&](ViterbiDabProfile* p) { return dab.dabProfileFic(5, p); }},
  };
  for (const Case& c : cases) {
    ViterbiDabProfile p = guardProfile();
    EXPECT_EQ(c.make(&p), 1) << c.what;
    EXPECT_TRUE(untouched(p)) << c.what << " wrote the profile";
  }
  EXPECT_EQ(dab.dabProfileEep('A', 3, 48, nullptr), 1);
  EXPECT_EQ(dab.dabProfileUep(0, nullptr), 1);
  EXPECT_EQ(dab.dabProfileFic(1, nullptr), 1);
}

// A good profile with one field changed, or a count, or a null pointer.
struct FrameCase {
  std::string what;
  std::function<void(ViterbiDabProfile&)> change;
  int64_t receivedDelta = 0;  // receivedCount against transmittedBits
  int64_t symbolDelta = 0;    // symbolCount against 4 x (frameBits + 6)
  bool nullProfile = false, nullReceived = false, nullOutput = false;
};

std::vector<FrameCase> frameCases() {
  auto none = [](ViterbiDabProfile&) {};
  std::vector<FrameCase> cases = {
      {"receivedCount one short", none, -1},
      {"receivedCount one over", none, 1},
      {"receivedCount 0", none, -1000000},
      {"a null profile", none, 0, 0, true},
      {"null received values", none, 0, 0, false, true},
      {"a null output", none, 0, 0, false, false, true},
      {"partCount 0", [](ViterbiDabProfile& p) { p.partCount = 0; }},
      {"partCount 5", [](ViterbiDabProfile& p) { p.partCount = 5; }},
      {"partCount 2^32-1", [](ViterbiDabProfile& p) { p.partCount = UINT32_MAX; }},
      {"vector 0", [](ViterbiDabProfile& p) { p.puncturing[1] = 0; }},
      {"vector 25", [](ViterbiDabProfile& p) { p.puncturing[0] = 25; }},
      {"a part of no blocks within partCount",
       [](ViterbiDabProfile& p) {
         p.transmittedBits -= p.blocks[3] * 4 * (8 + p.puncturing[3]);
         p.frameBits -= 32 * p.blocks[3];
         p.blocks[3] = 0;
       }},
      {"frameBits 32 short", [](ViterbiDabProfile& p) { p.frameBits -= 32; }},
      {"frameBits 32 over", [](ViterbiDabProfile& p) { p.frameBits += 32; }},
      {"transmittedBits 1 short of the parts", [](ViterbiDabProfile& p) { p.transmittedBits -= 1; }},
      {"paddingBits 1 more", [](ViterbiDabProfile& p) { p.paddingBits += 1; }},
      {"a vector that sends one bit more, transmittedBits as before",
       [](ViterbiDabProfile& p) { p.puncturing[2] += 1; }},
      // Blocks and padding whose sums wrap, in 32 bits, to the fields given.
      {"blocks that wrap frameBits and transmittedBits", [](ViterbiDabProfile& p) { p.blocks[0] += 1u << 30; }},
      {"padding that wraps transmittedBits",
       [](ViterbiDabProfile& p) {
         const uint32_t sent = p.transmittedBits - p.paddingBits;
         p.paddingBits = UINT32_MAX - 11;
         p.transmittedBits = sent + p.paddingBits;
       }},
      // Consistent otherwise, but one block longer than the longest frame.
      {"a frame of 43,808 bits",
       [](ViterbiDabProfile& p) {
         p = ViterbiDabProfile{43808, 4 * 9 * 1369 + 12, 0, 1, {1369, 0, 0, 0}, {1, 0, 0, 0}};
       }},
  };
  return cases;
}

// dabDepuncture and dabDecode refuse each case with nothing written.
TEST_F(BadInput, FramesRefused) {
  ViterbiDabProfile good{};
  ASSERT_EQ(dab.dabProfileUep(35, &good), 0);  // four parts and padding
  for (const FrameCase& c : frameCases()) {
    ViterbiDabProfile p = good;
    c.change(p);
    const int64_t count = static_cast<int64_t>(p.transmittedBits) + c.receivedDelta;
    const uint32_t receivedCount = static_cast<uint32_t>(count < 0 ? 0 : count);
    // Exactly receivedCount values (a minimum of one keeps the pointer real).
    std::vector<int32_t> received(receivedCount > 0 ? receivedCount : 1, 200);
    const ViterbiDabProfile* profile = c.nullProfile ? nullptr : &p;
    const int32_t* values = c.nullReceived ? nullptr : received.data();

    const uint32_t symbolCount = 4 * (good.frameBits + 6);
    std::vector<int32_t> symbols(symbolCount + 64, -7);
    EXPECT_EQ(dab.dabDepuncture(profile, values, receivedCount, c.nullOutput ? nullptr : symbols.data(), symbolCount),
              1)
        << c.what;
    EXPECT_EQ(symbols, std::vector<int32_t>(symbolCount + 64, -7)) << c.what << ": dabDepuncture wrote";

    std::vector<uint8_t> output(good.frameBits / 8 + 64, guard);
    uint32_t errors = 0xA5A5A5A5;
    EXPECT_EQ(dab.dabDecode(profile, values, receivedCount, c.nullOutput ? nullptr : output.data(), &errors), 1)
        << c.what;
    EXPECT_EQ(output, std::vector<uint8_t>(good.frameBits / 8 + 64, guard)) << c.what << ": dabDecode wrote";
    EXPECT_EQ(errors, 0xA5A5A5A5u) << c.what << ": dabDecode wrote the error count";
  }
}

// symbolCount below the frame's symbols, down to 0, is refused; the frame's
// count exactly and above is taken, and nothing past the frame's is written.
TEST_F(BadInput, SymbolRoomChecked) {
  ViterbiDabProfile p{};
  ASSERT_EQ(dab.dabProfileFic(1, &p), 0);
  const uint32_t needed = 4 * (p.frameBits + 6);
  const std::vector<int32_t> received(p.transmittedBits, 9);
  for (uint32_t room : {0u, 1u, needed / 2, needed - 1, needed, needed + 1, UINT32_MAX}) {
    std::vector<int32_t> symbols(needed + 16, -7);
    const int32_t status = dab.dabDepuncture(&p, received.data(), p.transmittedBits, symbols.data(), room);
    EXPECT_EQ(status, room >= needed ? 0 : 1) << "room " << room;
    const size_t written = room >= needed ? needed : 0;
    for (size_t n = written; n < symbols.size(); ++n) ASSERT_EQ(symbols[n], -7) << "room " << room << ", symbol " << n;
  }
}

TEST_F(BadInput, DispersalAndFibCheckPointers) {
  EXPECT_EQ(dab.dabEnergyDispersal(nullptr, 1), 1);
  EXPECT_EQ(dab.dabEnergyDispersal(nullptr, UINT32_MAX), 1);
  EXPECT_EQ(dab.dabEnergyDispersal(nullptr, 0), 0);  // nothing to do
  EXPECT_EQ(dab.dabFibCheck(nullptr), 1);
}

}  // namespace
}  // namespace dabtest
