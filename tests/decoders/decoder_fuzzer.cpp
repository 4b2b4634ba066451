// libFuzzer target of both decoders: the variants of the suites' table
// (decoder_entries.h) that this processor can run, each of viterbi's table in a
// workspace of its own and the test-only emulated kernels, and the reference
// decoder's core, against the scalar models byte for byte;
// frames over the limit refused with nothing written. (The libraries bound by name
// are left out: clang links no sanitizer runtime into a shared library, so they
// do not link in this build.) The input:
//   bytes 0-1  the frame length field, little-endian (frameBitsOf)
//   byte 2     bits 0-1 how each symbol is written: one byte 0..255, two bytes as an
//              int16, four bytes as an int32, one byte as an int8; bits 2-5 how many
//              int32 the symbols lie past a 64-byte boundary
//   byte 3     bits 0-5 how many bytes the output lies past a 64-byte boundary
//   the rest   the symbols, repeated as often as the frame needs (none: all zero)
// Missing header bytes count as zero. A broken expectation prints what broke and
// aborts.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

#include "decoder/library_state.h"
#include "decoder/viterbi_decoder.h"
#include "decoder_entries.h"
#include "tests/model/precise_model.h"
#include "tests/model/viterbi_model.h"
#include "viterbi_contract.h"

namespace {

using decoders::DecoderEntry;

constexpr uint32_t limit = VITERBI_MAX_FRAME_BITS;
constexpr unsigned headerBytes = 4;
constexpr size_t guardBytes = 16;
constexpr uint8_t guard = 0xA5;

// Seven rounds of 0..limit take the field's values below 7 * (limit + 1); the
// rest are lengths over the limit: just over it, around 2^31 (negative as an
// int32) and the last ones below 2^32, where frameBits + 6 wraps around.
constexpr unsigned roundsInRange = 7;
static_assert(roundsInRange * (limit + 1) + 768 < 65536, "the field has room for every kind of length");
uint32_t frameBitsOf(unsigned field) {
  if (field < roundsInRange * (limit + 1)) return field % (limit + 1);
  const unsigned k = field - roundsInRange * (limit + 1);
  if (k < 512) return limit + 1 + k;
  if (k < 768) return 0x80000000u - 128 + (k - 512);
  return 0xFFFFFFFFu - (k - 768);
}

int32_t readSymbol(const uint8_t* bytes, unsigned form) {
  switch (form) {
    case 0:
      return bytes[0];
    case 1:
      return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    case 2:
      return static_cast<int32_t>(bytes[0] | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                                  uint32_t(bytes[3]) << 24);
    default:
      return static_cast<int8_t>(bytes[0]);
  }
}
constexpr unsigned formWidth[4] = {1, 2, 4, 1};

[[noreturn]] void broken(const DecoderEntry& entry, const char* decoder, uint32_t frameBits, const char* what) {
  fprintf(stderr, "decoder_fuzzer: %s (%s), frameBits %u: %s\n", entry.name.c_str(), decoder, frameBits, what);
  abort();
}

// A block of bytes that starts on a 64-byte boundary and is exactly as long as
// asked, so that AddressSanitizer reports any access past its end.
class AlignedBlock {
 public:
  explicit AlignedBlock(size_t bytes)
      : bytes_(static_cast<uint8_t*>(::operator new[](bytes ? bytes : 1, std::align_val_t(64)))) {}
  ~AlignedBlock() { ::operator delete[](bytes_, std::align_val_t(64)); }
  AlignedBlock(const AlignedBlock&) = delete;
  AlignedBlock& operator=(const AlignedBlock&) = delete;
  uint8_t* bytes() const { return bytes_; }

 private:
  uint8_t* bytes_;
};

// The symbols at the end of a block of their own, past a poisoned lead-in, so that
// AddressSanitizer reports any read outside them.
class SymbolBlock {
 public:
  SymbolBlock(const std::vector<int32_t>& symbols, unsigned leadIn)
      : block_(4 * (leadIn + symbols.size())), leadInBytes_(4 * leadIn) {
    if (!symbols.empty()) memcpy(block_.bytes() + leadInBytes_, symbols.data(), 4 * symbols.size());
    ASAN_POISON_MEMORY_REGION(block_.bytes(), leadInBytes_);
  }
  ~SymbolBlock() { ASAN_UNPOISON_MEMORY_REGION(block_.bytes(), leadInBytes_); }
  const int32_t* symbols() const { return reinterpret_cast<const int32_t*>(block_.bytes() + leadInBytes_); }

