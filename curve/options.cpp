// Command-line parsing: every value checked before anything runs.
#include "options.h"

#include <errno.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "viterbi_contract.h"

// The frame limit as text, for the messages and the help.
#define CURVE_TEXT_OF_(x) #x
// Two macros are needed because # does not expand its argument: the outer one expands
// VITERBI_MAX_FRAME_BITS first and the inner one quotes the result. The text reads as a number
// only while that macro is a plain literal.
#define CURVE_TEXT_OF(x) CURVE_TEXT_OF_(x)
#define CURVE_MAX_FRAME_BITS_TEXT CURVE_TEXT_OF(VITERBI_MAX_FRAME_BITS)

namespace curve {

namespace {

// Turns the command line into a CurveOptions and refuses bad input with a one-line message.
// parseOptions takes the arguments as pairs of option and value and hands each value to a reader
// that checks form and range. Checks that involve several options, such as --protection against
// --bits or the number of points, wait until the loop is done, because options may come in any
// order. Values are stored as they are read, so after parseFailed the options may be partly
// changed. pointCount and pointDb define the grid of the sweep, and the limit on points is tested
// with that same count.
constexpr unsigned maxFrameBits = VITERBI_MAX_FRAME_BITS;
constexpr double pointResolution = 1e9;  // points per dB they are rounded to

// strtod does the parsing, so leading white space, exponents and hexadecimal numbers pass too. The
// result is stored only on success.
bool readNumber(const char* text, double* value) {
  if (*text == '\0') return false;
  char* end = nullptr;
  // strtod reports a range error through errno but does not clear it on success, so an old value
  // would make a good number fail.
  errno = 0;
  double v = strtod(text, &end);
  // The test on *end catches trailing text, as in 3dB, and text without a number, where end points
  // at its start. isfinite refuses inf and nan, which strtod parses without an error.
  if (*end != '\0' || errno != 0 || !isfinite(v)) return false;
  *value = v;
  return true;
}

// A whole number in lowest..highest, decimal digits only.
bool readWhole(const char* text, int64_t lowest, int64_t highest, int64_t* value) {
  if (*text == '\0') return false;
  int64_t v = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    // Because the limit is tested after every digit, v is at most `highest` before each
    // multiplication. With 10^12, the largest limit used here, it stays below 10^13 + 10; a limit
    // above about a tenth of INT64_MAX could overflow.
    v = v * 10 + (*c - '0');
    if (v > highest) return false;
  }
  // The lower limit can only be tested at the end: with a lowest of 1, the text 05 passes through
  // 0 on its way to 5.
  if (v < lowest) return false;
  *value = v;
  return true;
}

// Through vsnprintf: a 32-bit compiler that sees snprintf's arguments warns that
// the text of an argument near 2 GiB long could overflow its int result.
void formatMessage(char* message, size_t size, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(message, size, format, arguments);
  va_end(arguments);
}

// Returns parseFailed so that a caller can report and leave in one statement. Formats may use %s
// only, at most twice; numbers are turned into text first, as parseOptions does for dB values.
int fail(char* message, size_t size, const char* format, const char* a, const char* b = "") {
  formatMessage(message, size, format, a, b);
  return parseFailed;
}

// All checks come before the first write, so a refused pattern leaves the options unchanged, and a
// repeated --puncture replaces the earlier one whole. options.pattern keeps the caller's pointer,
// so the argument text must outlive the options.
int readPattern(const char* text, CurveOptions& options, char* message, size_t size) {
  size_t length = strlen(text);
  if (length == 0) return fail(message, size, "--puncture: the pattern is empty%s", "");
  unsigned kept = 0;
  for (size_t n = 0; n < length; ++n) {
    if (text[n] != '0' && text[n] != '1') {
      char bad[2] = {text[n], '\0'};
      return fail(message, size, "--puncture: '%s' holds '%s'; a pattern is made of 0 and 1", text, bad);
    }
    kept += text[n] == '1';
  }
  // A pattern must end on a whole step: 1110 covers one step, while 111011 would stop in the
  // middle of the second.
  if (length % 4 != 0)
    return fail(message, size, "--puncture: '%s' is not a multiple of 4 long (4 code bits a step)", text);
  // codeRate divides by the number of bits sent, so a pattern of zeros must not get through.
  if (kept == 0) return fail(message, size, "--puncture: '%s' keeps no bit", text);
  options.keep.assign(length, 0);
  // The characters become the numbers 0 and 1, which codeRate adds up.
  for (size_t n = 0; n < length; ++n) options.keep[n] = text[n] == '1';
  options.pattern = text;
  return parsedRun;
}

// EEP levels 1-A .. 4-A and 1-B .. 4-B: a size is a multiple of the level's unit (CU)
// of at most 864 CU, and n units carry 8 n (A) or 32 n (B) kbit/s, 24 bits each a frame.
constexpr unsigned eepUnits[2][4] = {{12, 8, 6, 4}, {27, 21, 18, 15}};
// Index 0 is option A and index 1 option B, as in eepUnits; a unit thus carries 192 or 768 bits a
// frame.
constexpr unsigned eepFrameBitsPerUnit[2] = {24 * 8, 24 * 32};
constexpr unsigned largestSizeCu = 864;

const char* const protectionForms =
    "the forms are uep-N (row N 0 to 63), eep-LA-S and eep-LB-S (level L 1 to 4, size S in CU, e.g. eep-3A-48) and "
    "fic-M (mode M 1 to 4)";

// Digits only, from text up to `end` (or the end of the text), as a number of at
// most `highest`; false for anything else.
bool readDigits(const char* text, const char* end, unsigned highest, unsigned* value) {
  if (text == end || *text == '\0') return false;
  unsigned v = 0;
  // A null `end` is never met, so the loop then runs to the terminator; readProtection uses this
  // to demand digits up to the end of the name.
  for (const char* c = text; c != end && *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    v = v * 10 + static_cast<unsigned>(*c - '0');
    // Leaving as soon as the limit is passed keeps the next v * 10 within unsigned; the largest
    // limit used is 1000000.
    if (v > highest) return false;
  }
  *value = v;
  return true;
}

// The options are written only after the last check, so a refused name leaves them as they were.
// options.protection keeps the caller's pointer, like options.pattern.
int readProtection(const char* text, CurveOptions& options, char* message, size_t size) {
  ProtectionName name;
  unsigned number = 0, sizeCu = 0;
  // Each chain of conditions stops at its first mismatch, so a short name such as eep-3 fails at
  // its terminator and nothing beyond it is read. fic-0 has valid digits but fails number >= 1 and
  // ends at the general message.
  if (strncmp(text, "uep-", 4) == 0 && readDigits(text + 4, nullptr, 63, &number)) {
    name.kind = ProtectionName::uep;
  } else if (strncmp(text, "fic-", 4) == 0 && readDigits(text + 4, nullptr, 4, &number) && number >= 1) {
    name.kind = ProtectionName::fic;
  } else if (strncmp(text, "eep-", 4) == 0 && text[4] >= '1' && text[4] <= '4' &&
             (text[5] == 'A' || text[5] == 'B') && text[6] == '-' &&
             readDigits(text + 7, nullptr, 1000000, &sizeCu)) {
    name.kind = ProtectionName::eep;
    number = static_cast<unsigned>(text[4] - '0');
    name.option = text[5];
    name.sizeCu = sizeCu;
    const unsigned b = name.option == 'B';
    // The conditions above admit only levels 1 to 4, so number - 1 stays within the table's row.
    const unsigned unit = eepUnits[b][number - 1];
    // Zero needs its own test because 0 % unit is 0 and would pass as a multiple.
    if (sizeCu == 0 || sizeCu % unit != 0 || sizeCu > largestSizeCu) {
      // The largest size shown is 864 rounded down to a multiple of the unit: for level 2-B, 864 /
      // 21 * 21 gives 861.
      formatMessage(message, size, "--protection: %s: level %u-%c has sizes of %u to %u CU in steps of %u", text,
                    number, name.option, unit, largestSizeCu / unit * unit, unit);
      return parseFailed;
    }
    // For eep-3A-48 the unit is 6 CU, so 48 / 6 = 8 units of 192 bits make a frame of 1536 bits.
    const unsigned bits = sizeCu / unit * eepFrameBitsPerUnit[b];
    // A size can obey the level's rules and still give a long frame: 4-A at 864 CU has 216 units,
    // or 41472 bits.
    if (bits > maxFrameBits) {
      formatMessage(message, size, "--protection: %s has %u-bit frames; deconvolve decodes at most %u", text, bits,
                    maxFrameBits);
      return parseFailed;
    }
  } else {
    formatMessage(message, size, "--protection: '%s' is no profile; %s", text, protectionForms);
    return parseFailed;
  }
  name.number = number;
  options.profile = name;
  options.protection = text;
  return parsedRun;
}

}  // namespace

