// Decodes noisy frames with the linked library and compares every byte with the
// scalar model. Exit status 0 when all agree and the header gives the expected
// version.
#include CONSUMER_HEADER

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "test_frames.h"
#include "viterbi_model.h"

extern "C" const char* headerVersion(void);
extern "C" int headerVersionNumbers(void);

int main() {
  if (std::strcmp(headerVersion(), EXPECTED_VERSION) != 0) {
    std::printf("header version %s, expected %s\n", headerVersion(), EXPECTED_VERSION);
    return 1;
  }
  std::printf("header version %s (%d)\n", headerVersion(), headerVersionNumbers());
  std::mt19937 rng(12);
  const unsigned sizes[] = {1, 768, 3072, 9216};
  int failures = 0;
  for (unsigned frameBits : sizes) {
    model::TestFrame frame = model::noisyFrame(frameBits, 40.0, rng);
    std::vector<uint8_t> decoded((frameBits + 7) / 8, 0xA5), expected((frameBits + 7) / 8);
    int32_t status = deconvolve(frameBits, frame.symbols.data(), static_cast<int32_t>(frame.symbols.size()),
                                decoded.data());
    model::decode(frameBits, frame.symbols.data(), expected.data());
    bool same = status == 0 && decoded == expected;
    std::printf("%u bits: status %d, %s the model\n", frameBits, status, same ? "equal to" : "DIFFERENT from");
    failures += same ? 0 : 1;
  }
  return failures == 0 ? 0 : 1;
}
