/* viterbi_vesk: DAB channel decoding, loaded at run time by file name
 * (viterbi_vesk.dll on Windows, libviterbi_vesk.so on Linux) and bound by name.
 * The library prepares its tables when it is loaded; no call is needed first. */
#ifndef VITERBI_VESK_H
#define VITERBI_VESK_H

#include <stddef.h>
#include <stdint.h>

#include "viterbi_contract.h"
#include "viterbi_version.h" /* VITERBI_VERSION_MAJOR, _MINOR, _PATCH, _STRING */

#ifdef __cplusplus
extern "C" {
#endif

/* Soft-decision Viterbi decoder for the DAB rate-1/4, K=7 mother code
 * (generators 0x6D, 0x4F, 0x53, 0x6D, newest bit at bit 0).
 *   frameBits    information bits, tail excluded; at most VITERBI_MAX_FRAME_BITS
 *                (9216).
 *   softSymbols  4 * (frameBits + 6) values, 0..255 (255: confident code bit 1);
 *                element 4t+k is code bit k of step t. Values outside 0..255 are
 *                clamped. Needs only 4-byte alignment.
 *   symbolCount  the number supplied; not read: all 4 * (frameBits + 6) values
 *                are read, past the end of a shorter buffer.
 *   outputBits   receives ceil(frameBits / 8) bytes, most significant bit first;
 *                unused low bits of the last byte are 0. Any alignment.
 * Returns 0. Returns non-zero and writes nothing when frameBits exceeds the limit or
 * the library could not prepare itself at load. Returns 1 and writes nothing when
 * softSymbols is null, or when outputBits is null and frameBits is above 0; a null
 * outputBits with frameBits 0 returns 0, as there is nothing to write.
 * Not reentrant: one call at a time per process. */
typedef int32_t (*DeconvolveFunction)(uint32_t frameBits, const int32_t* softSymbols,
                                      int32_t symbolCount, uint8_t* outputBits);
int32_t deconvolve(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                   uint8_t* outputBits);

/* Returns 1 and does nothing else: everything is set up at load. */
typedef int32_t (*InitializeFunction)(void);
int32_t initialize(void);

/* Reed-Solomon RS(120,110) check of a DAB+ audio superframe of codewordCount
 * byte-interleaved codewords (byte k of codeword i at offset i + k * codewordCount).
 *   superframe     120 * codewordCount bytes, read.
 *   reserved       never read.
 *   correctedData  receives the 110 * codewordCount corrected data bytes at their
 *                  interleaved offsets. It may be superframe itself (in place) or a
 *                  buffer that does not overlap it; partial overlap is not supported.
 * Returns the number of corrected bytes, 0 for an error-free superframe or
 * codewordCount 0, or -1 as soon as a codeword cannot be decoded: that codeword
 * and all later ones are then not written, the earlier ones are. A codeword is
 * decoded only when its errors are located as at most five bytes inside it;
 * anything else counts as beyond repair, so that the receiver conceals it.
 * Offsets from 110 * codewordCount on are never written. No allocation;
 * thread-safe. */
typedef int32_t (*RScheckSuperframeFunction)(const uint8_t* superframe, intptr_t reserved,
                                             uint32_t codewordCount, uint8_t* correctedData);
int32_t RScheckSuperframe(const uint8_t* superframe, intptr_t reserved, uint32_t codewordCount,
                          uint8_t* correctedData);

#ifdef __cplusplus
}
#endif

#endif /* VITERBI_VESK_H */
