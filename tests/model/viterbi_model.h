// A plain scalar model of the reference Viterbi decoder, written straight from its
// rules, that every fast decoder is compared with byte for byte.
#pragma once

#include <cstdint>
#include <vector>

namespace model {

constexpr unsigned generators[4] = {0x6D, 0x4F, 0x53, 0x6D};

inline unsigned parity(unsigned value) { return __builtin_parity(value); }

// Decodes frameBits bits (plus 6 tail steps) from 4 * (frameBits + 6) symbols into
// ceil(frameBits / 8) bytes of `out`. Symbols outside 0..255 are clamped; an odd
// frameBits runs every step of its frame.
void decode(unsigned frameBits, const int32_t* symbols, uint8_t* out);

// The survivor decisions of the forward pass, one word per step (frameBits + 6
// steps): bit s is 1 where state s's survivor came from predecessor (s >> 1) + 32.
std::vector<uint64_t> decisions(unsigned frameBits, const int32_t* symbols);

// The branch metric of butterfly j for one step's four symbols (already 0..255).
unsigned branchMetric(unsigned j, const int32_t* stepSymbols);

// Encodes bits (followed by 6 zero tail bits) into code bits, four per step.
std::vector<uint8_t> encode(const std::vector<uint8_t>& bits);
// Packs bits most significant first into ceil(n / 8) bytes.
std::vector<uint8_t> pack(const std::vector<uint8_t>& bits);

}  // namespace model
