// The decoder suites' shared fixture.
#include "decoder_fixture.h"

#include <cstring>

namespace decoders {

// Runs one table entry per test and holds its output against the scalar model. SetUp settles
// whether the decoder can run, then the helpers decode through runOffGrid and compare status,
// stray writes and bytes. Model answers are worked out on demand and kept inside the const case,
// without a lock, so a case shared by several tests must stay on one thread.
const std::vector<uint8_t>& ModelCase::expected(Model which) const {
  const unsigned slot = which == Model::exact ? 0 : 1;
  // A flag of its own, since the answer to a frame of 0 bits is an empty vector and would look
  // like one not yet worked out.
  if (!answered_[slot]) {
    answers_[slot] = modelBytes(which, frameBits, symbols);
    answered_[slot] = true;
  }
  return answers_[slot];
}

// Growing the list can move its cases, so take references to them only after the last add.
void ModelCases::add(unsigned frameBits, std::vector<int32_t> symbols, std::string what) {
  list.emplace_back(frameBits, std::move(symbols), std::move(what));
}

// A skip or a fatal failure here keeps GoogleTest from running the test body, so decode is not
// reached on a decoder that is missing.
void DecoderTest::SetUp() {
  const std::string missing = GetParam().missing();
  if (missing.empty()) return;
  if (GetParam().kind == Kind::variant) GTEST_SKIP() << missing;
  FAIL() << missing;
}

support::DecodeRun DecoderTest::run(unsigned frameBits, const std::vector<int32_t>& symbols) const {
  return support::runOffGrid(GetParam().decode, frameBits, symbols);
}

std::vector<uint8_t> DecoderTest::decoded(unsigned frameBits, const std::vector<int32_t>& symbols) const {
  const support::DecodeRun r = run(frameBits, symbols);
  EXPECT_EQ(r.result, 0) << "frameBits " << frameBits;
  return r.bytes;
}

void DecoderTest::expectMatchesModel(const support::DecodeCall& decode, const ModelCase& c) const {
  const support::DecodeRun r = support::runOffGrid(decode, c.frameBits, c.symbols);
  EXPECT_EQ(r.result, 0) << c.what << ", frameBits " << c.frameBits;
  EXPECT_TRUE(r.tidy) << c.what << ", frameBits " << c.frameBits << ": wrote outside its bytes";
  EXPECT_EQ(r.bytes, c.expected(GetParam().model)) << c.what << ", frameBits " << c.frameBits;
}

void DecoderTest::expectMatchesModel(const support::DecodeCall& decode, const ModelCases& cases) const {
  // Stops before any decoding when the frames miss their purpose, as agreement on them would prove
  // little.
  ASSERT_EQ(cases.notAsMeant, "") << "frames not as meant";
  for (const ModelCase& c : cases.list) expectMatchesModel(decode, c);
}

// Only for lengths the decoder must refuse: four symbols and eight output bytes are far too few
// for a real decode.
void DecoderTest::expectRefused(const support::DecodeCall& decode, uint32_t frameBits) const {
  const std::vector<int32_t> fewSymbols(4, 100);  // never read
  uint8_t output[8];
  memset(output, 0xA5, sizeof output);
  const int32_t status = decode(frameBits, fewSymbols.data(), 4, output);
  if (GetParam().refusalStatus < 0) {
    EXPECT_NE(status, 0) << frameBits;
  } else {
    EXPECT_EQ(status, GetParam().refusalStatus) << frameBits;
  }
  for (uint8_t b : output) EXPECT_EQ(b, 0xA5) << frameBits;
}

std::string entryName(const ::testing::TestParamInfo<DecoderEntry>& info) { return info.param.name; }

std::vector<int32_t> constantFrame(unsigned frameBits, int32_t value) {
  // The 6 extra steps are the tail: 16 bits give 4 * 22 = 88 symbols, and an empty frame still has
  // 24.
  return std::vector<int32_t>(4 * (frameBits + 6), value);
}

}  // namespace decoders
