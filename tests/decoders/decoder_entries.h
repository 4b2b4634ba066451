// Every decoder the suites run, in one table, each with the scalar model it is
// held to and the status it refuses a frame with. Of deconvolve: the reference
// library bound by name, each variant of viterbi's table called directly in a
// workspace of its own (its traceback checked against the portable one on every
// frame), the test-only emulated kernels and the shipped viterbi library bound by
// name. Of deconvolvePrecise: each row's precise kernel called directly (the
// portable row's is the portable one), the emulated AVX-512 kernel and the shipped
// library's export bound by name. A new decoder is one more entry.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/off_grid.h"

namespace decoders {

enum class Kind {
  library,  // a shipped library bound by name: its exports as a receiver calls them
  variant,  // one function of a dispatch table, called in the test's workspace
};

// Which decoding an entry is, and so which scalar model it matches byte for byte.
enum class Model {
  exact,    // deconvolve's: tests/model/viterbi_model.h
  precise,  // deconvolvePrecise's: tests/model/precise_model.h
};

struct DecoderEntry {
  std::string name;  // the test-name suffix: letters, digits and '_'
  Model model;
  Kind kind;
  support::DecodeCall decode;
  // Empty when the decoder can run here; else why not. A variant the processor
  // cannot run is skipped, a library that cannot be bound fails.
  std::function<std::string()> missing;
  // The status of a refused frame (above the limit): 1, or -1 for "any non-zero"
  // where the contract says no more (the reference).
  int refusalStatus;
  // A precise variant only: the same decoder in a workspace for DAB's longest
  // frames (VITERBI_DAB_MAX_FRAME_BITS), beyond the limit; else empty.
  support::DecodeCall decodeLong;
};

// How GoogleTest prints an entry in a failing test's name: by its name.
void PrintTo(const DecoderEntry& entry, std::ostream* out);

const std::vector<DecoderEntry>& decoderEntries();
// Only the entries of one model, or of one model and kind.
std::vector<DecoderEntry> decoderEntries(Model which);
std::vector<DecoderEntry> decoderEntries(Model which, Kind kind);

// The model's answer for a frame: ceil(frameBits / 8) bytes.
std::vector<uint8_t> modelBytes(Model which, unsigned frameBits, const std::vector<int32_t>& symbols);

}  // namespace decoders
