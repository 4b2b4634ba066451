// The command line of viterbi_curve: options, defaults and the checks on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace curve {

// A DAB protection profile as --protection names it: uep-N, eep-LA-S, eep-LB-S or
// fic-M.
struct ProtectionName {
  enum Kind { none, uep, eep, fic } kind = none;
  unsigned number = 0;  // the UEP row, the EEP level or the FIC mode
  char option = 0;      // EEP: 'A' or 'B'
  unsigned sizeCu = 0;  // EEP: the sub-channel's size in CU
};

struct CurveOptions {
  double fromDb = 0.0;
  double toDb = 6.0;
  double stepDb = 0.5;
  int64_t errors = 100;    // frame errors every decoder must reach at a point
  int64_t frames = 20000;  // or at most this many frames
  unsigned bits = 3072;    // frame size, information bits
  std::vector<uint8_t> keep;  // puncturing pattern, 1 = sent; empty: nothing punctured
  const char* pattern = nullptr;  // the pattern as given
  const char* protection = nullptr;  // --protection as given; it then sets bits and puncturing
  ProtectionName profile;
  uint32_t seed = 0;
  const char* csvPath = "curve.csv";
  const char* svgPath = "curve.svg";
};

// What a sweep may ask for: Eb/N0 points within these, and no more points than this.
constexpr double lowestEbn0Db = -20.0;
constexpr double highestEbn0Db = 60.0;
constexpr unsigned maxPoints = 1000;

// Results of parseOptions.
enum ParseStatus { parsedRun = 0, parsedHelp = 1, parseFailed = 2 };

// Reads argv[1..argc-1]. On parseFailed `message` holds one line without a line
// break that says what is wrong.
int parseOptions(int argc, const char* const* argv, CurveOptions& options, char* message, size_t size);

// The --help text, with the defaults.
const char* helpText();

// Code rate of a puncturing pattern: steps it spans over the code bits it sends;
// 1/4 without one.
double codeRate(const std::vector<uint8_t>& keep);

// The points of a sweep: from + k * step for k = 0, 1, ... up to `to`, each rounded
// to a billionth of a dB so that 2.9 + 0.1 is 3. Returns their number.
unsigned pointCount(const CurveOptions& options);
double pointDb(const CurveOptions& options, unsigned k);

}  // namespace curve
