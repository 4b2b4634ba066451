// A plain model of the superframe check, one codeword after another with its own
// field arithmetic (no tables), plus the encoder and word makers the tests need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace rsmodel {

constexpr unsigned codewordBytes = 120;
constexpr unsigned dataBytes = 110;
constexpr unsigned parityBytes = 10;

uint8_t multiply(uint8_t a, uint8_t b);
uint8_t power(uint8_t a, unsigned exponent);  // a^exponent, 0^0 = 1
uint8_t alphaPower(unsigned exponent);        // 2^exponent

// g(x) = (x + a^0)...(x + a^9), coefficient of x^n at index n.
std::vector<uint8_t> generator();
// The polynomial (highest power first) modulo g(x): ten bytes, x^9 first, in the
// order of parity bytes.
std::vector<uint8_t> remainder(std::vector<uint8_t> highFirst);
// Systematic RS(120,110): bytes 110..119 become the parity of bytes 0..109.
void encode(uint8_t codeword[codewordBytes]);
// S_j = r(a^j), j = 0..9, r_0 the coefficient of x^119.
void syndromes(const uint8_t codeword[codewordBytes], uint8_t s[parityBytes]);
// Berlekamp-Massey, ten iterations; returns the register length L.
unsigned berlekampMassey(const uint8_t s[parityBytes], uint8_t lambda[11]);
unsigned degree(const uint8_t lambda[11]);
// Roots q = 1..255 with lambda(a^q) = 0, the first `limit` of them.
std::vector<unsigned> chienRoots(const uint8_t lambda[11], unsigned limit);

// How a codeword is judged: lenient applies any locator whose roots are all
// found (a root on a shortened position changes nothing, a locator that ends as 1
// passes the word unchanged); strict also demands that the locator describe at
// most five errors inside the codeword (degree = register length <= 5, no root
// on a shortened position).
enum class Rule { lenient, strict };
// Decodes one codeword in place; the count or -1 (then the bytes are unchanged).
int decodeCodeword(uint8_t codeword[codewordBytes], Rule rule = Rule::strict);
// The whole call, codeword by codeword, under the strict rule.
int checkSuperframe(const uint8_t* superframe, uint32_t codewordCount, uint8_t* correctedData);

// Interleaving: codeword i of a superframe of s codewords.
std::vector<uint8_t> codewordOf(const std::vector<uint8_t>& superframe, uint32_t s, uint32_t i);
void putCodeword(std::vector<uint8_t>& superframe, uint32_t s, uint32_t i, const std::vector<uint8_t>& codeword);
// A superframe of s valid codewords with random data.
std::vector<uint8_t> validSuperframe(uint32_t s, std::mt19937& rng);
// The ten parity bytes whose XOR into a valid codeword gives it the syndromes s.
std::vector<uint8_t> parityForSyndromes(const uint8_t s[parityBytes]);

}  // namespace rsmodel
