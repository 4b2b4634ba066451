// The superframe check through the static core and through the export of the
// loaded library: corrections, the write rule, refusals, in place, reserved.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "decoder/library_state.h"
#include "decoder/rs_check.h"
#include "rs_harness.h"
#include "rs_model.h"
#include "rs_words.h"

namespace {

using rstest::Outcome;
using rstest::unwritten;

// Runs each TEST_P below once per entry of rstest::implementations. The tests call run(), which
// checks what must hold for any input, and then compare the returned outcome with their own
// expectation.
class RsCheck : public ::testing::TestWithParam<rstest::Implementation> {
 protected:
  // A failed assertion here keeps the test body from running, so no test calls a null check_.
  void SetUp() override {
    check_ = GetParam().bind();
    ASSERT_NE(check_, nullptr) << GetParam().name << ": RScheckSuperframe not available";
  }
  // Runs separately and in place; in place must give the same result and bytes.
  Outcome run(const std::vector<uint8_t>& superframe, uint32_t s) {
    // Both runs start from the same received bytes. The separate run is the reference, and the
    // expected in-place buffer is derived from it, so callers need to check only the outcome
    // returned here.
    Outcome separate = rstest::runSeparate(check_, superframe, s);
    rstest::InPlaceOutcome inPlace = rstest::runInPlace(check_, superframe, s);
    EXPECT_TRUE(separate.tidy) << "wrote outside the data bytes";
    EXPECT_TRUE(inPlace.tidy) << "wrote outside the superframe";
    EXPECT_EQ(inPlace.result, separate.result) << "in place";
    EXPECT_EQ(inPlace.buffer, rstest::expectedInPlace(separate, superframe)) << "in place";
    return separate;
  }
  RScheckSuperframeFunction check_ = nullptr;
};

// Data bytes of codewords [0, written) as sent, none of the others written.
std::vector<int> writtenUpTo(const std::vector<uint8_t>& sent, uint32_t s, uint32_t written) {
  // Codewords are interleaved: byte k of codeword i lies at i + k * s, so b % s is the codeword
  // that owns byte b. With s = 3 and written = 1, indexes 0, 3, 6 and so on keep their data and
  // the rest become unwritten.
  std::vector<int> data = rstest::dataOf(sent, s);
  for (size_t b = 0; b < data.size(); ++b)
    if (b % s >= written) data[b] = unwritten;
  return data;
}

// A result of 0 does not mean that nothing is written: the data bytes must still arrive in the
// separate output.
TEST_P(RsCheck, ValidSuperframesPassUnchanged) {
  std::mt19937 rng(21);
  for (uint32_t s : {1u, 2u, 5u, 12u, 24u, 48u}) {
    const std::vector<uint8_t> superframe = rsmodel::validSuperframe(s, rng);
    const Outcome outcome = run(superframe, s);
    EXPECT_EQ(outcome.result, 0) << "s " << s;
    EXPECT_EQ(outcome.data, rstest::dataOf(superframe, s)) << "s " << s;
  }
}

TEST_P(RsCheck, NoCodewordsTouchesNothing) {
  // With s = 0 both pointers may be null, so the check has to return before it reads or writes
  // through either.
  EXPECT_EQ(check_(nullptr, 0, 0, nullptr), 0);
  const Outcome outcome = rstest::runSeparate(check_, {}, 0);
  EXPECT_EQ(outcome.result, 0);
  EXPECT_TRUE(outcome.tidy);
}

// Up to five wrong bytes in every codeword, anywhere: all restored, the result
// is the sum of the counts.
TEST_P(RsCheck, RestoresUpToFiveErrorsPerCodeword) {
  std::mt19937 rng(22);
  for (uint32_t s : {1u, 2u, 5u, 12u, 15u, 16u, 17u, 24u, 33u, 48u}) {
    for (int trial = 0; trial < 3; ++trial) {
      const std::vector<uint8_t> sent = rsmodel::validSuperframe(s, rng);
      std::vector<uint8_t> received = sent;
      int32_t expected = 0;
      for (uint32_t i = 0; i < s; ++i) {
        // Weights cycle through 0 to 5 and shift by one with each trial. A single codeword sees
        // only 0, 1 and 2, while s = 12 holds every weight twice in each trial, for a sum of 30.
        const unsigned weight = (i + static_cast<unsigned>(trial)) % 6;
        rstest::addErrors(received, s, i, rstest::distinctPositions(rng, weight), rng);
        expected += static_cast<int32_t>(weight);
      }
      const Outcome outcome = run(received, s);
      EXPECT_EQ(outcome.result, expected) << "s " << s;
      EXPECT_EQ(outcome.data, rstest::dataOf(sent, s)) << "s " << s;
    }
  }
}

// Errors on the first and last bytes of data and parity, and on parity alone:
// parity errors count but no output byte shows them.
TEST_P(RsCheck, ErrorsAtTheEdgesAndInParity) {
  // Positions 0 to 109 are data and 110 to 119 parity. No pattern has more than five positions, so
  // each one must be repaired.
  const std::vector<std::vector<unsigned>> patterns = {
      {0}, {109}, {110}, {119}, {0, 119}, {0, 109, 110, 119}, {110, 111, 112, 113, 114},
      {115, 116, 117, 118, 119}, {0, 1, 2, 3, 4}, {105, 106, 107, 108, 109}, {109, 110}};
  std::mt19937 rng(23);
  for (uint32_t s : {1u, 7u, 24u}) {
    for (const std::vector<unsigned>& positions : patterns) {
      const std::vector<uint8_t> sent = rsmodel::validSuperframe(s, rng);
      std::vector<uint8_t> received = sent;
      // Only the middle codeword is damaged (index 0, 3 or 12), so the result for the whole
      // superframe must equal the number of positions in the pattern.
      const uint32_t target = s / 2;
      rstest::addErrors(received, s, target, positions, rng);
      const Outcome outcome = run(received, s);
      EXPECT_EQ(outcome.result, static_cast<int32_t>(positions.size())) << "s " << s << " first position " << positions[0];
      EXPECT_EQ(outcome.data, rstest::dataOf(sent, s)) << "s " << s << " first position " << positions[0];
    }
  }
}

// A codeword that cannot be decoded: -1, the codewords before it written
// corrected, it and all after it not written. The patterns are fixed, and the
// model confirms that even a decoder without the acceptance rule finds too few
// roots for them.
struct Failure {
  uint32_t s;
  // Index of the codeword that cannot be decoded; 0 means that no data may be written at all.
  uint32_t failing;
  // Number of wrong bytes in the failing codeword, above the limit of five in every row.
  unsigned weight;
  uint32_t seed;
};

TEST_P(RsCheck, UndecodableCodewordStopsTheCall) {
  const Failure failures[] = {{1, 0, 6, 1},   {3, 0, 7, 2},   {3, 1, 6, 3},   {5, 4, 10, 4},
                              {12, 6, 20, 5}, {24, 15, 6, 6}, {24, 16, 8, 7}, {24, 23, 40, 8},
                              {17, 16, 6, 9}, {48, 30, 12, 10}};
  for (const Failure& f : failures) {
    // A fresh generator per row makes each pattern depend on its own row alone, so adding or
    // reordering rows leaves the others undecodable as before.
    std::mt19937 rng(f.seed);
    const std::vector<uint8_t> sent = rsmodel::validSuperframe(f.s, rng);
    std::vector<uint8_t> received = sent;
    for (uint32_t i = 0; i < f.s; ++i)
      rstest::addErrors(received, f.s, i, rstest::distinctPositions(rng, i == f.failing ? f.weight : i % 4), rng);
    // Checks the premise first. More than five errors can by chance land within reach of another
    // codeword, and then -1 would be the wrong expectation.
    std::vector<uint8_t> failing = rsmodel::codewordOf(received, f.s, f.failing);
    ASSERT_EQ(rsmodel::decodeCodeword(failing.data(), rsmodel::Rule::lenient), -1)
        << "pattern of seed " << f.seed << " is decodable; choose another";
    const Outcome outcome = run(received, f.s);
    EXPECT_EQ(outcome.result, -1) << "seed " << f.seed;
    // The codewords after the failing one have at most three errors and could be repaired, so
    // finding them unwritten shows that the call stopped there.
    EXPECT_EQ(outcome.data, writtenUpTo(sent, f.s, f.failing)) << "seed " << f.seed;
  }
}

// Words that a decoder without the acceptance rule would pass on as corrected
// although they
// are no codeword within five errors. Each must be refused like an undecodable one.
struct BeyondReach {
  const char* name;
  // XORed onto a codeword. The code is linear, so the syndromes of the sum are those of the
  // difference, whichever codeword it is added to.
  std::vector<uint8_t> difference;
  int lenientCount;  // what a decoder without the rule would report
  // Degree of the error locator and the length reported by berlekampMassey. For rows of degree 0
  // the length is only required to be at least 1.
  unsigned degree, length;
};

std::vector<BeyondReach> beyondReach() {
  const uint8_t degreeSix[10] = {97, 203, 76, 210, 51, 205, 50, 124, 32, 228};
  const uint8_t degreeFourLengthFive[10] = {28, 46, 43, 184, 86, 157, 128, 108, 47, 145};
  // The rows break different conditions: an error position beyond the word's last exponent, 119; a
  // locator of degree 0 although a syndrome is nonzero; six errors, one above the limit; and a
  // degree that falls short of the length.
  return {
      {"error on x^120", rstest::shortenedErrorDifference(0x01, 120), 1, 1, 1},
      {"error on x^187", rstest::shortenedErrorDifference(0x5A, 187), 1, 1, 1},
      {"error on x^254", rstest::shortenedErrorDifference(0xFF, 254), 1, 1, 1},
      {"only S_0, m = 0", rstest::onlyFirstSyndromeDifference(0), 0, 0, 0},
      {"only S_0, m = 57", rstest::onlyFirstSyndromeDifference(57), 0, 0, 0},
      {"only S_0, m = 110", rstest::onlyFirstSyndromeDifference(110), 0, 0, 0},
      {"degree 6, six roots", rstest::syndromeDifference(degreeSix), 6, 6, 6},
      {"degree 4, L = 5", rstest::syndromeDifference(degreeFourLengthFive), 4, 4, 5},
  };
}

// Tests the table with the model alone. Each word must pass the lenient rule and fail the default
// one; otherwise WordsBeyondReachAreRefused could pass without exercising the acceptance rule.
TEST(RsAcceptanceRule, LenientDecoderWouldAcceptTheseWords) {
  std::mt19937 rng(31);
  for (const BeyondReach& m : beyondReach()) {
    // Sent word, plus another codeword and the difference: the syndromes are the
    // difference's, and the data is not what was sent.
    const std::vector<uint8_t> sent = rsmodel::validSuperframe(1, rng);
    std::vector<uint8_t> word = rsmodel::validSuperframe(1, rng);
    for (size_t k = 0; k < word.size(); ++k) word[k] ^= sent[k];
    rstest::addDifference(word, 1, 0, m.difference);
    uint8_t syndromes[10], lambda[11];
    rsmodel::syndromes(word.data(), syndromes);
    const unsigned length = rsmodel::berlekampMassey(syndromes, lambda);
    EXPECT_EQ(rsmodel::degree(lambda), m.degree) << m.name;
    // A constant locator has no roots to count, so these rows are recognised by their syndromes
    // instead: S_0 is nonzero and S_1 to S_9 are zero.
    if (m.degree == 0) {
      EXPECT_GE(length, 1u) << m.name;
      for (unsigned j = 1; j < 10; ++j) EXPECT_EQ(syndromes[j], 0) << m.name << " S_" << j;
      EXPECT_NE(syndromes[0], 0) << m.name;
    } else {
      EXPECT_EQ(length, m.length) << m.name;
      // The search covers 255 positions rather than the 120 of the word, so that roots outside the
      // word are counted as well.
      EXPECT_EQ(rsmodel::chienRoots(lambda, 255).size(), m.degree) << m.name;
    }
    // Decodes a copy, because the call with the default rule below needs the word as it was
    // received.
    std::vector<uint8_t> lenient = word;
    EXPECT_EQ(rsmodel::decodeCodeword(lenient.data(), rsmodel::Rule::lenient), m.lenientCount) << m.name;
    EXPECT_NE(std::vector<uint8_t>(lenient.begin(), lenient.begin() + 110),
              std::vector<uint8_t>(sent.begin(), sent.begin() + 110)) << m.name << ": would pass wrong data on";
    EXPECT_EQ(rsmodel::decodeCodeword(word.data()), -1) << m.name;
  }
}

TEST_P(RsCheck, WordsBeyondReachAreRefused) {
  struct Placement {
    uint32_t s, at;
  };
  // Each position is below its s. In {1, 0} nothing may be written; in {20, 17} the first 17
  // codewords must come out corrected.
  const Placement placements[] = {{1, 0}, {3, 1}, {20, 17}, {24, 3}};
  std::mt19937 rng(32);
  for (const BeyondReach& m : beyondReach()) {
    for (const Placement& p : placements) {
      const std::vector<uint8_t> sent = rsmodel::validSuperframe(p.s, rng);
      std::vector<uint8_t> received = sent;
      for (uint32_t i = 0; i < p.s; ++i) {
        // The other codewords get one to five errors, all within reach, so only the word at p.at
        // can cause the refusal.
        if (i == p.at) rstest::addDifference(received, p.s, i, m.difference);
        else rstest::addErrors(received, p.s, i, rstest::distinctPositions(rng, 1 + i % 5), rng);
      }
      const Outcome outcome = run(received, p.s);
      EXPECT_EQ(outcome.result, -1) << m.name << ", s " << p.s;
      EXPECT_EQ(outcome.data, writtenUpTo(sent, p.s, p.at)) << m.name << ", s " << p.s;
    }
  }
}

// A codeword decodes the same alone and at every place of a larger superframe.
TEST_P(RsCheck, CodewordDecodesAlikeForAnyCount) {
  std::mt19937 rng(41);
  std::vector<uint8_t> alone = rsmodel::validSuperframe(1, rng);
  // Two errors in the data and one in the parity: the result is 3, though only two output bytes
  // differ from the received ones.
  rstest::addErrors(alone, 1, 0, {3, 50, 111}, rng);
  const Outcome single = run(alone, 1);
  ASSERT_EQ(single.result, 3);
  const std::vector<uint8_t> word = rsmodel::codewordOf(alone, 1, 0);
  for (uint32_t s : {2u, 16u, 24u, 40u}) {
    for (uint32_t at : {0u, s / 2, s - 1}) {
      std::vector<uint8_t> superframe = rsmodel::validSuperframe(s, rng);
      // The surrounding codewords are valid and add nothing to the result, so it must stay 3 at
      // every place.
      rsmodel::putCodeword(superframe, s, at, word);
      const Outcome outcome = run(superframe, s);
      EXPECT_EQ(outcome.result, 3) << "s " << s << " at " << at;
      for (size_t k = 0; k < 110; ++k)
        ASSERT_EQ(outcome.data[at + k * s], single.data[k]) << "s " << s << " at " << at << " byte " << k;
    }
  }
}

TEST_P(RsCheck, CallsFromManyThreadsAgree) {
  std::mt19937 rng(51);
  const uint32_t s = 24;
  std::vector<uint8_t> received = rsmodel::validSuperframe(s, rng);
  // The 24 codewords go through weights 0 to 5 four times, 60 errors in all, so the threads run
  // the correction path and not just the test for a valid word.
  for (uint32_t i = 0; i < s; ++i) rstest::addErrors(received, s, i, rstest::distinctPositions(rng, i % 6), rng);
  std::vector<uint8_t> expected(110 * s);
  const int32_t expectedResult = rsmodel::checkSuperframe(received.data(), s, expected.data());
  RScheckSuperframeFunction check = check_;
  // Each thread increments only its own element, and the elements are read after the joins, so no
  // lock is needed. The input is shared but only read.
  std::vector<int> mismatches(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop changes it while earlier threads are still running.
    threads.emplace_back([&, t] {
      std::vector<uint8_t> out(110 * s);
      for (int call = 0; call < 200; ++call)
        if (check(received.data(), 0, s, out.data()) != expectedResult || out != expected) ++mismatches[t];
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

// The implementation's name becomes the test name suffix, so names must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Both, RsCheck, ::testing::ValuesIn(rstest::implementations),
                         [](const ::testing::TestParamInfo<rstest::Implementation>& info) { return info.param.name; });

// The export ignores `reserved` whatever it holds.
TEST(RsExport, ReservedHasNoEffect) {
  RScheckSuperframeFunction check = rstest::loadedCheck();
  ASSERT_NE(check, nullptr);
  std::mt19937 rng(61);
  const uint32_t s = 6;
  std::vector<uint8_t> received = rsmodel::validSuperframe(s, rng);
  // Codeword i gets i errors, and 0 + 1 + 2 + 3 + 4 + 5 gives the 15 asserted below.
  for (uint32_t i = 0; i < s; ++i) rstest::addErrors(received, s, i, rstest::distinctPositions(rng, i), rng);
  const Outcome reference = rstest::runSeparate(check, received, s, 0);
  ASSERT_EQ(reference.result, 15);
  int local = 0;
  // Covers both signs, both extremes and the address of a live object, each compared with the run
  // where reserved is 0.
  const intptr_t values[] = {1, -1, INTPTR_MAX, INTPTR_MIN, 0x5A5A5A5A, reinterpret_cast<intptr_t>(&local)};
  for (intptr_t reserved : values) {
    const Outcome outcome = rstest::runSeparate(check, received, s, reserved);
    EXPECT_EQ(outcome.result, reference.result) << reserved;
    EXPECT_EQ(outcome.data, reference.data) << reserved;
    EXPECT_TRUE(outcome.tidy) << reserved;
  }
}

// Without its tables the check refuses every superframe and writes nothing.
TEST(RsCore, WithoutTablesWritesNothing) {
  ASSERT_NE(rstest::coreCheck(), nullptr);
  std::mt19937 rng(71);
  const uint32_t s = 4;
  const std::vector<uint8_t> superframe = rsmodel::validSuperframe(s, rng);
  // This changes state shared by the whole process. The outcome is stored and the library attached
  // again before anything is asserted, so a failed expectation cannot leave later tests without
  // tables.
  vesk::detachLibrary(vesk::systemPageAllocator);
  const Outcome outcome = rstest::runSeparate(rstest::coreCheck(), superframe, s);
  const bool reattached = vesk::attachLibrary(vesk::systemPageAllocator);
  ASSERT_TRUE(reattached);
  EXPECT_EQ(outcome.result, -1);
  EXPECT_TRUE(outcome.tidy);
  // Even a valid superframe, which needs no correction, must leave all 440 data bytes unwritten.
  EXPECT_EQ(outcome.data, std::vector<int>(110 * s, unwritten));
}

}  // namespace
