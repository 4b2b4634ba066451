// Every decoder the shared decoder suite runs against the scalar model: the
// reference library bound by name, each variant of viterbi's table called
// directly in a workspace of its own (its traceback checked against the portable
// one on every frame), and the shipped viterbi library bound by name. A new
// decoder is one more entry in decoderEntries().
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

struct DecoderEntry {
  std::string name;  // the test-name suffix: letters, digits and '_'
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
// Only the entries of one kind.
std::vector<DecoderEntry> decoderEntries(Kind kind);

}  // namespace decoders
