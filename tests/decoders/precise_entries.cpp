// The entries of the precise suite.
#include "precise_entries.h"

#include <memory>

#include "tests/support/bound_library.h"
#include "tests/viterbi/emulated_variants.h"
#include "viterbi/cpu_caps.h"
#include "viterbi/precise_kernels.h"
#include "viterbi/variants.h"
#include "viterbi_dab.h"
#include "tests/support/test_workspace.h"

namespace decoders {

namespace {

// Turns each dot into an underscore, so "a.b" becomes "a_b": GoogleTest takes only letters, digits
// and underscores in parameter names.
std::string testName(std::string name) {
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
}

// The lambdas keep a reference to the variant, so it must outlive the entry and all its copies;
// the name is copied.
DecoderEntry preciseVariantEntry(const viterbi::Variant& variant, const std::string& name) {
  DecoderEntry entry;
  entry.name = testName(name);
  entry.kind = Kind::variant;
  // Held by shared_ptr because the lambda is copied with the entry: all copies decode in this one
  // workspace.
  auto workspace = std::make_shared<support::TestWorkspace>();
  entry.decode = [&variant, workspace](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
    return viterbi::decodePreciseWith(variant, workspace->workspace, frameBits, symbols, out);
  };
  entry.missing = [&variant]() -> std::string {
    // Leaves the required bits the processor lacks: 0b110 required with 0b010 present gives 0b100,
    // so the entry is reported missing.
    if ((variant.requiredCaps & ~viterbi::processorFeatures()) != 0)
      return std::string(variant.name) + " cannot run on this processor";
    return "";
  };
  entry.refusalStatus = 1;
  // The outer pointer is shared by copies of the entry; the inner one stays null until decodeLong
  // first runs, so entries that never decode long frames don't allocate the large workspace.
  auto longWorkspace = std::make_shared<std::unique_ptr<support::TestWorkspace>>();
  entry.decodeLong = [&variant, longWorkspace](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
    // Sized in steps, so the tail steps are added to the longest frame's bits.
    if (!*longWorkspace)
      *longWorkspace = std::make_unique<support::TestWorkspace>(VITERBI_DAB_MAX_FRAME_BITS + viterbi::tailSteps);
    return viterbi::decodeLongPreciseWith(variant, (*longWorkspace)->workspace, frameBits, symbols, out);
  };
  return entry;
}

// Leaves decodeLong unset, as only the variants' entries have one.
DecoderEntry shippedEntry() {
  const char* fileName = platform::libraryUnderTestFileName;
  DecoderEntry entry;
  entry.name = "ShippedLibrary";
  entry.kind = Kind::library;
  entry.decode = [fileName](uint32_t frameBits, const int32_t* symbols, int32_t symbolCount, uint8_t* out) {
    return support::boundLibrary(fileName).deconvolvePrecise(frameBits, symbols, symbolCount, out);
  };
  // Tells a library that did not load from one without the function. Decode calls the bound
  // function without either check, so ask this first.
  entry.missing = [fileName]() -> std::string {
    const support::BoundLibrary& library = support::boundLibrary(fileName);
    if (!library.handle) return std::string(fileName) + " not loaded";
    if (!library.deconvolvePrecise) return std::string(fileName) + " has no deconvolvePrecise";
    return "";
  };
  entry.refusalStatus = 1;
  return entry;
}

}  // namespace

const std::vector<DecoderEntry>& preciseEntries() {
  // Built once, on the first call; later calls return the same list, so references to it stay
  // valid.
  static const std::vector<DecoderEntry> entries = [] {
    std::vector<DecoderEntry> list;
    for (unsigned i = 0; i < viterbi::variantCount; ++i)
      list.push_back(preciseVariantEntry(viterbi::variants[i], viterbi::variants[i].name));
    // The emulated rows whose precise kernel is one of their own (AVX-512's).
    for (unsigned i = 0; i < viterbi::emulatedVariantCount; ++i)
      if (viterbi::emulatedVariants[i].preciseForward != viterbi::forwardPrecisePortable)
        list.push_back(preciseVariantEntry(viterbi::emulatedVariants[i], viterbi::emulatedVariants[i].name));
    list.push_back(shippedEntry());
    return list;
  }();
  return entries;
}

}  // namespace decoders
