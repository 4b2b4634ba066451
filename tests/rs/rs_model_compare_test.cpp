// The library against the model on random superframes: random data, random error
// patterns of every weight, now and then a codeword of random bytes. Result and
// every written byte must agree, separately and in place.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "rs_harness.h"
#include "rs_model.h"
#include "rs_words.h"

namespace {

class RsModelCompare : public ::testing::TestWithParam<rstest::Implementation> {};

// Per codeword: mostly at most five errors; with probability heavyPercent a
// weight of 6..30, or the whole codeword replaced by random bytes.
std::vector<uint8_t> randomSuperframe(uint32_t s, unsigned heavyPercent, std::mt19937& rng) {
  std::vector<uint8_t> superframe = rsmodel::validSuperframe(s, rng);
  for (uint32_t i = 0; i < s; ++i) {
    const unsigned dice = rng() % 100;
    if (dice < heavyPercent / 4) {
      for (size_t k = 0; k < 120; ++k) superframe[i + k * s] = static_cast<uint8_t>(rng());
    } else if (dice < heavyPercent) {
      rstest::addErrors(superframe, s, i, rstest::distinctPositions(rng, 6 + rng() % 25), rng);
    } else {
      rstest::addErrors(superframe, s, i, rstest::distinctPositions(rng, rng() % 6), rng);
    }
  }
  return superframe;
}

TEST_P(RsModelCompare, AgreesOnRandomSuperframes) {
  RScheckSuperframeFunction check = GetParam().bind();
  ASSERT_NE(check, nullptr);
  std::mt19937 rng(81);
  int refused = 0, accepted = 0;
  for (uint32_t s : {1u, 2u, 3u, 5u, 8u, 12u, 15u, 16u, 17u, 24u, 31u, 32u, 33u, 47u, 64u}) {
    for (unsigned heavyPercent : {0u, 1u, 3u, 10u, 40u, 100u}) {
      for (int trial = 0; trial < 3; ++trial) {
        const std::vector<uint8_t> superframe = randomSuperframe(s, heavyPercent, rng);
        const rstest::Outcome expected = rstest::runModel(superframe, s);
        const rstest::Outcome outcome = rstest::runSeparate(check, superframe, s);
        ASSERT_TRUE(outcome.tidy) << "s " << s;
        ASSERT_EQ(outcome.result, expected.result) << "s " << s << " heavy " << heavyPercent;
        ASSERT_EQ(outcome.data, expected.data) << "s " << s << " heavy " << heavyPercent;
        const rstest::InPlaceOutcome inPlace = rstest::runInPlace(check, superframe, s);
        ASSERT_TRUE(inPlace.tidy);
        ASSERT_EQ(inPlace.result, expected.result) << "in place, s " << s;
        ASSERT_EQ(inPlace.buffer, rstest::expectedInPlace(expected, superframe)) << "in place, s " << s;
        (expected.result < 0 ? refused : accepted) += 1;
      }
    }
  }
  // Both outcomes must have been exercised for the comparison to mean anything.
  EXPECT_GT(refused, 20);
  EXPECT_GT(accepted, 20);
}

INSTANTIATE_TEST_SUITE_P(Both, RsModelCompare, ::testing::ValuesIn(rstest::implementations),
                         [](const ::testing::TestParamInfo<rstest::Implementation>& info) { return info.param.name; });

}  // namespace