// The frame limit comes from the same macro as the check on --bits. The defaults and the other
// limits are typed into the text, so a change in CurveOptions or parseOptions must be repeated
// here.
const char* helpText() {
  return "Usage: viterbi_curve [options]\n"
         "Bit and frame error rates over Eb/N0 for the reference library, the library under\n"
         "test (deconvolve and deconvolvePrecise) and an unquantised floating-point Viterbi\n"
         "decoder, beside uncoded BPSK.\n"
         "\n"
         "  --from DB          first Eb/N0 point in dB, -20 to 60 (default 0)\n"
         "  --to DB            last Eb/N0 point in dB, -20 to 60 (default 6)\n"
         "  --step DB          distance between points in dB (default 0.5): above 0, and\n"
         "                     at most 1000 points from --from to --to\n"
         "  --errors N         frame errors every decoder must reach at a point (default 100)\n"
         "  --frames M         at most this many frames a point (default 20000)\n"
         "  --bits N           information bits a frame, 1 to " CURVE_MAX_FRAME_BITS_TEXT " (default 3072)\n"
         "  --puncture PATTERN code bits sent (1) or not (0), four a step (default all sent,\n"
         "                     rate 1/4); repeated over the frame, e.g. 1110 for rate 1/3\n"
         "  --protection NAME  a DAB protection profile instead of --bits and --puncture:\n"
         "                     uep-N (UEP row N, 0 to 63), eep-LA-S or eep-LB-S (EEP level\n"
         "                     L 1 to 4, size S CU, e.g. eep-3A-48), fic-M (FIC, mode M 1 to\n"
         "                     4); frames of its size sent as it punctures them, at its code\n"
         "                     rate; under_test_precise is then the library's dabDecode\n"
         "  --seed S           seed of the frame generator, 0 to 4294967295 (default 0, the\n"
         "                     benchmark's)\n"
         "  --csv FILE         table of results (default curve.csv)\n"
         "  --svg FILE         plot of BER and FER (default curve.svg)\n"
         "  --help             this text\n"
         "\n"
         "Each point draws frames of its own, from --seed and its Eb/N0; at the benchmark's\n"
         "setting (3 dB, rate 1/4, 3072 bits, seed 0) the first 1000 are the benchmark's.\n"
         "CSV columns: ebn0_db,decoder,frames,bit_errors,frame_errors,ber,fer,mbit_per_s,\n"
         "ber_low,ber_high,fer_low,fer_high. The last four are 95 % intervals: FER by\n"
         "Wilson's score over frames; BER over frames (each frame's bit errors: mean plus\n"
         "and minus Student's t times its standard error), never narrower than Wilson's\n"
         "over bits. mbit_per_s: decoded Mbit/s in the decoder's own calls; the libraries'\n"
         "decoders are called one after the other on one thread while no other thread of\n"
         "the program runs, the unquantised decoder on every core at once.\n"
         "\n"
         "Exit status: 0 done, 1 bad arguments (also --csv and --svg naming one file), 2 a\n"
         "library cannot be bound, 3 an output file or standard output cannot be written.\n"
         "Nothing is written unless the arguments and both libraries are good. Each file is\n"
         "written under a new name in its folder, flushed to disk and renamed over FILE only\n"
         "when complete, with the mode (and, where the user may set it, the owner) of the\n"
         "FILE it replaces, so a failed or interrupted run (Ctrl-C, SIGTERM, SIGHUP, SIGPIPE\n"
         "from a reader that went away, the console closed) or a crash leaves the earlier\n"
         "files as they were; a FILE that is no regular file (a device, a FIFO, /dev/stdout)\n"
         "is written in place.\n";
}

