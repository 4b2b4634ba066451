// The model is the textbook decoder step by step: syndromes by Horner over the
// whole word, every q from 1 to 255 in the Chien search, the shortened positions
// checked at Forney's step, products by shift and add (tabulated once).
#include "rs_model.h"

#include <utility>

namespace rsmodel {

namespace {

// Implements encoding, decoding and interleaving over the 256-element field reduced by 0x11D, with
// every product resting on this function. Decoding turns a word into syndromes, those into a
// locator polynomial, its roots into byte positions, and finally computes the value to XOR at each
// position. The superframe check gathers one interleaved codeword at a time, decodes a copy and
// writes back its data bytes. Polynomials are stored lowest power first inside the decoder,
// whereas codewords and the input of the division run from the highest power down.
uint8_t shiftAndAdd(uint8_t a, uint8_t b) {
  unsigned x = a, product = 0;
  for (unsigned bit = 0; bit < 8; ++bit) {
    if (b >> bit & 1) product ^= x;
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  return static_cast<uint8_t>(product);
}

// All products, made once by shift and add (64 KiB): fast enough for the
// fuzzer, and independent of the library's tables.
const uint8_t* productTable() {
  // The static vector is filled on the first call and lives until the program ends, so the
  // returned pointer stays valid.
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> products(256 * 256);
    for (unsigned a = 0; a < 256; ++a)
      for (unsigned b = 0; b < 256; ++b)
        products[a * 256 + b] = shiftAndAdd(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
    return products;
  }();
  return table.data();
}

}  // namespace

uint8_t multiply(uint8_t a, uint8_t b) { return productTable()[a * 256u + b]; }

uint8_t power(uint8_t a, unsigned exponent) {
  uint8_t result = 1;
  for (unsigned i = 0; i < exponent; ++i) result = multiply(result, a);
  return result;
}

uint8_t alphaPower(unsigned exponent) {
  static const std::vector<uint8_t> powers = [] {
    std::vector<uint8_t> table(255);
    for (unsigned i = 0; i < 255; ++i) table[i] = power(2, i);
    return table;
  }();
  // The powers of 2 repeat after 255 steps, so exponent 255 gives 1 and 256 gives 2; callers may
  // pass sums and products unreduced.
  return powers[exponent % 255];
}

namespace {

// A non-zero a satisfies a^255 = 1, which makes a^254 its inverse. Zero has none and yields 0, so
// callers pass non-zero values.
uint8_t inverse(uint8_t a) { return power(a, 254); }

uint8_t evaluate(const uint8_t* coefficients, unsigned count, uint8_t x) {  // low power first
  uint8_t value = 0;
  for (unsigned n = count; n-- > 0;) value = static_cast<uint8_t>(multiply(value, x) ^ coefficients[n]);
  return value;
}

}  // namespace

std::vector<uint8_t> generator() {
  std::vector<uint8_t> g(parityBytes + 1, 0);
  g[0] = 1;
  for (unsigned i = 0; i < parityBytes; ++i) {
    const uint8_t root = alphaPower(i);
    // Multiplies by (x + root) in place. Going downwards keeps g[j - 1] at its old value until it
    // has been used. After roots 1 and 2 the coefficients are 2, 3, 1, that is x^2 + 3x + 2.
    for (unsigned j = i + 1; j > 0; --j) g[j] = static_cast<uint8_t>(g[j - 1] ^ multiply(g[j], root));
    g[0] = multiply(g[0], root);
  }
  return g;
}

std::vector<uint8_t> remainder(std::vector<uint8_t> highFirst) {
  const std::vector<uint8_t> g = generator();
  highFirst.insert(highFirst.begin(), parityBytes, 0);  // so that short inputs divide too
  for (size_t k = 0; k + parityBytes < highFirst.size(); ++k) {
    // Copied first, because the step j = 0 below clears this very byte: the leading coefficient
    // g[10] is 1.
    const uint8_t factor = highFirst[k];
    if (!factor) continue;
    for (unsigned j = 0; j <= parityBytes; ++j) highFirst[k + j] ^= multiply(factor, g[parityBytes - j]);
  }
  return std::vector<uint8_t>(highFirst.end() - parityBytes, highFirst.end());
}

// Adding and subtracting are both XOR here, so appending the remainder makes the whole word
// divisible by the generator and its ten syndromes zero.
void encode(uint8_t codeword[codewordBytes]) {
  std::vector<uint8_t> shifted(codeword, codeword + dataBytes);
  shifted.resize(codewordBytes, 0);  // data(x) * x^10
  const std::vector<uint8_t> parity = remainder(shifted);
  for (unsigned m = 0; m < parityBytes; ++m) codeword[dataBytes + m] = parity[m];
}

void syndromes(const uint8_t codeword[codewordBytes], uint8_t s[parityBytes]) {
  for (unsigned j = 0; j < parityBytes; ++j) {
    const uint8_t x = alphaPower(j);
    uint8_t a = codeword[0];
    for (unsigned k = 1; k < codewordBytes; ++k) a = static_cast<uint8_t>(multiply(a, x) ^ codeword[k]);
    s[j] = a;
  }
}

unsigned berlekampMassey(const uint8_t s[parityBytes], uint8_t lambda[11]) {
  // Holds the locator from before the last length change, divided by the discrepancy of that time,
  // and moves up one power per iteration.
  uint8_t b[11] = {1};
  for (unsigned j = 0; j <= 10; ++j) lambda[j] = j == 0;
  unsigned length = 0;
  for (unsigned r = 1; r <= 10; ++r) {
    uint8_t delta = 0;
    // The discrepancy: how far the present locator fails to predict syndrome r - 1. In the first
    // round it is simply s[0].
    for (unsigned m = 0; m < r; ++m) delta ^= multiply(lambda[m], s[r - 1 - m]);
    if (delta == 0) {
      for (unsigned j = 10; j > 0; --j) b[j] = b[j - 1];
      b[0] = 0;
      continue;
    }
    uint8_t t[11];
    t[0] = 1;
    // Built aside because the branch below still needs the old lambda. For a single error the
    // first two rounds end at 1 + (s[1] / s[0]) x.
    for (unsigned j = 1; j <= 10; ++j) t[j] = static_cast<uint8_t>(lambda[j] ^ multiply(delta, b[j - 1]));
    if (2 * length <= r - 1) {
      const uint8_t inv = inverse(delta);
      for (unsigned j = 0; j <= 10; ++j) b[j] = multiply(inv, lambda[j]);
      length = r - length;
    } else {
      for (unsigned j = 10; j > 0; --j) b[j] = b[j - 1];
      b[0] = 0;
    }
    for (unsigned j = 0; j <= 10; ++j) lambda[j] = t[j];
  }
  return length;
}

unsigned degree(const uint8_t lambda[11]) {
  unsigned nu = 0;
  for (unsigned j = 1; j <= 10; ++j)
    if (lambda[j]) nu = j;
  return nu;
}

// A polynomial of degree nu has at most nu roots, so stopping at that limit loses none. Exponent
// 255 stands for x = 1, the last byte of the codeword.
std::vector<unsigned> chienRoots(const uint8_t lambda[11], unsigned limit) {
  std::vector<unsigned> roots;
  for (unsigned q = 1; q <= 255 && roots.size() < limit; ++q)
    if (evaluate(lambda, 11, alphaPower(q)) == 0) roots.push_back(q);
  return roots;
}

int decodeCodeword(uint8_t codeword[codewordBytes], Rule rule) {
  uint8_t s[parityBytes];
  syndromes(codeword, s);
  bool clean = true;
  for (unsigned j = 0; j < parityBytes; ++j) clean = clean && s[j] == 0;
  if (clean) return 0;
  uint8_t lambda[11];
  const unsigned length = berlekampMassey(s, lambda);
  const unsigned nu = degree(lambda);
  // A non-zero syndrome always leaves a register length above zero, so under the strict rule a
  // locator of degree 0 is refused here and never reaches the next line.
  if (rule == Rule::strict && (nu != length || nu > 5)) return -1;
  if (nu == 0) return 0;
  const std::vector<unsigned> roots = chienRoots(lambda, nu);
  // Too few distinct roots means the locator does not split into nu different positions, so it
  // describes no usable error pattern.
  if (roots.size() < nu) return -1;
  if (rule == Rule::strict)
    for (unsigned q : roots)
      if (q <= 135) return -1;
  uint8_t omega[10] = {};
  for (unsigned n = 0; n < nu; ++n)
    for (unsigned j = 0; j <= n; ++j) omega[n] ^= multiply(s[j], lambda[n - j]);
  // In this field 2 = 0, so the derivatives of even powers vanish.
  uint8_t derivative[10] = {};  // Λ'(x): odd terms moved down one power
  for (unsigned j = 1; j <= nu; j += 2) derivative[j - 1] = lambda[j];
  uint8_t corrected[codewordBytes];
  for (unsigned k = 0; k < codewordBytes; ++k) corrected[k] = codeword[k];
  for (unsigned q : roots) {
    const uint8_t x = alphaPower(q);
    const uint8_t w = evaluate(omega, nu, x);
    // Root q belongs to power x^(255 - q) and thus to byte q - 136: q = 136 is byte 0 and q = 255
    // is byte 119. Smaller q would index before the array.
    if (w == 0 || q <= 135) continue;
    // The factor a^(255 - q) is needed because the syndromes start at a^0. For one error of value
    // v at location X, omega is v and the derivative X, so the product gives back v.
    const uint8_t e = multiply(multiply(alphaPower(255 - q), w), inverse(evaluate(derivative, 10, x)));
    corrected[q - 136] ^= e;
  }
  for (unsigned k = 0; k < codewordBytes; ++k) codeword[k] = corrected[k];
  return static_cast<int>(nu);
}

int checkSuperframe(const uint8_t* superframe, uint32_t codewordCount, uint8_t* correctedData) {
  int total = 0;
  const size_t s = codewordCount;
  // Codeword i occupies offsets i, i + s, i + 2s and so on; with s = 3, codeword 1 has bytes 1, 4,
  // 7. Each is copied before its own offsets are written, so input and output may be the same
  // buffer.
  for (size_t i = 0; i < s; ++i) {
    uint8_t r[codewordBytes];
    for (size_t k = 0; k < codewordBytes; ++k) r[k] = superframe[i + k * s];
    const int count = decodeCodeword(r);
    // Stops at the first refusal: data of earlier codewords has already been written, while this
    // and later ones stay untouched.
    if (count < 0) return -1;
    for (size_t k = 0; k < dataBytes; ++k) correctedData[i + k * s] = r[k];
    total += count;
  }
  return total;
}

std::vector<uint8_t> codewordOf(const std::vector<uint8_t>& superframe, uint32_t s, uint32_t i) {
  std::vector<uint8_t> codeword(codewordBytes);
  for (size_t k = 0; k < codewordBytes; ++k) codeword[k] = superframe[i + k * s];
  return codeword;
}

void putCodeword(std::vector<uint8_t>& superframe, uint32_t s, uint32_t i, const std::vector<uint8_t>& codeword) {
  for (size_t k = 0; k < codewordBytes; ++k) superframe[i + k * s] = codeword[k];
}

std::vector<uint8_t> validSuperframe(uint32_t s, std::mt19937& rng) {
  std::vector<uint8_t> superframe(size_t(codewordBytes) * s);
  std::vector<uint8_t> codeword(codewordBytes);
  for (uint32_t i = 0; i < s; ++i) {
    for (unsigned k = 0; k < dataBytes; ++k) codeword[k] = static_cast<uint8_t>(rng());
    encode(codeword.data());
    putCodeword(superframe, s, i, codeword);
  }
  return superframe;
}

std::vector<uint8_t> parityForSyndromes(const uint8_t s[parityBytes]) {
  // Parity byte 110 + m is the coefficient of x^(9 - m); S_j = sum_p d_p a^(j p).
  // Solve the 10 x 10 system by Gaussian elimination.
  uint8_t a[parityBytes][parityBytes + 1];
  for (unsigned j = 0; j < parityBytes; ++j) {
    for (unsigned p = 0; p < parityBytes; ++p) a[j][p] = alphaPower(j * p);
    a[j][parityBytes] = s[j];
  }
  for (unsigned col = 0; col < parityBytes; ++col) {
    unsigned pivot = col;
    while (a[pivot][col] == 0) ++pivot;  // Vandermonde: always found
    for (unsigned c = 0; c <= parityBytes; ++c) std::swap(a[col][c], a[pivot][c]);
    // Taken before the scaling loop, which turns the pivot itself into 1.
    const uint8_t inv = inverse(a[col][col]);
    for (unsigned c = 0; c <= parityBytes; ++c) a[col][c] = multiply(a[col][c], inv);
    // Clears the column above the pivot as well as below, so the last column holds the solution
    // without back substitution.
    for (unsigned row = 0; row < parityBytes; ++row) {
      if (row == col || a[row][col] == 0) continue;
      const uint8_t factor = a[row][col];
      for (unsigned c = 0; c <= parityBytes; ++c) a[row][c] ^= multiply(factor, a[col][c]);
    }
  }
  std::vector<uint8_t> parity(parityBytes);
  // The unknowns are numbered by power, but parity byte 0 belongs to x^9, hence the reversal.
  for (unsigned m = 0; m < parityBytes; ++m) parity[m] = a[parityBytes - 1 - m][parityBytes];
  return parity;
}

}  // namespace rsmodel
