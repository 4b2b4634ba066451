// Running a decoder on buffers that sit off every alignment grid, with canaries,
// and the scalar model's answer to compare with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace support {

// A decoder call: the symbols, their number (4 * (frameBits + 6)) and the output.
using DecodeCall = std::function<int32_t(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                                         uint8_t* outputBits)>;

struct DecodeRun {
  int32_t result;
  std::vector<uint8_t> bytes;  // the ceil(frameBits / 8) output bytes
  bool tidy;                   // nothing written before or after them
};

// Symbols 4 bytes past a 64-byte boundary and ending where their block ends (so a
// read past the frame leaves the block), output 1 byte past a 64-byte boundary
// with canaries on both sides.
DecodeRun runOffGrid(const DecodeCall& decode, unsigned frameBits, const std::vector<int32_t>& symbols);

std::vector<uint8_t> modelDecode(unsigned frameBits, const std::vector<int32_t>& symbols);

inline size_t outputBytesFor(unsigned frameBits) { return (frameBits + 7) / 8; }

}  // namespace support
