// libFuzzer target of the superframe check. The input is a superframe of
// s = len / 120 codewords (at most 64). Every input is checked twice: as it is,
// against the model, and turned into a superframe within reach: each codeword's
// data re-encoded and its ten parity bytes read as five (position, value)
// errors, which must all be repaired. A broken expectation aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "decoder/library_state.h"
#include "decoder/rs_check.h"
#include "rs_model.h"

namespace {

constexpr size_t maxCodewords = 64;

void expect(bool condition) {
  if (!condition) abort();
}

// Runs the check separately and in place. The separate output starts as the
// received data, so that it must then equal the in-place buffer byte for byte.
// Buffers have their exact sizes, so the sanitizer sees any stray access.
int32_t checkBothWays(const std::vector<uint8_t>& superframe, uint32_t s, std::vector<uint8_t>& output) {
  const size_t dataBytes = size_t(110) * s;
  output.assign(superframe.begin(), superframe.begin() + dataBytes);
  const int32_t separate = vesk::checkSuperframe(superframe.data(), s, output.data());
  std::vector<uint8_t> inPlace = superframe;
  const int32_t inPlaceResult = vesk::checkSuperframe(inPlace.data(), s, inPlace.data());
  expect(separate == -1 || (separate >= 0 && separate <= int32_t(5 * s)));
  expect(inPlaceResult == separate);
  expect(memcmp(inPlace.data(), output.data(), dataBytes) == 0);
  expect(memcmp(inPlace.data() + dataBytes, superframe.data() + dataBytes, superframe.size() - dataBytes) == 0);
  return separate;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool attached = vesk::attachLibrary(vesk::systemPageAllocator);
  expect(attached);
  size_t count = size / 120;
  if (count > maxCodewords) count = maxCodewords;
  const uint32_t s = static_cast<uint32_t>(count);
  if (s == 0) {
    expect(vesk::checkSuperframe(data, 0, nullptr) == 0);
    return 0;
  }
  const std::vector<uint8_t> received(data, data + 120 * count);

  std::vector<uint8_t> output;
  const int32_t result = checkBothWays(received, s, output);
  std::vector<uint8_t> modelOutput(received.begin(), received.begin() + 110 * count);
  expect(rsmodel::checkSuperframe(received.data(), s, modelOutput.data()) == result);
  expect(modelOutput == output);

  std::vector<uint8_t> sent(received.size()), reachable(received.size());
  int32_t expected = 0;
  for (size_t i = 0; i < count; ++i) {
    uint8_t codeword[120];
    for (size_t k = 0; k < 110; ++k) codeword[k] = received[i + k * count];
    rsmodel::encode(codeword);
    uint8_t errors[120] = {};
    for (size_t m = 0; m < 5; ++m) {
      const size_t position = received[i + (110 + 2 * m) * count] % 120;
      errors[position] ^= received[i + (111 + 2 * m) * count];
    }
    for (size_t k = 0; k < 120; ++k) {
      sent[i + k * count] = codeword[k];
      reachable[i + k * count] = static_cast<uint8_t>(codeword[k] ^ errors[k]);
      expected += errors[k] != 0;
    }
  }
  expect(checkBothWays(reachable, s, output) == expected);
  expect(memcmp(output.data(), sent.data(), 110 * count) == 0);
  return 0;
}
