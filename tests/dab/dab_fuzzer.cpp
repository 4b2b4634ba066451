// libFuzzer target of dabDepuncture and dabDecode: arbitrary profile fields,
// counts and values. Every call is either refused (1, nothing written) or done (0),
// and done exactly when the fuzzer's own reading of the rules says the fields
// agree; a done decode of up to 9216 bits equals dabDepuncture, deconvolvePrecise
// and dabEnergyDispersal one after the other. Buffers have the sizes passed (up to
// a bound that holds every frame's code bits), so the sanitizer sees any stray
// access; guard values after them must stay. A broken expectation aborts.
//
// Input: a form byte, then the profile (form 0: its 12 fields as they come;
// 1: a table's profile; 2: parts of a few blocks made to agree), a byte that
// may change one field by a little, the counts (each the frame's own plus a small
// step, or any 32-bit number), then the received values as 16-bit numbers,
// repeated as far as needed.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/library_entry.h"
#include "viterbi.h"
#include "viterbi_dab.h"

namespace {

void expect(bool condition) {
  if (!condition) abort();
}

struct Input {
  const uint8_t* data;
  size_t size, next = 0;
  uint8_t byte() { return next < size ? data[next++] : 0; }
  uint32_t word() {
    uint32_t w = 0;
    for (int b = 0; b < 4; ++b) w |= static_cast<uint32_t>(byte()) << (8 * b);
    return w;
  }
};

constexpr uint32_t maxFrameBits = VITERBI_DAB_MAX_FRAME_BITS;
constexpr size_t bufferBound = size_t(1) << 20;  // more than any frame's code bits or symbols
constexpr int32_t guardValue = -123456;
constexpr uint8_t guardByte = 0x5A;
// The profile's fields, all 32-bit: frameBits, transmittedBits, paddingBits,
// partCount, blocks[4], puncturing[4].
constexpr unsigned fieldCount = 12;
static_assert(sizeof(ViterbiDabProfile) == fieldCount * sizeof(uint32_t), "the profile is its fields");

// The rules, read apart from the library: parts 1..4 with blocks and a vector
// 1..24 each, frameBits 32 x the blocks and at most the limit, transmittedBits the
// parts' sent bits, the tail's 12 and the padding. 0 when they do not agree, else
// the sent code bits.
uint64_t sentBits(const ViterbiDabProfile& p) {
  if (p.partCount == 0 || p.partCount > 4) return 0;
  uint64_t bits = 0, sent = 12;
  for (uint32_t i = 0; i < p.partCount; ++i) {
    if (p.blocks[i] == 0 || p.puncturing[i] == 0 || p.puncturing[i] > 24) return 0;
    bits += 32ull * p.blocks[i];
    sent += 4ull * (8 + p.puncturing[i]) * p.blocks[i];
  }
  if (bits != p.frameBits || bits > maxFrameBits || sent + p.paddingBits != p.transmittedBits) return 0;
  return sent;
}

ViterbiDabProfile profileFrom(Input& in) {
  ViterbiDabProfile p{};
  switch (in.byte() % 3) {
    case 0: {
      uint32_t fields[fieldCount];
      for (uint32_t& f : fields) f = in.word();
      memcpy(&p, fields, sizeof p);
      break;
    }
    case 1: {
      static const uint32_t units[8] = {12, 8, 6, 4, 27, 21, 18, 15};
      const uint8_t kind = in.byte(), a = in.byte(), b = in.byte();
      int32_t status = 1;
      if (kind % 3 == 0) status = dabProfileUep(a % 64, &p);
      if (kind % 3 == 1) {
        const uint32_t level = a % 8, unit = units[level];
        status = dabProfileEep(level < 4 ? 'A' : 'B', level % 4 + 1, unit * (1 + b % (864 / unit)), &p);
      }
      if (kind % 3 == 2) status = dabProfileFic(1 + a % 4, &p);
      expect(status == 0);
      break;
    }
    default: {
      p.partCount = 1 + in.byte() % 4;
      p.paddingBits = in.byte() % 16;
      p.transmittedBits = 12 + p.paddingBits;
      for (uint32_t i = 0; i < p.partCount; ++i) {
        p.blocks[i] = 1 + in.byte() % 48;
        p.puncturing[i] = 1 + in.byte() % 24;
        p.frameBits += 32 * p.blocks[i];
        p.transmittedBits += 4 * (8 + p.puncturing[i]) * p.blocks[i];
      }
    }
  }
  const uint8_t change = in.byte();
  if (change & 1) {
    uint32_t fields[fieldCount];
    memcpy(fields, &p, sizeof p);
    fields[(change >> 1) % fieldCount] += static_cast<uint32_t>(static_cast<int8_t>(in.byte()));
    memcpy(&p, fields, sizeof p);
  }
  return p;
}

// The frame's own count plus a step of -2..2 (mostly 0), or any number.
uint32_t countFrom(Input& in, uint64_t own) {
  const uint8_t how = in.byte();
  if (how >= 0xF0) return in.word();
  const int64_t step = how % 8 < 5 ? 0 : static_cast<int64_t>(how % 5) - 2;
  return static_cast<uint32_t>(own + static_cast<uint64_t>(step));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool attached = onProcessAttach();
  expect(attached);
  Input in{data, size};
  const ViterbiDabProfile profile = profileFrom(in);
  const uint64_t symbols = 4ull * (static_cast<uint64_t>(profile.frameBits) + 6);
  const uint32_t receivedCount = countFrom(in, profile.transmittedBits);
  const uint32_t symbolCount = countFrom(in, symbols);
  const uint64_t sent = sentBits(profile);
  const bool good = sent != 0 && receivedCount == profile.transmittedBits;

  std::vector<int32_t> received(receivedCount < bufferBound ? receivedCount : bufferBound);
  for (size_t n = 0; n < received.size(); ++n) {
    const size_t at = in.next + 2 * (n % ((in.size - in.next) / 2 + 1));
    received[n] = static_cast<int16_t>(at + 1 < in.size ? data[at] | data[at + 1] << 8 : 0);
  }

  // dabDepuncture: exactly the frame's symbols, each 0..255, and nothing after.
  const size_t room = symbolCount < bufferBound ? symbolCount : bufferBound;
  std::vector<int32_t> out(room + 16, guardValue);
  const int32_t depunctured = dabDepuncture(&profile, received.data(), receivedCount, out.data(), symbolCount);
  expect(depunctured == (good && symbolCount >= symbols ? 0 : 1));
  const size_t written = depunctured == 0 ? static_cast<size_t>(symbols) : 0;
  for (size_t n = 0; n < out.size(); ++n) expect(n < written ? out[n] >= 0 && out[n] <= 255 : out[n] == guardValue);

  // dabDecode: done exactly when the profile and count are good.
  const size_t bytes = (profile.frameBits + 7) / 8;
  std::vector<uint8_t> decoded((good ? bytes : 0) + 16, guardByte);
  uint32_t errors = 0xFFFFFFFF;
  const int32_t status = dabDecode(&profile, received.data(), receivedCount, decoded.data(), &errors);
  expect(status == (good ? 0 : 1));
  if (status != 0) {
    expect(errors == 0xFFFFFFFF);
    for (uint8_t b : decoded) expect(b == guardByte);
    return 0;
  }
  expect(errors <= sent);
  for (size_t n = bytes; n < decoded.size(); ++n) expect(decoded[n] == guardByte);
  if (profile.frameBits <= VITERBI_MAX_FRAME_BITS && depunctured == 0) {
    std::vector<uint8_t> precise(bytes);
    expect(deconvolvePrecise(profile.frameBits, out.data(), static_cast<int32_t>(symbols), precise.data()) == 0);
    expect(dabEnergyDispersal(precise.data(), profile.frameBits) == 0);
    expect(memcmp(precise.data(), decoded.data(), bytes) == 0);
  }
  return 0;
}
