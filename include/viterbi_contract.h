/* The numbers that the decoder libraries, the benchmark and their tests share:
 * the frame limit of deconvolve, the bits of GetCPUCaps, the selection digits of
 * viterbi\viterbi.txt and the bit that gates each digit. Macros only, for C and
 * C++; nothing here is exported. */
#ifndef VITERBI_CONTRACT_H
#define VITERBI_CONTRACT_H

/* Longest frame deconvolve decodes, in information bits (tail excluded). */
#define VITERBI_MAX_FRAME_BITS 9216

/* Bits of the GetCPUCaps word. */
#define VITERBI_CAP_SSE3 0x01
#define VITERBI_CAP_SSSE3 0x02
#define VITERBI_CAP_SSE41 0x04
#define VITERBI_CAP_SSE42 0x08
#define VITERBI_CAP_AVX 0x10
#define VITERBI_CAP_AVX2 0x20
#define VITERBI_CAP_FMA3 0x40
#define VITERBI_CAP_AVX512 0x80 /* AVX512F+BW+VL */
#define VITERBI_CAP_BITS 8      /* bits 0 .. 7 mean something on x86; the others nothing */
#define VITERBI_CAP_NEON 0x100  /* ARM: Advanced SIMD (AArch64) or NEON (ARMv7); bits 0 .. 7 clear */

/* Selection digits: byte 0 of the selection file is '0' + digit. 0 .. 5 x86,
 * 6 every build, 7 ARM. */
#define VITERBI_DIGIT_SSE2 0
#define VITERBI_DIGIT_SSSE3 1
#define VITERBI_DIGIT_SSE41 2
#define VITERBI_DIGIT_AVX 3
#define VITERBI_DIGIT_AVX2 4
#define VITERBI_DIGIT_AVX512F 5
#define VITERBI_DIGIT_PORTABLE 6
#define VITERBI_DIGIT_NEON 7

/* The GetCPUCaps bit that must be set for a digit's variant to run; SSE2 and the
 * portable variant need none (0), and so does any number that is no digit. */
#define VITERBI_DIGIT_GATE(digit)                                 \
  ((digit) == VITERBI_DIGIT_SSSE3     ? VITERBI_CAP_SSSE3         \
   : (digit) == VITERBI_DIGIT_SSE41   ? VITERBI_CAP_SSE41         \
   : (digit) == VITERBI_DIGIT_AVX     ? VITERBI_CAP_AVX           \
   : (digit) == VITERBI_DIGIT_AVX2    ? VITERBI_CAP_AVX2          \
   : (digit) == VITERBI_DIGIT_AVX512F ? VITERBI_CAP_AVX512        \
   : (digit) == VITERBI_DIGIT_NEON    ? VITERBI_CAP_NEON          \
                                      : 0)

#endif /* VITERBI_CONTRACT_H */