// Only options that are given overwrite what the caller passed in, and a repeated option keeps its
// last value. --help returns at once and skips the final checks, but a bad argument before it
// fails first.
int parseOptions(int argc, const char* const* argv, CurveOptions& options, char* message, size_t size) {
  bool bitsGiven = false;
  for (int n = 1; n < argc; ++n) {
    const char* option = argv[n];
    if (strcmp(option, "--help") == 0) return parsedHelp;
    static const char* const valued[] = {"--from", "--to", "--step", "--errors", "--frames", "--bits",
                                         "--puncture", "--protection", "--seed", "--csv", "--svg"};
    bool known = false;
    for (const char* name : valued) known = known || strcmp(option, name) == 0;
    // The name is tested before its value is looked for, so an unknown option at the end is
    // reported as unknown and not as lacking a value.
    if (!known) return fail(message, size, "unknown option '%s'; --help lists the options", option);
    if (n + 1 >= argc) return fail(message, size, "%s needs a value", option);
    // The value is taken even when it starts with a dash, which --from -5 needs.
    const char* value = argv[++n];
    double number = 0.0;
    int64_t whole = 0;
    if (strcmp(option, "--from") == 0 || strcmp(option, "--to") == 0 || strcmp(option, "--step") == 0) {
      if (!readNumber(value, &number)) return fail(message, size, "%s: '%s' is not a number of dB", option, value);
      // The first letter after the dashes is enough to tell --from, --to and --step apart.
      if (option[2] == 'f') options.fromDb = number;
      else if (option[2] == 't') options.toDb = number;
      else options.stepDb = number;
    } else if (strcmp(option, "--errors") == 0) {
      if (!readWhole(value, 1, INT64_C(1000000000000), &whole))
        return fail(message, size, "--errors: '%s' is not a whole number from 1 to 10^12", value);
      options.errors = whole;
    } else if (strcmp(option, "--frames") == 0) {
      if (!readWhole(value, 1, INT64_C(1000000000000), &whole))
        return fail(message, size, "--frames: '%s' is not a whole number from 1 to 10^12", value);
      options.frames = whole;
    } else if (strcmp(option, "--bits") == 0) {
      if (!readWhole(value, 1, maxFrameBits, &whole))
        return fail(message, size, "--bits: '%s' is not a frame size from 1 to " CURVE_MAX_FRAME_BITS_TEXT " bits",
                    value);
      options.bits = static_cast<unsigned>(whole);
      // options.bits alone cannot show whether --bits was given, as the user may type the default;
      // the conflict with --protection needs this flag.
      bitsGiven = true;
    } else if (strcmp(option, "--puncture") == 0) {
      if (readPattern(value, options, message, size) != parsedRun) return parseFailed;
    } else if (strcmp(option, "--protection") == 0) {
      if (readProtection(value, options, message, size) != parsedRun) return parseFailed;
    } else if (strcmp(option, "--seed") == 0) {
      if (!readWhole(value, 0, UINT32_MAX, &whole))
        return fail(message, size, "--seed: '%s' is not a whole number from 0 to 4294967295", value);
      options.seed = static_cast<uint32_t>(whole);
    } else {
      // The list in `valued` leaves only --csv and --svg for this branch. A name added there
      // without a branch of its own would be taken for the SVG path.
      if (*value == '\0') return fail(message, size, "%s needs a file name", option);
      if (option[2] == 'c') options.csvPath = value;
      else options.svgPath = value;
    }
  }
  if (options.protection && (bitsGiven || options.pattern))
    return fail(message, size, "--protection %s sets the frame and its puncturing: not with %s", options.protection,
                bitsGiven ? "--bits" : "--puncture");
  // This must precede the test on the number of points, which divides by the step; a negative step
  // would also never carry the count past the end.
  if (options.stepDb <= 0.0) {
    char text[32];
    snprintf(text, sizeof text, "%g", options.stepDb);
    return fail(message, size, "--step must be above 0 dB, not %s", text);
  }
  const double ends[2] = {options.fromDb, options.toDb};
  for (int e = 0; e < 2; ++e) {
    if (ends[e] < lowestEbn0Db || ends[e] > highestEbn0Db) {
      char text[32];
      snprintf(text, sizeof text, "%g", ends[e]);
      return fail(message, size, e == 0 ? "--from %s dB is outside -20 to 60 dB" : "--to %s dB is outside -20 to 60 dB",
                  text);
    }
  }
  // Equal ends are allowed and give a sweep of one point.
  if (options.fromDb > options.toDb) {
    char from[32], to[32];
    snprintf(from, sizeof from, "%g", options.fromDb);
    snprintf(to, sizeof to, "%g", options.toDb);
    return fail(message, size, "--from %s dB is above --to %s dB", from, to);
  }
  // A step far too small is refused before the points are counted one by one, which
  // would take forever for it.
  if ((options.toDb - options.fromDb) / options.stepDb >= 2.0 * maxPoints || pointCount(options) > maxPoints) {
    char text[96];
    snprintf(text, sizeof text, "%g dB from %g to %g dB", options.stepDb, options.fromDb, options.toDb);
    return fail(message, size, "--step %s gives more than 1000 points", text);
  }
  // With --protection only the profile and its text are set by now; bits and keep still hold what
  // the caller passed in.
  return parsedRun;
}

double codeRate(const std::vector<uint8_t>& keep) {
  if (keep.empty()) return 0.25;
  unsigned kept = 0;
  for (uint8_t k : keep) kept += k;
  // 1110 spans one step and sends three bits, so the rate is 1/3; 11101000 spans two and sends
  // four, giving 1/2. The integer division is exact only for lengths that are multiples of 4, and
  // at least one bit must be kept.
  return static_cast<double>(keep.size() / 4) / kept;
}

double pointDb(const CurveOptions& options, unsigned k) {
  // Each point is computed from k and not by adding the step to the last point, so rounding errors
  // do not build up along the sweep.
  return round((options.fromDb + k * options.stepDb) * pointResolution) / pointResolution;
}

unsigned pointCount(const CurveOptions& options) {
  // The count starts at 1 because the first point always belongs to the sweep. From 0 to 6 by 0.5,
  // k = 12 gives 6 and k = 13 gives 6.5, so the result is 13. The half-unit tolerance keeps a last
  // point that differs from the end only by rounding.
  unsigned count = 1;
  while (pointDb(options, count) <= options.toDb + 0.5 / pointResolution) ++count;
  return count;
}

}  // namespace curve
