// This build's variant digits, worst to best, for the tests of the selection.
#include "variant_digits.h"

#include <vector>

#include "viterbi_contract.h"

namespace support {

namespace {

// The family's own variants, worst to best, without the portable one (a family
// without a vector kernel has no other).
#if defined(VITERBI_FAMILY_X86)
const std::vector<int> familyDigits = {VITERBI_DIGIT_SSE2, VITERBI_DIGIT_SSSE3, VITERBI_DIGIT_SSE41,
                                       VITERBI_DIGIT_AVX,  VITERBI_DIGIT_AVX2,  VITERBI_DIGIT_AVX512F};
constexpr int base = VITERBI_DIGIT_SSE2;
#elif defined(VITERBI_FAMILY_ARM)
const std::vector<int> familyDigits = {VITERBI_DIGIT_NEON};
constexpr int base = VITERBI_DIGIT_PORTABLE;
#else
const std::vector<int> familyDigits = {};
constexpr int base = VITERBI_DIGIT_PORTABLE;
#endif

}  // namespace

int baseDigit() { return base; }

bool digitRuns(int digit, uint32_t caps) {
  bool has = digit == VITERBI_DIGIT_PORTABLE;
  for (int d : familyDigits) has = has || d == digit;
  return has && (caps & VITERBI_DIGIT_GATE(digit)) == VITERBI_DIGIT_GATE(digit);
}

int bestDigit(uint32_t caps) {
  int best = base;
  for (int digit : familyDigits)
    if (digitRuns(digit, caps)) best = digit;
  return best;
}

int selectedDigit(int digit, uint32_t caps) { return digit >= 0 && digitRuns(digit, caps) ? digit : bestDigit(caps); }

}  // namespace support
