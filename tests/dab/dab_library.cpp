// The bound library and the tests' lists of profiles.
#include "dab_library.h"

#include "platform/platform.h"

namespace dabtest {

namespace {

// A failed status is reported under the profile's name but does not stop the test: EXPECT_EQ is
// not fatal, so the profile is still returned and the lists keep their length.
NamedProfile named(std::string name, int32_t status, const ViterbiDabProfile& profile) {
  EXPECT_EQ(status, 0) << name;
  return NamedProfile{name, profile};
}

// The size unit of each EEP level in CU: 1-A to 4-A, then 1-B to 4-B.
constexpr unsigned eepUnits[2][4] = {{12, 8, 6, 4}, {27, 21, 18, 15}};

}  // namespace

const support::BoundLibrary& library() { return support::boundLibrary(platform::libraryUnderTestFileName); }

void DabTest::SetUp() {
  // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through an
  // entry point that was not bound.
  ASSERT_NE(dab.handle, nullptr) << platform::libraryUnderTestFileName << " not loaded";
  ASSERT_TRUE(dab.dabProfileEep && dab.dabProfileUep && dab.dabProfileFic && dab.dabDepuncture && dab.dabDecode &&
              dab.dabEnergyDispersal && dab.dabFibCheck)
      << "a DAB entry point is missing";
}

std::vector<NamedProfile> uepProfiles() {
  std::vector<NamedProfile> profiles;
  for (uint32_t index = 0; index < 64; ++index) {
    ViterbiDabProfile profile{};
    const int32_t status = library().dabProfileUep(index, &profile);
    profiles.push_back(named("uep-" + std::to_string(index), status, profile));
  }
  return profiles;
}

NamedProfile eep(char option, unsigned level, unsigned sizeCu) {
  ViterbiDabProfile profile{};
  const int32_t status = library().dabProfileEep(option, level, sizeCu, &profile);
  return named("eep-" + std::to_string(level) + option + "-" + std::to_string(sizeCu), status, profile);
}

std::vector<NamedProfile> eepProfiles(uint32_t maxFrameBits) {
  std::vector<NamedProfile> profiles;
  for (int b = 0; b < 2; ++b)
    for (unsigned level = 1; level <= 4; ++level) {
      const unsigned unit = eepUnits[b][level - 1];
      // The last count is a rounded-down quotient giving the largest size that fits: unit 27 gives
      // 32 (864 CU), unit 21 gives 41 (861 CU). The fixed counts can exceed the limit, as 34 x 27
      // = 918 does, hence the skip below.
      for (unsigned n : {1u, 2u, 3u, 5u, 8u, 13u, 21u, 34u, 55u, VITERBI_DAB_MAX_SIZE_CU / unit}) {
        if (n * unit > VITERBI_DAB_MAX_SIZE_CU) continue;
        NamedProfile p = eep(b ? 'B' : 'A', level, n * unit);
        // The filter works on frameBits, which are known only once the library has filled the
        // profile, so the profiles dropped here have had their status checked too.
        if (p.profile.frameBits <= maxFrameBits) profiles.push_back(p);
      }
    }
  return profiles;
}

std::vector<NamedProfile> ficProfiles() {
  std::vector<NamedProfile> profiles;
  for (uint32_t mode = 1; mode <= 4; ++mode) {
    ViterbiDabProfile profile{};
    const int32_t status = library().dabProfileFic(mode, &profile);
    profiles.push_back(named("fic-" + std::to_string(mode), status, profile));
  }
  return profiles;
}

}  // namespace dabtest
