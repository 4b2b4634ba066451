// The ideal the 8-bit decoders are measured against: a soft-decision Viterbi
// decoder of the same code on the received values themselves, in floating point.
#pragma once

#include <cstddef>
#include <cstdint>

namespace curve {

// Decision bytes a call needs: one per state and trellis step.
constexpr size_t unquantisedWorkspaceBytes(unsigned frameBits) { return 64 * static_cast<size_t>(frameBits + 6); }

// Maximum-likelihood decoding of one frame of the DAB rate-1/4, K=7 code on the
// Gaussian channel: the path whose code bits, sent as +1 for a 1 and -1 for a 0,
// correlate best with `received`.
//   frameBits  information bits, 1..9216, followed by six zero tail bits.
//   received   4 * (frameBits + 6) values, element 4t + k for code bit k of step t;
//              positive for a 1; 0 carries no information (a punctured position).
//   workspace  unquantisedWorkspaceBytes(frameBits) bytes of the caller's, so that
//              every thread decodes with its own.
//   outputBits ceil(frameBits / 8) bytes, as the libraries write them: most
//              significant bit first, unused low bits of the last byte 0.
// The trace starts in state 0 after the tail, as the libraries' does.
void decodeUnquantised(unsigned frameBits, const float* received, uint8_t* workspace, uint8_t* outputBits);

}  // namespace curve
