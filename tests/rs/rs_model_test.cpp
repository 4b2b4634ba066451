// The test suite's own encoder and model, checked before anything is compared
// with them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rs_model.h"
#include "rs_words.h"

namespace {

// Checks the generator, encoder, syndromes and decoder against properties of the code and one
// fixed answer. The generator is evaluated at its roots, encoded words must give zero syndromes,
// and damaged words must come back as sent. The last test confirms that a difference can be built
// for prescribed syndromes. Random engines have fixed seeds, so a failure repeats.
TEST(RsModel, GeneratorHasTheTenConsecutiveRoots) {
  const std::vector<uint8_t> g = rsmodel::generator();
  ASSERT_EQ(g.size(), 11u);
  EXPECT_EQ(g[10], 1);
  for (unsigned j = 0; j < 10; ++j) {
    uint8_t value = 0;
    for (unsigned n = 11; n-- > 0;) value = static_cast<uint8_t>(rsmodel::multiply(value, rsmodel::alphaPower(j)) ^ g[n]);
    EXPECT_EQ(value, 0) << "a^" << j;
  }
  EXPECT_NE(rsmodel::alphaPower(10), 0);
}

TEST(RsModel, EncoderKnownAnswer) {
  // Data 0 ... 0 1 is x^10, whose remainder is g(x) - x^10: the coefficients g_9 .. g_0.
  uint8_t codeword[120] = {};
  codeword[109] = 1;
  rsmodel::encode(codeword);
  const uint8_t expected[10] = {0xD8, 0xC2, 0x9F, 0x6F, 0xC7, 0x5E, 0x5F, 0x71, 0x9D, 0xC1};
  for (unsigned m = 0; m < 10; ++m) EXPECT_EQ(codeword[110 + m], expected[m]) << "parity byte " << m;
}

TEST(RsModel, EncodedSuperframesHaveZeroSyndromes) {
  std::mt19937 rng(11);
  for (uint32_t s : {1u, 2u, 5u, 12u, 24u, 48u}) {
    const std::vector<uint8_t> superframe = rsmodel::validSuperframe(s, rng);
    for (uint32_t i = 0; i < s; ++i) {
      const std::vector<uint8_t> codeword = rsmodel::codewordOf(superframe, s, i);
      uint8_t syndromes[10];
      rsmodel::syndromes(codeword.data(), syndromes);
      for (unsigned j = 0; j < 10; ++j) ASSERT_EQ(syndromes[j], 0) << "s " << s << " codeword " << i << " S_" << j;
    }
  }
}

TEST(RsModel, RestoresUpToFiveErrors) {
  std::mt19937 rng(12);
  for (unsigned weight = 1; weight <= 5; ++weight) {
    for (int trial = 0; trial < 20; ++trial) {
      // With a single codeword there is no interleaving, so the superframe can be handed to the
      // decoder directly as its 120 bytes.
      std::vector<uint8_t> superframe = rsmodel::validSuperframe(1, rng);
      const std::vector<uint8_t> sent = superframe;
      rstest::addErrors(superframe, 1, 0, rstest::distinctPositions(rng, weight), rng);
      // The positions are distinct and each error is non-zero, so the returned count must equal
      // the weight exactly. The comparison after it covers the parity bytes too.
      EXPECT_EQ(rsmodel::decodeCodeword(superframe.data()), static_cast<int>(weight));
      EXPECT_EQ(superframe, sent);
    }
  }
}

TEST(RsModel, ChosenSyndromesAreGiven) {
  std::mt19937 rng(13);
  const uint8_t chosen[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 250};
  std::vector<uint8_t> superframe = rsmodel::validSuperframe(1, rng);
  // Syndromes are linear under XOR and those of a valid codeword are zero, so the sum shows just
  // the syndromes of the difference.
  rstest::addDifference(superframe, 1, 0, rstest::syndromeDifference(chosen));
  uint8_t syndromes[10];
  rsmodel::syndromes(superframe.data(), syndromes);
  for (unsigned j = 0; j < 10; ++j) EXPECT_EQ(syndromes[j], chosen[j]) << "S_" << j;
}

}  // namespace
