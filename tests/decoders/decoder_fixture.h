// What the decoder suites share: the test of one entry of decoder_entries.h, its
// frames run on buffers off every alignment grid and compared with the entry's
// model; and the contract every decoder keeps (contract_test.cpp), which each
// suite instantiates for the entries of its model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "decoder_entries.h"
#include "tests/support/off_grid.h"

namespace decoders {

// A frame of a test, made once for every decoder the test runs on. The model's
// answer is worked out on the first test that asks for it, once for each model
// (the models are most of the suites' time).
struct ModelCase {
  ModelCase(unsigned bits, std::vector<int32_t> frameSymbols, std::string description)
      : frameBits(bits), symbols(std::move(frameSymbols)), what(std::move(description)) {}
  unsigned frameBits;
  std::vector<int32_t> symbols;
  std::string what;
  const std::vector<uint8_t>& expected(Model which) const;

 private:
  mutable std::vector<uint8_t> answers_[2];
  mutable bool answered_[2] = {false, false};
};

struct ModelCases {
  std::vector<ModelCase> list;
  std::string notAsMeant;  // the frames that do not exercise what they are made for
  void add(unsigned frameBits, std::vector<int32_t> symbols, std::string what);
};

// A decoder the processor cannot run is skipped, a library that cannot be bound
// fails.
class DecoderTest : public ::testing::TestWithParam<DecoderEntry> {
 protected:
  void SetUp() override;
  support::DecodeRun run(unsigned frameBits, const std::vector<int32_t>& symbols) const;
  // The bytes of a decode that must return 0.
  std::vector<uint8_t> decoded(unsigned frameBits, const std::vector<int32_t>& symbols) const;
  // Returns 0, writes nothing outside its bytes and gives the model's bytes.
  void expectMatchesModel(const ModelCase& c) const { expectMatchesModel(GetParam().decode, c); }
  void expectMatchesModel(const ModelCases& cases) const { expectMatchesModel(GetParam().decode, cases); }
  // The same through another call of the entry's decoder (decodeLong).
  void expectMatchesModel(const support::DecodeCall& decode, const ModelCase& c) const;
  void expectMatchesModel(const support::DecodeCall& decode, const ModelCases& cases) const;
  // A frame over the limit (or the workspace) returns the entry's refusal status
  // and writes nothing.
  void expectRefused(const support::DecodeCall& decode, uint32_t frameBits) const;
};

// The cases of every decoder.
class DecoderContract : public DecoderTest {};
// The cases of the libraries bound by name only.
class LibraryContract : public DecoderTest {};

// The test-name suffix of an entry.
std::string entryName(const ::testing::TestParamInfo<DecoderEntry>& info);

// 4 * (frameBits + 6) symbols of one value.
std::vector<int32_t> constantFrame(unsigned frameBits, int32_t value);

}  // namespace decoders
