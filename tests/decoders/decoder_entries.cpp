// The table of the suites' decoders.
#include "decoder_entries.h"

#include <cstring>
#include <memory>
#include <vector>

#include "tests/model/precise_model.h"
#include "tests/support/bound_library.h"
#include "tests/support/test_workspace.h"
#include "tests/viterbi/emulated_variants.h"
#include "viterbi/cpu_caps.h"
#include "viterbi/precise_kernels.h"
#include "viterbi/variants.h"
#include "viterbi_dab.h"

namespace decoders {

namespace {

// Builds the table of decoders once and hands out selections of it. Two factories fill it: one
// wraps an export of a library bound by name, the other a row of a variant table together with its
// workspace. Both hide the difference behind closures, so a caller asks missing() first and calls
// decode only when the answer is empty. The selections are copies of entries, and copies of a
// variant share one workspace, so their decodes must not overlap in time.
std::string testName(std::string name) {
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

// A library bound by name and one of its exports; bound when the first test runs.
using Export = ViterbiDeconvolveFunction support::BoundLibrary::*;

// The closures look the library up on each call, so building the table binds nothing. They keep
// fileName and exportName as bare pointers, which must outlive the entry and its copies.
DecoderEntry libraryEntry(const std::string& name, Model which, const char* fileName, Export decoder,
                          const char* exportName, int refusalStatus) {
  DecoderEntry entry;
  entry.name = name;
  entry.model = which;
  entry.kind = Kind::library;
  entry.decode = [fileName, decoder](uint32_t frameBits, const int32_t* symbols, int32_t symbolCount, uint8_t* out) {
    return (support::boundLibrary(fileName).*decoder)(frameBits, symbols, symbolCount, out);
  };
  entry.missing = [fileName, decoder, exportName]() -> std::string {
    const support::BoundLibrary& library = support::boundLibrary(fileName);
    // Checked before the export, so the message tells a library that did not load from one that
    // lacks the function. decode checks neither.
    if (!library.handle) return std::string(fileName) + " not loaded";
    if (!(library.*decoder)) return std::string(fileName) + " has no " + exportName;
    return "";
  };
  entry.refusalStatus = refusalStatus;
  return entry;
}

// One variant of viterbi's table, in a workspace that the entry keeps.
DecoderEntry variantEntry(const viterbi::Variant& variant, Model which) {
  // The closures below hold the row by reference, so it must stay in place as long as the entry or
  // a copy lives.
  DecoderEntry entry;
  entry.name = testName(variant.name);
  entry.model = which;
  entry.kind = Kind::variant;
  entry.missing = [&variant]() -> std::string {
    // Keeps the required bits the processor lacks: required 0b110 with features 0b010 leaves
    // 0b100, so the row cannot run. A row requiring nothing passes everywhere.
    if ((variant.requiredCaps & ~viterbi::processorFeatures()) != 0)
      return std::string(variant.name) + " cannot run on this processor";
    return "";
  };
  // Differs from the 2 of a traceback mismatch, so a mismatch cannot pass for a refusal.
  entry.refusalStatus = 1;
  // Shared ownership because std::function needs a copyable closure, and copying an entry then
  // copies no buffers.
  auto workspace = std::make_shared<support::TestWorkspace>();
  if (which == Model::exact) {
    // Its own traceback checked against the portable one on the same decisions:
    // status 2 when they differ.
    entry.decode = [&variant, workspace](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
      const int32_t status = viterbi::decodeWith(variant, workspace->workspace, frameBits, symbols, out);
      // Leaves before the decisions are read. It also keeps a refused length near 2^32 away from
      // the rounding below, where frameBits + 7 would wrap.
      if (status != 0) return status;
      std::vector<uint8_t> portable((frameBits + 7) / 8);
      viterbi::traceBackPortable(frameBits, workspace->workspace.decisions, *variant.decisions, portable.data());
      // An empty frame has no bytes to compare and data() may be null, so it counts as a match
      // without calling memcmp.
      return portable.empty() || memcmp(portable.data(), out, portable.size()) == 0 ? 0 : 2;
    };
    return entry;
  }
  entry.decode = [&variant, workspace](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
    return viterbi::decodePreciseWith(variant, workspace->workspace, frameBits, symbols, out);
  };
  // The outer pointer is a slot shared by the entry's copies; the first long decode through any of
  // them fills it for all, and until then the large workspace costs nothing.
  auto longWorkspace = std::make_shared<std::unique_ptr<support::TestWorkspace>>();
  entry.decodeLong = [&variant, longWorkspace](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
    if (!*longWorkspace)
      *longWorkspace = std::make_unique<support::TestWorkspace>(VITERBI_DAB_MAX_FRAME_BITS + viterbi::tailSteps);
    return viterbi::decodeLongPreciseWith(variant, (*longWorkspace)->workspace, frameBits, symbols, out);
  };
  return entry;
}

}  // namespace

void PrintTo(const DecoderEntry& entry, std::ostream* out) { *out << entry.name; }

const std::vector<DecoderEntry>& decoderEntries() {
  static const std::vector<DecoderEntry> entries = [] {
    std::vector<DecoderEntry> list;
    list.push_back(libraryEntry("Reference", Model::exact, platform::referenceLibraryFileName,
                                &support::BoundLibrary::deconvolve, "deconvolve", -1));
    for (unsigned i = 0; i < viterbi::variantCount; ++i) list.push_back(variantEntry(viterbi::variants[i], Model::exact));
    for (unsigned i = 0; i < viterbi::emulatedVariantCount; ++i)
      list.push_back(variantEntry(viterbi::emulatedVariants[i], Model::exact));
    list.push_back(libraryEntry("ShippedLibrary", Model::exact, platform::libraryUnderTestFileName,
                                &support::BoundLibrary::deconvolve, "deconvolve", 1));

    for (unsigned i = 0; i < viterbi::variantCount; ++i)
      list.push_back(variantEntry(viterbi::variants[i], Model::precise));
    // The emulated rows whose precise kernel is one of their own (AVX-512's).
    for (unsigned i = 0; i < viterbi::emulatedVariantCount; ++i)
      if (viterbi::emulatedVariants[i].preciseForward != viterbi::forwardPrecisePortable)
        list.push_back(variantEntry(viterbi::emulatedVariants[i], Model::precise));
    // Repeats the name of the exact row. Test names must be unique within one instantiation, so
    // the two rows need to be instantiated apart, by model.
    list.push_back(libraryEntry("ShippedLibrary", Model::precise, platform::libraryUnderTestFileName,
                                &support::BoundLibrary::deconvolvePrecise, "deconvolvePrecise", 1));
    return list;
  }();
  return entries;
}

std::vector<DecoderEntry> decoderEntries(Model which) {
  std::vector<DecoderEntry> chosen;
  for (const DecoderEntry& entry : decoderEntries())
    if (entry.model == which) chosen.push_back(entry);
  return chosen;
}

std::vector<DecoderEntry> decoderEntries(Model which, Kind kind) {
  std::vector<DecoderEntry> chosen;
  for (const DecoderEntry& entry : decoderEntries(which))
    if (entry.kind == kind) chosen.push_back(entry);
  return chosen;
}

std::vector<uint8_t> modelBytes(Model which, unsigned frameBits, const std::vector<int32_t>& symbols) {
  if (which == Model::exact) return support::modelDecode(frameBits, symbols);
  // preciseDecode writes into the caller's buffer, so it is sized beforehand; modelDecode returns
  // its own vector.
  std::vector<uint8_t> out(support::outputBytesFor(frameBits), 0);
  model::preciseDecode(frameBits, symbols.data(), out.data());
  return out;
}

}  // namespace decoders
