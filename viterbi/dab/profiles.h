// DAB protection profiles: the puncturing vectors, the tables of EEP levels, UEP
// rows and FIC modes, and the check that a profile's fields agree.
#pragma once

#include <cstdint>

#include "viterbi_dab.h"

namespace viterbi {
namespace dab {

constexpr unsigned vectorCount = 24;
constexpr unsigned blockCodeBits = 128;   // a block: 32 information bits
constexpr unsigned tailCodeBits = 24;     // the 6 tail bits' code bits
constexpr unsigned tailSentBits = 12;
constexpr unsigned maxFrameBits = VITERBI_DAB_MAX_FRAME_BITS;

// PI_k for k = 1..24 at index k - 1, v0 in bit 31: code bit j of 32 consecutive
// ones (8 trellis steps) is sent when v_j is 1, so each nibble, from the top, is
// one step's four code bits.
inline constexpr uint32_t puncturingVectors[vectorCount] = {
    0xC8888888, 0xC888C888, 0xC8C8C888, 0xC8C8C8C8, 0xCCC8C8C8, 0xCCC8CCC8, 0xCCCCCCC8, 0xCCCCCCCC,
    0xECCCCCCC, 0xECCCECCC, 0xECECECCC, 0xECECECEC, 0xEEECECEC, 0xEEECEEEC, 0xEEEEEEEC, 0xEEEEEEEE,
    0xFEEEEEEE, 0xFEEEFEEE, 0xFEFEFEEE, 0xFEFEFEFE, 0xFFFEFEFE, 0xFFFEFFFE, 0xFFFFFFFE, 0xFFFFFFFF};
// PI_X over the tail's 24 code bits, v0 in bit 23.
constexpr uint32_t tailVector = 0xCCCCCC;

// The code bits a profile sends of its parts and tail (without the padding), or 0
// when the fields disagree: partCount 1..4, every part with blocks and a vector
// 1..24, frameBits 32 times the blocks and at most maxFrameBits, transmittedBits
// what the parts, the tail and paddingBits make.
uint64_t sentCodeBits(const ViterbiDabProfile& profile);
inline bool consistent(const ViterbiDabProfile& profile) { return sentCodeBits(profile) != 0; }

// The profiles of the tables; false for an unknown entry (nothing written).
bool eepProfile(char option, uint32_t level, uint32_t sizeCu, ViterbiDabProfile& profile);
bool uepProfile(uint32_t index, ViterbiDabProfile& profile);
bool ficProfile(uint32_t mode, ViterbiDabProfile& profile);

}  // namespace dab
}  // namespace viterbi
