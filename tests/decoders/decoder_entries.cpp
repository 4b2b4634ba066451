// The decoder entries of the shared suite.
#include "decoder_entries.h"

#include <cstring>
#include <memory>
#include <vector>

#include "tests/support/bound_library.h"
#include "viterbi/cpu_caps.h"
#include "tests/viterbi/emulated_variants.h"
#include "viterbi/variants.h"
#include "tests/support/test_workspace.h"

namespace decoders {

namespace {

std::string testName(std::string name) {
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

// A library bound by name; the decoder is bound when the first test runs.
DecoderEntry libraryEntry(const std::string& name, const char* fileName, int refusalStatus) {
  DecoderEntry entry;
  entry.name = name;
  entry.kind = Kind::library;
  entry.decode = [fileName](uint32_t frameBits, const int32_t* symbols, int32_t symbolCount, uint8_t* out) {
    return support::boundLibrary(fileName).deconvolve(frameBits, symbols, symbolCount, out);
  };
  entry.missing = [fileName]() -> std::string {
    const support::BoundLibrary& library = support::boundLibrary(fileName);
    if (!library.handle) return std::string(fileName) + " not loaded";
    if (!library.deconvolve) return std::string(fileName) + " has no deconvolve";
    return "";
  };
  entry.refusalStatus = refusalStatus;
  return entry;
}

// One variant of viterbi's table, in a workspace that the entry keeps.
DecoderEntry variantEntry(const viterbi::Variant& variant) {
  DecoderEntry entry;
  entry.name = testName(variant.name);
  entry.kind = Kind::variant;
  auto workspace = std::make_shared<support::TestWorkspace>();
  // Its own traceback checked against the portable one on the same decisions:
  // status 2 when they differ.
  entry.decode = [&variant, workspace](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
    const int32_t status = viterbi::decodeWith(variant, workspace->workspace, frameBits, symbols, out);
    if (status != 0) return status;
    std::vector<uint8_t> portable((frameBits + 7) / 8);
    viterbi::traceBackPortable(frameBits, workspace->workspace.decisions, *variant.decisions, portable.data());
    return portable.empty() || memcmp(portable.data(), out, portable.size()) == 0 ? 0 : 2;
  };
  entry.missing = [&variant]() -> std::string {
    if ((variant.requiredCaps & ~viterbi::processorFeatures()) != 0)
      return std::string(variant.name) + " cannot run on this processor";
    return "";
  };
  entry.refusalStatus = 1;
  return entry;
}

}  // namespace

void PrintTo(const DecoderEntry& entry, std::ostream* out) { *out << entry.name; }

const std::vector<DecoderEntry>& decoderEntries() {
  static const std::vector<DecoderEntry> entries = [] {
    std::vector<DecoderEntry> list;
    list.push_back(libraryEntry("Reference", platform::referenceLibraryFileName, -1));
    for (unsigned i = 0; i < viterbi::variantCount; ++i) list.push_back(variantEntry(viterbi::variants[i]));
    for (unsigned i = 0; i < viterbi::emulatedVariantCount; ++i)
      list.push_back(variantEntry(viterbi::emulatedVariants[i]));
    list.push_back(libraryEntry("ShippedLibrary", platform::libraryUnderTestFileName, 1));
    return list;
  }();
  return entries;
}

std::vector<DecoderEntry> decoderEntries(Kind kind) {
  std::vector<DecoderEntry> ofKind;
  for (const DecoderEntry& entry : decoderEntries())
    if (entry.kind == kind) ofKind.push_back(entry);
  return ofKind;
}

}  // namespace decoders
