// The transmitter: bits are plain vectors of 0 and 1, one a byte, and every
// table is written as the coding facts give it.
#include "dab_transmitter.h"

#include <cstdlib>

#include "tests/model/viterbi_model.h"

namespace dabtest {

namespace {

// PI_1 .. PI_24 as the facts write them, v0 the most significant bit.
const char* const vectorTexts[24] = {"C8888888", "C888C888", "C8C8C888", "C8C8C8C8", "CCC8C8C8", "CCC8CCC8",
                                     "CCCCCCC8", "CCCCCCCC", "ECCCCCCC", "ECCCECCC", "ECECECCC", "ECECECEC",
                                     "EEECECEC", "EEECEEEC", "EEEEEEEC", "EEEEEEEE", "FEEEEEEE", "FEEEFEEE",
                                     "FEFEFEEE", "FEFEFEFE", "FFFEFEFE", "FFFEFFFE", "FFFFFFFE", "FFFFFFFF"};
// One flag for each of the 6 x 4 tail code bits: the first two of every four are sent, 12 in all.
const char* const tailText = "110011001100110011001100";

}  // namespace

std::vector<uint8_t> sentFlags(const ViterbiDabProfile& profile) {
  std::vector<uint8_t> flags;
  for (uint32_t i = 0; i < profile.partCount; ++i) {
    // PI_1 sits at index 0, so puncturing must be 1 to 24; a 0 would read before the table.
    const unsigned long vector = strtoul(vectorTexts[profile.puncturing[i] - 1], nullptr, 16);
    // Each block gives 4 x 32 = 128 flags, the code bits of 32 information bits. PI_1 has 9 ones,
    // so such a block sends 36 of them.
    for (uint32_t block = 0; block < profile.blocks[i]; ++block)
      for (int quarter = 0; quarter < 4; ++quarter)
        for (int j = 0; j < 32; ++j) flags.push_back(static_cast<uint8_t>((vector >> (31 - j)) & 1));
  }
  for (const char* c = tailText; *c; ++c) flags.push_back(*c == '1');
  return flags;
}

std::vector<uint8_t> dispersalSequence(size_t count) {
  std::vector<uint8_t> q(9, 1);  // q[i + 9] = p(i)
  // With the offset of nine, q[i] is p(i - 9) and q[i + 4] is p(i - 5). p(0) to p(4) are 1 ^ 1 =
  // 0; p(5) is the first to use a computed value, 1 ^ p(0) = 1.
  for (size_t i = 0; i < count; ++i) q.push_back(q[i] ^ q[i + 4]);
  return std::vector<uint8_t>(q.begin() + 9, q.end());
}

uint16_t fibCrc(const uint8_t* bytes, size_t count) {
  // Long division of the message bits (after the register's start value) by the
  // generator 1 0001 0000 0010 0001, one message bit at a time.
  uint32_t reg = 0xFFFF;
  for (size_t n = 0; n < 8 * count; ++n) {
    const uint32_t in = (bytes[n / 8] >> (7 - n % 8)) & 1;
    const uint32_t out = (reg >> 15) & 1;
    reg = (reg << 1) & 0xFFFF;
    // The message bit meets the bit leaving the register, so no 16 zero bits need to follow the
    // message. The generator's top term is that outgoing bit, which leaves only bits 12, 5 and 0
    // to flip.
    if (out ^ in) reg ^= (1u << 12) | (1u << 5) | 1u;
  }
  return static_cast<uint16_t>(reg);
}

std::vector<uint8_t> punctured(const ViterbiDabProfile& profile, const std::vector<uint8_t>& dispersedBits,
                               std::mt19937& rng) {
  const std::vector<uint8_t> code = model::encode(dispersedBits);
  const std::vector<uint8_t> flags = sentFlags(profile);
  std::vector<uint8_t> sent;
  for (size_t n = 0; n < code.size() && n < flags.size(); ++n)
    if (flags[n]) sent.push_back(code[n]);
  // Padding comes last, so the code bits keep their positions and error counting can leave out the
  // final paddingBits values.
  for (uint32_t n = 0; n < profile.paddingBits; ++n) sent.push_back(static_cast<uint8_t>(rng() & 1));
  return sent;
}

Transmission transmit(const ViterbiDabProfile& profile, std::mt19937& rng) {
  std::vector<uint8_t> bits;
  // The information bits are drawn before the padding, so a given generator state yields the same
  // frame.
  for (uint32_t n = 0; n < profile.frameBits; ++n) bits.push_back(static_cast<uint8_t>(rng() & 1));
  return transmit(profile, bits, rng);
}

Transmission transmit(const ViterbiDabProfile& profile, const std::vector<uint8_t>& informationBits,
                      std::mt19937& rng) {
  Transmission t;
  t.informationBits = informationBits;
  t.packedBits = pack(t.informationBits);
  const std::vector<uint8_t> sequence = dispersalSequence(profile.frameBits);
  for (uint32_t n = 0; n < profile.frameBits; ++n) t.dispersedBits.push_back(t.informationBits[n] ^ sequence[n]);
  t.sentBits = punctured(profile, t.dispersedBits, rng);
  return t;
}

std::vector<int32_t> cleanValues(const std::vector<uint8_t>& bits, int32_t one, int32_t zero) {
  std::vector<int32_t> values;
  for (uint8_t bit : bits) values.push_back(bit ? one : zero);
  return values;
}

std::vector<int32_t> noisyValues(const std::vector<uint8_t>& bits, double sigma, std::mt19937& rng) {
  std::normal_distribution<double> noise(0.0, sigma);
  std::vector<int32_t> values;
  // A 1 is centred on 159.5 and a 0 on 95.5, either side of the hard decision at above 127. A 0 is
  // thus received wrongly once its noise reaches 32.5, giving 128.
  for (uint8_t bit : bits) values.push_back(static_cast<int32_t>((bit ? 32.0 : -32.0) + noise(rng) + 127.5));
  return values;
}

std::vector<uint8_t> pack(const std::vector<uint8_t>& bits) { return model::pack(bits); }

std::vector<uint8_t> unpack(const std::vector<uint8_t>& bytes, size_t count) {
  std::vector<uint8_t> bits;
  // Bit 9, for example, is byte 1 shifted right by 6. The caller must keep count within 8 x
  // bytes.size().
  for (size_t n = 0; n < count; ++n) bits.push_back((bytes[n / 8] >> (7 - n % 8)) & 1);
  return bits;
}

}  // namespace dabtest
