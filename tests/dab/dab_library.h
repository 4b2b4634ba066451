// The shipped viterbi library bound by name, as a receiver binds it, with its
// DAB entry points; and the profiles the tests run through it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/bound_library.h"
#include "viterbi_dab.h"

namespace dabtest {

const support::BoundLibrary& library();

// Every DAB test: the library and all seven entry points are there.
class DabTest : public ::testing::Test {
 protected:
  void SetUp() override;
  const support::BoundLibrary& dab = library();
};

struct NamedProfile {
  std::string name;  // as viterbi_curve names it: uep-35, eep-3A-48, fic-1
  ViterbiDabProfile profile;
};

// All 64 UEP rows.
std::vector<NamedProfile> uepProfiles();
// Every EEP level at sizes of 1, 2, 3, 5, 8, 13, 21, 34 and 55 units and the
// largest of at most 864 CU, and only those of at most maxFrameBits bits.
std::vector<NamedProfile> eepProfiles(uint32_t maxFrameBits);
// The four FIC modes.
std::vector<NamedProfile> ficProfiles();
NamedProfile eep(char option, unsigned level, unsigned sizeCu);

}  // namespace dabtest
