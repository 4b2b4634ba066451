// One codeword through Berlekamp-Massey, the Chien search and Forney's formula.
// Syndromes, discrepancies and error values go through the logarithm tables;
// 255 stands for the logarithm of zero and never enters a sum.
#include "rs_codeword.h"

namespace vesk {

namespace {

constexpr uint8_t zeroLog = 255;

// Syndromes S_j = r(a^j), j = 0..9, as logarithms. g(a^j) = 0, so the remainder
// gives the same values as the whole word at a tenth of the work.
void syndromeLogs(const uint8_t remainder[rsParityBytes], const uint8_t* log, const uint8_t* antilog,
                  uint8_t syndromes[rsParityBytes]) {
  for (unsigned j = 0; j < rsParityBytes; ++j) {
    unsigned value = remainder[rsParityBytes - 1];
    for (unsigned n = rsParityBytes - 1; n-- > 0;) {
      if (value) value = antilog[mod255(log[value] + j)];
      value ^= remainder[n];
    }
    syndromes[j] = log[value];
  }
}

// Ten iterations exactly, no early exit. lambda holds field values, the
// correction polynomial logarithms. Returns the register length L.
unsigned berlekampMassey(const uint8_t syndromes[rsParityBytes], const uint8_t* log,
                         const uint8_t* antilog, uint8_t lambda[11]) {
  uint8_t correction[11];
  correction[0] = 0;  // log of 1
  for (unsigned j = 1; j <= 10; ++j) correction[j] = zeroLog;
  for (unsigned j = 0; j <= 10; ++j) lambda[j] = j == 0;
  unsigned length = 0;
  for (unsigned r = 1; r <= 10; ++r) {
    unsigned discrepancy = 0;
    for (unsigned m = 0; m < r; ++m)
      if (lambda[m] && syndromes[r - 1 - m] != zeroLog)
        discrepancy ^= antilog[mod255(log[lambda[m]] + syndromes[r - 1 - m])];
    const bool lengthens = discrepancy && 2 * length <= r - 1;
    if (discrepancy) {
      const unsigned logDiscrepancy = log[discrepancy];
      uint8_t next[11];
      next[0] = 1;
      for (unsigned j = 1; j <= 10; ++j)
        next[j] = static_cast<uint8_t>(
            lambda[j] ^ (correction[j - 1] == zeroLog ? 0 : antilog[mod255(logDiscrepancy + correction[j - 1])]));
      if (lengthens) {
        for (unsigned j = 0; j <= 10; ++j)
          correction[j] = lambda[j] ? static_cast<uint8_t>(mod255(log[lambda[j]] + 255 - logDiscrepancy)) : zeroLog;
        length = r - length;
      }
      for (unsigned j = 0; j <= 10; ++j) lambda[j] = next[j];
    }
    if (!lengthens) {
      for (unsigned j = 10; j > 0; --j) correction[j] = correction[j - 1];
      correction[0] = zeroLog;
    }
  }
  return length;
}

}  // namespace

int32_t decodeCodeword(uint8_t codeword[rsCodewordBytes], const uint8_t remainder[rsParityBytes],
                       const uint8_t* log, const uint8_t* antilog) {
  uint8_t syndromes[rsParityBytes];
  syndromeLogs(remainder, log, antilog, syndromes);
  bool errorFree = true;
  for (unsigned j = 0; j < rsParityBytes; ++j) errorFree = errorFree && syndromes[j] == zeroLog;
  if (errorFree) return 0;

  uint8_t lambda[11];
  const unsigned length = berlekampMassey(syndromes, log, antilog, lambda);
  unsigned degree = 0;
  for (unsigned j = 1; j <= 10; ++j)
    if (lambda[j]) degree = j;
  // A locator that does not reach the register length, or that claims more
  // errors than the code corrects, does not describe the errors in this word;
  // applying it would pass wrong data on as corrected.
  if (degree != length || degree > rsCorrectableBytes) return -1;

  // Chien search over the 120 sent positions only, q = 136..255 (byte k = q - 136).
  // Λ has at most `degree` roots, so finding them all here is the same as finding
  // them all over q = 1..255 with none on a shortened position.
  uint8_t lambdaLogs[rsCorrectableBytes + 1];
  for (unsigned j = 1; j <= degree; ++j)
    lambdaLogs[j] = lambda[j] ? static_cast<uint8_t>(mod255(log[lambda[j]] + rsShortenedPositions * j)) : zeroLog;
  unsigned roots[rsCorrectableBytes];
  unsigned rootCount = 0;
  for (unsigned q = rsShortenedPositions + 1; q <= 255 && rootCount < degree; ++q) {
    unsigned value = 1;
    for (unsigned j = 1; j <= degree; ++j) {
      if (lambdaLogs[j] == zeroLog) continue;
      lambdaLogs[j] = static_cast<uint8_t>(mod255(lambdaLogs[j] + j));
      value ^= antilog[lambdaLogs[j]];
    }
    if (value == 0) roots[rootCount++] = q;
  }
  if (rootCount < degree) return -1;

  // Error evaluator Ω(x) = S(x)Λ(x) mod x^degree, as logarithms.
  uint8_t omegaLogs[rsCorrectableBytes];
  for (unsigned n = 0; n < degree; ++n) {
    unsigned value = 0;
    for (unsigned j = 0; j <= n; ++j)
      if (syndromes[j] != zeroLog && lambda[n - j]) value ^= antilog[mod255(syndromes[j] + log[lambda[n - j]])];
    omegaLogs[n] = log[value];
  }

  // Forney: e = X Ω(a^q) / Λ'(a^q) with X = a^(255 - q). The roots are distinct
  // and Λ has exactly `degree` of them, so each is simple and Λ'(a^q) != 0.
  for (unsigned r = 0; r < rootCount; ++r) {
    const unsigned q = roots[r];
    unsigned evaluator = 0;
    for (unsigned n = 0; n < degree; ++n)
      if (omegaLogs[n] != zeroLog) evaluator ^= antilog[mod255(omegaLogs[n] + n * q)];
    if (evaluator == 0) continue;
    unsigned derivative = 0;
    for (unsigned j = 1; j <= degree; j += 2)
      if (lambda[j]) derivative ^= antilog[mod255(log[lambda[j]] + (j - 1) * q)];
    const unsigned errorLog = mod255((255 - q) + log[evaluator] + 255 - log[derivative]);
    codeword[q - rsShortenedPositions - 1] ^= antilog[errorLog];
  }
  return static_cast<int32_t>(degree);
}

}  // namespace vesk