 private:
  AlignedBlock block_;
  size_t leadInBytes_;
};

// Runs every entry that can run here on the frame; each must return 0 and write
// exactly `expected`, or, with no expected bytes for a frame over the limit, refuse
// it and write nothing.
void runAll(const std::vector<DecoderEntry>& entries, const char* decoder, uint32_t frameBits,
            const SymbolBlock& symbols, int32_t symbolCount, bool inRange, const std::vector<uint8_t>& expected,
            unsigned outputOffset) {
  const size_t outputBytes = expected.size();
  const size_t before = 64 + outputOffset;  // guard bytes, and the output off the boundary
  const size_t blockBytes = before + outputBytes + guardBytes;
  const AlignedBlock block(blockBytes);
  uint8_t* const output = block.bytes();
  for (const DecoderEntry& entry : entries) {
    if (!entry.missing().empty()) continue;  // a variant this processor cannot run
    memset(output, guard, blockBytes);
    const int32_t status = entry.decode(frameBits, symbols.symbols(), symbolCount, output + before);
    for (size_t i = 0; i < blockBytes; ++i)
      if ((i < before || i >= before + outputBytes) && output[i] != guard)
        broken(entry, decoder, frameBits, "wrote outside its output bytes");
    if (inRange) {
      if (status == 2) broken(entry, decoder, frameBits, "its traceback differs from the portable one");
      if (status != 0) broken(entry, decoder, frameBits, "did not return 0");
      if (outputBytes > 0 && memcmp(output + before, expected.data(), outputBytes) != 0)
        broken(entry, decoder, frameBits, "output differs from the model's");
    } else if (status != entry.refusalStatus) {
      broken(entry, decoder, frameBits, "did not refuse the frame over the limit with its status");
    }
  }
}

// The exact decoders: the reference's core, then every variant.
const std::vector<DecoderEntry>& exactEntries() {
  static const std::vector<DecoderEntry> entries = [] {
    DecoderEntry reference;
    reference.name = "Reference_core";
    reference.model = decoders::Model::exact;
    reference.kind = decoders::Kind::library;  // the reference library's code, called directly
    reference.decode = [](uint32_t frameBits, const int32_t* symbols, int32_t, uint8_t* out) {
      return vesk::decodeFrame(frameBits, symbols, out);
    };
    reference.missing = [] { return std::string(); };
    reference.refusalStatus = 1;
    std::vector<DecoderEntry> list{reference};
    for (const DecoderEntry& entry : decoders::decoderEntries(decoders::Model::exact, decoders::Kind::variant))
      list.push_back(entry);
    return list;
  }();
  return entries;
}

// The precise decoders: every variant.
const std::vector<DecoderEntry>& preciseEntries() {
  static const std::vector<DecoderEntry> entries =
      decoders::decoderEntries(decoders::Model::precise, decoders::Kind::variant);
  return entries;
}

void listRunnable(const char* decoder, const std::vector<DecoderEntry>& entries) {
  fprintf(stderr, "decoder_fuzzer: %s:", decoder);
  for (const DecoderEntry& entry : entries)
    if (entry.missing().empty()) fprintf(stderr, " %s", entry.name.c_str());
  fprintf(stderr, "\n");
}

}  // namespace

// Before the first input: the reference's tables, and which decoders run here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!vesk::attachLibrary(vesk::systemPageAllocator)) {
    fprintf(stderr, "decoder_fuzzer: the reference's tables could not be made\n");
    abort();
  }
  listRunnable("exact", exactEntries());
  listRunnable("precise", preciseEntries());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t header[headerBytes] = {};
  for (size_t i = 0; i < size && i < headerBytes; ++i) header[i] = data[i];
  const uint32_t frameBits = frameBitsOf(header[0] | header[1] << 8);
  const unsigned form = header[2] & 3;
  const unsigned leadIn = (header[2] >> 2) & 15;
  const unsigned outputOffset = header[3] & 63;

  std::vector<int32_t> given;
  for (size_t at = headerBytes; at + formWidth[form] <= size; at += formWidth[form])
    given.push_back(readSymbol(data + at, form));

  const bool inRange = frameBits <= limit;
  std::vector<int32_t> symbols;
  std::vector<uint8_t> exact, precise;
  if (inRange) {
    // The whole frame, the given symbols repeated.
    symbols.resize(4 * size_t(frameBits + 6), 0);
    if (!given.empty())
      for (size_t i = 0; i < symbols.size(); ++i) symbols[i] = given[i % given.size()];
    exact.resize((frameBits + 7) / 8);
    precise.resize(exact.size());
    model::decode(frameBits, symbols.data(), exact.data());
    model::preciseDecode(frameBits, symbols.data(), precise.data());
  } else {
    // Only the given symbols, far fewer than such a frame holds: a decoder that
    // reads the frame before refusing it reads past them.
    symbols = given;
  }
  const SymbolBlock block(symbols, leadIn);
  const int32_t symbolCount = static_cast<int32_t>(symbols.size());
  runAll(exactEntries(), "exact", frameBits, block, symbolCount, inRange, exact, outputOffset);
  runAll(preciseEntries(), "precise", frameBits, block, symbolCount, inRange, precise, outputOffset);
  return 0;
}
