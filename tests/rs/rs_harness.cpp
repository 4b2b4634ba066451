// Guarded buffers: the output sits between guard bytes and is filled twice with
// different canaries, so that a written byte is told from an untouched one even
// when it happens to equal a canary.
#include "rs_harness.h"

#include <cstring>

#include "decoder/library_state.h"
#include "platform/platform.h"
#include "decoder/rs_check.h"
#include "rs_model.h"

namespace rstest {

namespace {

// Runs a superframe check and reports its result together with the bytes it wrote. Separate-output
// runs all pass through judge, which takes a plain function pointer and an opaque context, so an
// exported function and the model are measured by the same code. In-place runs fill one block
// only, since there the output area has to start out holding the received bytes. The two binders
// can return null and the runners call their argument without testing it, so a caller must check
// the pointer first.
constexpr size_t guardBytes = 32;
constexpr uint8_t canaries[2] = {0xA5, 0x5A};

// Drops the reserved argument so that the core function fits the pointer type of the export.
int32_t checkThroughCore(const uint8_t* superframe, intptr_t, uint32_t s, uint8_t* correctedData) {
  return vesk::checkSuperframe(superframe, s, correctedData);
}

using RawRun = int32_t (*)(const void* context, const uint8_t* superframe, uint32_t s, uint8_t* out);

struct ExportContext {
  RScheckSuperframeFunction check;
  intptr_t reserved;
};

int32_t runExport(const void* context, const uint8_t* superframe, uint32_t s, uint8_t* out) {
  const ExportContext* c = static_cast<const ExportContext*>(context);
  return c->check(superframe, c->reserved, s, out);
}

int32_t runModelRaw(const void*, const uint8_t* superframe, uint32_t s, uint8_t* out) {
  return rsmodel::checkSuperframe(superframe, s, out);
}

// With s = 2 the data covers 220 bytes and the whole output area 240, so offsets 220..239 count as
// guard along with the 32 bytes on either side.
Outcome judge(RawRun run, const void* context, const std::vector<uint8_t>& superframe, uint32_t s) {
  const size_t dataBytes = size_t(110) * s, totalBytes = size_t(120) * s;
  std::vector<uint8_t> runs[2];
  int32_t results[2];
  for (int r = 0; r < 2; ++r) {
    runs[r].assign(guardBytes + totalBytes + guardBytes, canaries[r]);
    results[r] = run(context, superframe.data(), s, runs[r].data() + guardBytes);
  }
  Outcome outcome;
  outcome.result = results[0];
  outcome.tidy = results[0] == results[1];
  outcome.data.resize(dataBytes);
  for (size_t b = 0; b < runs[0].size(); ++b) {
    // Both runs must still show their own canary. A written 0xA5 looks untouched in the first run,
    // but the second then holds 0xA5 instead of 0x5A.
    const bool untouched = runs[0][b] == canaries[0] && runs[1][b] == canaries[1];
    const bool inData = b >= guardBytes && b < guardBytes + dataBytes;
    if (inData) {
      if (!untouched && runs[0][b] != runs[1][b]) outcome.tidy = false;
      // The marker -1 lies outside 0..255, so it cannot be mistaken for a written byte; this is
      // why the entries are ints.
      outcome.data[b - guardBytes] = untouched ? unwritten : runs[0][b];
    } else if (!untouched) {
      outcome.tidy = false;
    }
  }
  return outcome;
}

}  // namespace

RScheckSuperframeFunction coreCheck() {
  // Evaluated once. Attaching is skipped if the tables are already there, and a failure is
  // remembered rather than retried.
  static const bool attached = vesk::gfTables || vesk::attachLibrary(vesk::systemPageAllocator);
  return attached ? checkThroughCore : nullptr;
}

RScheckSuperframeFunction loadedCheck() {
  static const RScheckSuperframeFunction bound = [] {
    platform::LibraryHandle library = platform::loadLibrary(platform::referenceLibraryFileName);
    return library ? reinterpret_cast<RScheckSuperframeFunction>(platform::findEntryPoint(library, "RScheckSuperframe"))
                   : nullptr;
  }();
  return bound;
}

const Implementation implementations[2] = {{"core", coreCheck}, {"loaded", loadedCheck}};

Outcome runSeparate(RScheckSuperframeFunction check, const std::vector<uint8_t>& superframe, uint32_t s,
                    intptr_t reserved) {
  const ExportContext context = {check, reserved};
  return judge(runExport, &context, superframe, s);
}

Outcome runModel(const std::vector<uint8_t>& superframe, uint32_t s) {
  return judge(runModelRaw, nullptr, superframe, s);
}

InPlaceOutcome runInPlace(RScheckSuperframeFunction check, const std::vector<uint8_t>& superframe, uint32_t s) {
  std::vector<uint8_t> block(guardBytes + superframe.size() + guardBytes, canaries[0]);
  // The test for empty matters because data() of an empty vector may be null, which memcpy does
  // not accept even for length zero.
  if (!superframe.empty()) memcpy(block.data() + guardBytes, superframe.data(), superframe.size());
  InPlaceOutcome outcome;
  outcome.result = check(block.data() + guardBytes, 0, s, block.data() + guardBytes);
  outcome.buffer.assign(block.begin() + guardBytes, block.end() - guardBytes);
  for (size_t b = 0; b < guardBytes; ++b)
    if (block[b] != canaries[0] || block[block.size() - 1 - b] != canaries[0]) outcome.tidy = false;
  return outcome;
}

// Offsets from 110 s on have no entry in the outcome, so the parity keeps its received values.
std::vector<uint8_t> expectedInPlace(const Outcome& separate, const std::vector<uint8_t>& superframe) {
  std::vector<uint8_t> expected = superframe;
  for (size_t b = 0; b < separate.data.size(); ++b)
    if (separate.data[b] != unwritten) expected[b] = static_cast<uint8_t>(separate.data[b]);
  return expected;
}

std::vector<int> dataOf(const std::vector<uint8_t>& superframe, uint32_t s) {
  return std::vector<int>(superframe.begin(), superframe.begin() + size_t(110) * s);
}

}  // namespace rstest
