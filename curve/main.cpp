// viterbi_curve: bit and frame error rates over a range of Eb/N0 for the reference
// library, the library under test (both bound by file name, as the benchmark binds
// them) and an unquantised decoder of its own, beside uncoded BPSK; a table on the
// console, a CSV file and an SVG plot.
#include <stdio.h>

#include <vector>

#include "bench/measurement.h"
#include "options.h"
#include "platform/platform.h"
#include "report.h"
#include "svg_plot.h"
#include "sweep.h"

namespace {

using namespace curve;

// Exit statuses, as --help lists them.
constexpr int exitBadArguments = 1;
// Also the status when both libraries load but the profile named by --protection cannot be bound.
constexpr int exitNoLibrary = 2;
// Also covers a batch that runs out of memory and a standard output that cannot be written.
constexpr int exitNoFile = 3;

// The benchmark's channel: the point whose first 1000 frames are its frames.
constexpr double benchmarkEbn0Db = 3.0;
constexpr unsigned benchmarkBits = 3072;
constexpr uint32_t benchmarkSeed = 0;

// The function pointers are usable only while the handle is loaded, so main releases it after run
// has returned. Main zero-initialises both instances, which leaves deconvolvePrecise null for the
// reference.
struct BoundLibrary {
  platform::LibraryHandle handle;
  DeconvolveFunction deconvolve;
  DeconvolveFunction deconvolvePrecise;  // bound for the library under test only
};

// 0, or prints why the library cannot be used and returns non-zero. With
// `precise`, deconvolvePrecise is bound too.
int bindLibrary(const char* fileName, const char* role, bool precise, BoundLibrary& library) {
  // The loader's reason is taken at once, before another call can replace it.
  char reason[512];
  library.handle = platform::loadLibrary(fileName);
  if (!library.handle) {
    platform::describeLoaderFailure(reason, sizeof reason);
    fprintf(stderr, "viterbi_curve: cannot load the %s %s: %s\n", role, fileName, reason);
    return 1;
  }
  for (const char* name : {"deconvolve", "deconvolvePrecise"}) {
    // "deconvolve" has ten letters, so index 10 is its terminator, while in "deconvolvePrecise" it
    // is the 'P'. A change to either name has to keep this test true.
    const bool isPrecise = name[10] != '\0';
    if (isPrecise && !precise) break;
    DeconvolveFunction& entry = isPrecise ? library.deconvolvePrecise : library.deconvolve;
    entry = reinterpret_cast<DeconvolveFunction>(platform::findEntryPoint(library.handle, name));
    if (!entry) {
      platform::describeLoaderFailure(reason, sizeof reason);
      fprintf(stderr, "viterbi_curve: entry point '%s' not found in the %s %s: %s\n", name, role, fileName, reason);
      // A failed bind leaves nothing loaded from this library, so the caller releases only the
      // libraries it bound earlier.
      platform::releaseLibrary(library.handle);
      return 1;
    }
  }
  return 0;
}

// The profile --protection names, made by the library under test, with what the
// sweep needs of it: the code bits it sends (from dabDepuncture of values that
// all say 1: a sent bit keeps its 255) and the dispersal sequence (from
// dabEnergyDispersal of zeros). 0, or prints why not and returns non-zero.
int bindProtection(const CurveOptions& options, const BoundLibrary& library, ProtectionPath& path) {
  struct Entry {
    const char* name;
    void* address;
  } entries[6];
  // The order is fixed: the casts below pick each entry by its index, and a name moved here would
  // be called through the wrong function type.
  const char* names[6] = {"dabProfileUep", "dabProfileEep", "dabProfileFic", "dabDepuncture", "dabDecode",
                          "dabEnergyDispersal"};
  for (int n = 0; n < 6; ++n) {
    entries[n] = Entry{names[n], platform::findEntryPoint(library.handle, names[n])};
    if (!entries[n].address) {
      fprintf(stderr, "viterbi_curve: entry point '%s' not found in the library under test %s\n", names[n],
              platform::libraryUnderTestFileName);
      // Unlike bindLibrary, the failures here leave the library loaded; main releases both
      // handles.
      return 1;
    }
  }
  const ProtectionName& name = options.profile;
  ViterbiDabProfile& profile = path.profile;
  int32_t status = 1;
  if (name.kind == ProtectionName::uep)
    status = reinterpret_cast<ViterbiDabProfileUepFunction>(entries[0].address)(name.number, &profile);
  else if (name.kind == ProtectionName::eep)
    status = reinterpret_cast<ViterbiDabProfileEepFunction>(entries[1].address)(name.option, name.number, name.sizeCu,
                                                                               &profile);
  else
    status = reinterpret_cast<ViterbiDabProfileFicFunction>(entries[2].address)(name.number, &profile);
  // Whole bytes are required because the dispersal sequence is sized as frameBits / 8: a frame of
  // 3070 bits would get 383 bytes, with no room for its last 6 bits.
  if (status != 0 || profile.frameBits == 0 || profile.frameBits > bench::maxInformationBits ||
      profile.frameBits % 8 != 0) {
    fprintf(stderr, "viterbi_curve: the library under test %s gives no usable profile %s\n",
            platform::libraryUnderTestFileName, options.protection);
    return 1;
  }
  // Four code bits for each step, with six tail steps of the K=7 code after the frame: 3072 bits
  // make 4 * 3078 = 12312 symbols.
  const uint32_t symbolCount = 4 * (profile.frameBits + 6);
  std::vector<int32_t> ones(profile.transmittedBits, 255), symbols(symbolCount);
  // Dispersal adds its sequence to the data modulo 2, so zeroed bytes come back as the sequence
  // itself. They must be zero before the call below.
  path.sequence.assign(profile.frameBits / 8, 0);
  if (reinterpret_cast<ViterbiDabDepunctureFunction>(entries[3].address)(&profile, ones.data(), profile.transmittedBits,
                                                                         symbols.data(), symbolCount) != 0 ||
      reinterpret_cast<ViterbiDabEnergyDispersalFunction>(entries[5].address)(path.sequence.data(),
                                                                              profile.frameBits) != 0) {
    fprintf(stderr, "viterbi_curve: the library under test %s refuses its own profile %s\n",
            platform::libraryUnderTestFileName, options.protection);
    return 1;
  }
  path.keep.resize(symbolCount);
  for (uint32_t n = 0; n < symbolCount; ++n) {
    // The mask covers all symbolCount positions, and sentPositions lists the kept ones in
    // ascending order. Its size is the number of code bits sent, from which describeCode and run
    // compute the rate.
    path.keep[n] = symbols[n] == 255;
    if (path.keep[n]) path.sentPositions.push_back(n);
  }
  // This pointer leads into the library under test, so the path must not be used for decoding
  // after that library is released.
  path.decode = reinterpret_cast<ViterbiDabDecodeFunction>(entries[4].address);
  return 0;
}

// Euclid's method; when a is smaller than b the first call merely swaps them. It returns 0 only if
// both are 0.
unsigned greatestCommonDivisor(unsigned a, unsigned b) { return b == 0 ? a : greatestCommonDivisor(b, a % b); }

// "rate 1/4", "punctured 1110, rate 1/3" or "protection uep-35, 6140 code bits, rate 0.500".
void describeCode(const CurveOptions& options, const ProtectionPath* protection, char* text, size_t size) {
  // A protection profile takes precedence over a puncturing pattern, as it does in run.
  if (protection) {
    snprintf(text, size, "protection %s, %zu code bits, rate %.3f", options.protection,
             protection->sentPositions.size(),
             static_cast<double>(protection->profile.frameBits) / static_cast<double>(protection->sentPositions.size()));
    return;
  }
  if (options.keep.empty()) {
    snprintf(text, size, "rate 1/4");
    return;
  }
  // Each step of the code has four pattern entries, and summing them counts the kept bits because
  // a kept entry is 1. The pattern 11001100 has 2 steps and 4 kept bits, so g is 2 and the text
  // says rate 1/2.
  unsigned steps = static_cast<unsigned>(options.keep.size() / 4), kept = 0;
  for (uint8_t k : options.keep) kept += k;
  unsigned g = greatestCommonDivisor(steps, kept);
  snprintf(text, size, "punctured %s, rate %u/%u", options.pattern, steps / g, kept / g);
}

bool isBenchmarkSetting(const CurveOptions& options, double ebn0Db) {
  // The comparison of the doubles is exact, so a sweep qualifies only if pointDb yields precisely
  // 3.0 for one of its points; 3.01 dB does not count.
  return ebn0Db == benchmarkEbn0Db && options.bits == benchmarkBits && options.keep.empty() && !options.protection &&
         options.seed == benchmarkSeed;
}

void printBenchmarkLines(const PointResult& point) {
  printf("\nThe benchmark's 1000 frames (%g dB, rate 1/4, %u bits, seed %u):\n", benchmarkEbn0Db, benchmarkBits,
         benchmarkSeed);
  for (int d = 0; d < decoderCount; ++d) {
    char line[160];
    bench::formatBerLine(line, sizeof line, point.benchmarkBitErrors[d], point.benchmarkFrameErrors[d]);
    printf("%-12s %s", decoderNames[d], line);
  }
}

// Opens both outputs before the sweep, so that a folder that cannot take them is
// known at once; prints why not and returns non-zero.
int beginOutputs(const CurveOptions& options, platform::OutputFile& csv, platform::OutputFile& svg) {
  if (platform::beginOutput(options.csvPath, csv) != 0) {
    fprintf(stderr, "viterbi_curve: cannot write %s\n", options.csvPath);
    return 1;
  }
  if (platform::beginOutput(options.svgPath, svg) != 0) {
    fprintf(stderr, "viterbi_curve: cannot write %s\n", options.svgPath);
    // The CSV output has already been begun, so it must be given up when the SVG cannot be.
    platform::abandonOutput(csv);
    return 1;
  }
  return 0;
}

// Opens the outputs, fills one setup, sweeps the points in order, prints the table and then writes
// both files. Returns 0 or exitNoFile, and leaves both libraries loaded for main to release. With
// a protection profile, options.bits must already hold the profile's frame length.
int run(const CurveOptions& options, DeconvolveFunction reference, const BoundLibrary& underTest,
        const ProtectionPath* protection) {
  platform::OutputFile csv, svg;
  if (beginOutputs(options, csv, svg) != 0) return exitNoFile;

  SweepSetup setup{};
  const std::vector<uint8_t>& keep = protection ? protection->keep : options.keep;
  // The channel keeps a raw pointer into the mask, so options and protection must stay alive and
  // unchanged during the sweep. An empty mask is passed as null with a count of 0, the unpunctured
  // rate 1/4.
  setup.channel = bench::ChannelSettings{options.bits, 0.0, keep.empty() ? nullptr : keep.data(),
                                         static_cast<unsigned>(keep.size())};
  // Information bits over code bits actually sent: 3072 bits in 6140 code bits give 0.500.
  setup.rate = protection ? static_cast<double>(options.bits) / static_cast<double>(protection->sentPositions.size())
                          : codeRate(options.keep);
  setup.protection = protection;
  setup.seed = options.seed;
  setup.errorTarget = options.errors;
  setup.frameLimit = options.frames;
  setup.libraries[0] = reference;
  setup.libraries[1] = underTest.deconvolve;
  setup.libraries[2] = underTest.deconvolvePrecise;
  setup.threads = platform::processorCount();

  char code[96];
  describeCode(options, protection, code, sizeof code);
  const unsigned count = pointCount(options);
  printf("viterbi_curve: %u points from %g to %g dB, %u-bit frames, %s, seed %u,\n"
         "until %lld frame errors for every decoder or %lld frames a point, %u threads\n\n",
         count, pointDb(options, 0), pointDb(options, count - 1), options.bits, code, options.seed,
         static_cast<long long>(options.errors), static_cast<long long>(options.frames), setup.threads);
  // Progress goes to stderr, so the heading is flushed first to come out ahead of it when both
  // streams share a destination.
  fflush(stdout);

  std::vector<PointResult> points(count);
  const double secondsPerTick = 1.0 / static_cast<double>(platform::counterFrequency());
  int64_t sweepStart = platform::counterNow();
  for (unsigned k = 0; k < count; ++k) {
    double db = pointDb(options, k);
    // One setup serves every point, so both fields are set anew each time; otherwise the
    // benchmark's frame minimum would carry over to the points after it.
    setup.benchmarkFrames = isBenchmarkSetting(options, db);
    setup.frameMinimum = setup.benchmarkFrames ? benchmarkFrames : 0;
    // Left without a newline: the summary after runPoint completes the line, and the out-of-memory
    // message starts with a newline to get off it.
    fprintf(stderr, "point %u/%u, %5.2f dB: ", k + 1, count, db);
    fflush(stderr);
    int64_t start = platform::counterNow();
    if (runPoint(setup, db, points[k]) != 0) {
      fprintf(stderr, "\nviterbi_curve: out of memory for the frames of a batch\n");
      // Both outputs are abandoned, even though earlier points succeeded, so a partial sweep is
      // not written.
      platform::abandonOutput(csv);
      platform::abandonOutput(svg);
      return exitNoFile;
    }
    const PointResult& p = points[k];
    fprintf(stderr, "%lld frames, frame errors %lld / %lld / %lld / %lld, %.1f s\n",
            static_cast<long long>(p.frames), static_cast<long long>(p.tally[referenceDecoder].frameErrors),
            static_cast<long long>(p.tally[underTestDecoder].frameErrors),
            static_cast<long long>(p.tally[underTestPreciseDecoder].frameErrors),
            static_cast<long long>(p.tally[unquantisedDecoder].frameErrors),
            static_cast<double>(platform::counterNow() - start) * secondsPerTick);
  }
  double sweepSeconds = static_cast<double>(platform::counterNow() - sweepStart) * secondsPerTick;

  printTable(stdout, points, options.bits);
  for (unsigned k = 0; k < count; ++k)
    if (isBenchmarkSetting(options, points[k].ebn0Db) && points[k].hasBenchmarkFrames) printBenchmarkLines(points[k]);

  char title[160];
  snprintf(title, sizeof title, "DAB K=7 code, %s, %u-bit frames, seed %u", code, options.bits, options.seed);
  // Both written out before either replaces its target, so that a full disk leaves
  // the earlier pair as it was; the table first, for a target that is standard output.
  fflush(stdout);
  bool written = writeCsv(csv.file, points, options.bits) == 0 && writeSvg(svg.file, points, options.bits, title) == 0;
  // Buffered data may fail only when it is flushed, so a full disk has to be found here, while
  // both outputs can still be abandoned.
  written = written && fflush(csv.file) == 0 && fflush(svg.file) == 0;
  if (!written) {
    platform::abandonOutput(csv);
    platform::abandonOutput(svg);
  } else {
    written = platform::finishOutput(csv) == 0;
    // The call stands before the && so that the SVG is finished even when the CSV was not; the
    // other way round, a failed CSV would skip it.
    written = platform::finishOutput(svg) == 0 && written;
  }
  if (!written) {
    fprintf(stderr, "viterbi_curve: writing %s or %s failed\n", options.csvPath, options.svgPath);
    return exitNoFile;
  }
  printf("\nSweep took %.1f s. Wrote %s and %s.\n", sweepSeconds, options.csvPath, options.svgPath);
  // The flush reports only what was still buffered, while ferror remembers a failure of an earlier
  // write, such as one during the table.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "viterbi_curve: standard output could not be written\n");
    return exitNoFile;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Must come before any file is opened: with a standard stream closed, a new file could take its
  // descriptor and receive the program's messages.
  platform::openMissingStandardStreams();
  CurveOptions options;
  char message[512];
  int parsed = parseOptions(argc, argv, options, message, sizeof message);
  if (parsed == parsedHelp) {
    fputs(helpText(), stdout);
    return fflush(stdout) != 0 || ferror(stdout) ? exitNoFile : 0;
  }
  if (parsed == parseFailed) {
    fprintf(stderr, "viterbi_curve: %s\n", message);
    return exitBadArguments;
  }
  // Checked before run begins either output, since two outputs with one target would leave only
  // the one finished last.
  if (platform::sameFile(options.csvPath, options.svgPath)) {
    fprintf(stderr, "viterbi_curve: --csv %s and --svg %s are the same file\n", options.csvPath, options.svgPath);
    return exitBadArguments;
  }

  BoundLibrary underTest{}, reference{};
  if (bindLibrary(platform::libraryUnderTestFileName, "library under test", true, underTest) != 0)
    return exitNoLibrary;
  if (bindLibrary(platform::referenceLibraryFileName, "reference library", false, reference) != 0) {
    platform::releaseLibrary(underTest.handle);
    return exitNoLibrary;
  }
  ProtectionPath protection{};
  if (options.protection) {
    if (bindProtection(options, underTest, protection) != 0) {
      platform::releaseLibrary(reference.handle);
      platform::releaseLibrary(underTest.handle);
      return exitNoLibrary;
    }
    // The profile dictates the frame length, so it replaces whatever the options held before run
    // uses it for the channel, the rate, the table and the plot.
    options.bits = protection.profile.frameBits;
  }
  // Ctrl-C, SIGTERM or a closed console leave the earlier results and nothing else.
  platform::setInterruptionCleanup(platform::removeUnfinishedOutputs);
  int status = run(options, reference.deconvolve, underTest, options.protection ? &protection : nullptr);
  // Only now can the libraries go: run calls into both of them through the pointers taken at
  // binding.
  platform::releaseLibrary(reference.handle);
  platform::releaseLibrary(underTest.handle);
  return status;
}
