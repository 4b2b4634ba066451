// Off-grid buffers with canaries for the decoder tests.
#include "off_grid.h"

#include <cstring>

#include "platform/platform.h"
#include "tests/model/viterbi_model.h"

namespace support {

namespace {
// Copies the symbols into a deliberately misaligned block, runs the decoder into another, and
// reports its result, its output and whether the surrounding bytes survived. A second function
// gives the model's output for the same symbols.
constexpr size_t canaryBytes = 16;
constexpr uint8_t canary = 0xA5;
}  // namespace

DecodeRun runOffGrid(const DecodeCall& decode, unsigned frameBits, const std::vector<int32_t>& symbols) {
  const size_t outputBytes = outputBytesFor(frameBits);
  auto* symbolBlock = static_cast<uint8_t*>(platform::allocateAligned(4 + 4 * symbols.size(), 64));
  // One canary goes before the output and sixteen after it. For 9 frame bits the output is 2
  // bytes, so the block has 19, with canaries at 0 and 3..18.
  auto* outputBlock = static_cast<uint8_t*>(platform::allocateAligned(1 + outputBytes + canaryBytes, 64));
  if (!symbols.empty()) memcpy(symbolBlock + 4, symbols.data(), 4 * symbols.size());
  memset(outputBlock, canary, 1 + outputBytes + canaryBytes);
  DecodeRun run;
  run.result = decode(frameBits, reinterpret_cast<const int32_t*>(symbolBlock + 4),
                      static_cast<int32_t>(symbols.size()), outputBlock + 1);
  // The output is copied out before the blocks are freed.
  run.bytes.assign(outputBlock + 1, outputBlock + 1 + outputBytes);
  run.tidy = outputBlock[0] == canary;
  for (size_t i = 0; i < canaryBytes; ++i) run.tidy = run.tidy && outputBlock[1 + outputBytes + i] == canary;
  platform::freeAligned(symbolBlock);
  platform::freeAligned(outputBlock);
  return run;
}

std::vector<uint8_t> modelDecode(unsigned frameBits, const std::vector<int32_t>& symbols) {
  std::vector<uint8_t> out(outputBytesFor(frameBits), 0);
  model::decode(frameBits, symbols.data(), out.data());
  return out;
}

}  // namespace support
