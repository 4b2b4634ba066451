/* viterbi_dab: the DAB half of channel decoding in the viterbi library, from the
 * soft bits of one MSC sub-channel's frame or one FIC block to checked bytes:
 * protection profiles (EEP, UEP, FIC), depuncturing into the rate-1/4 mother
 * code, decoding with deconvolvePrecise's decoder, energy dispersal, and the FIB
 * check word. Exported by the viterbi library beside deconvolve (viterbi.dll,
 * libviterbi.so). */
#ifndef VITERBI_DAB_H
#define VITERBI_DAB_H

#include <stdint.h>

#include "viterbi_version.h" /* VITERBI_VERSION_MAJOR, _MINOR, _PATCH, _STRING */

#ifdef __cplusplus
extern "C" {
#endif

/* Longest frame dabDecode and dabDepuncture take, in information bits: an EEP-B
 * sub-channel of 864 CU (4-B, 1,824 kbit/s). */
#define VITERBI_DAB_MAX_FRAME_BITS 43776
/* Largest sub-channel, in capacity units of 64 bits a frame. */
#define VITERBI_DAB_MAX_SIZE_CU 864

/* How one frame is punctured and sent. A frame's first 4 x frameBits code bits of
 * the mother code are split into parts; part i is blocks[i] blocks of 128 code
 * bits (32 information bits), each punctured with PI_puncturing[i], which sends
 * 8 + puncturing[i] of each 32 code bits. Then the tail's 24 code bits, of which
 * 12 are sent, then paddingBits bits that carry nothing. Soft bits arrive in that
 * order: part 1's sent code bits, ..., the tail's, the padding. */
typedef struct ViterbiDabProfile {
  uint32_t frameBits;       /* information bits of one frame: 24 x bit rate for a
                               sub-channel, 768 or 1024 for an FIC block */
  uint32_t transmittedBits; /* soft bits received for one frame: punctured code bits,
                               the 12 tail bits, then paddingBits */
  uint32_t paddingBits;
  uint32_t partCount;       /* 1..4: parts with no blocks are left out (UEP rows 0,
                               1 and 15 have three) */
  uint32_t blocks[4];       /* part i: its number of 128-bit blocks of the mother code */
  uint32_t puncturing[4];   /* part i: the index 1..24 of its puncturing vector */
} ViterbiDabProfile;

/* Every function below returns 0 when done and 1 for a bad input, with nothing
 * written: a null pointer, an unknown option, level, index or mode, a count that
 * does not match, or a profile whose fields are inconsistent (see
 * dabDepuncture). They read the counts they are given and never read or write
 * past them. All are reentrant. */

/* The profile of an EEP sub-channel: option 'A' or 'B', protection level 1..4
 * (1 the strongest), sizeCu the sub-channel's size in CU: a positive multiple of
 * the level's unit (1-A 12, 2-A 8, 3-A 6, 4-A 4, 1-B 27, 2-B 21, 3-B 18, 4-B 15)
 * of at most 864. */
typedef int32_t (*ViterbiDabProfileEepFunction)(char option, uint32_t level, uint32_t sizeCu,
                                                ViterbiDabProfile* profile);
int32_t dabProfileEep(char option, uint32_t level, uint32_t sizeCu, ViterbiDabProfile* profile);

/* The profile of row `index` (0..63) of the UEP table of audio sub-channels. */
typedef int32_t (*ViterbiDabProfileUepFunction)(uint32_t index, ViterbiDabProfile* profile);
int32_t dabProfileUep(uint32_t index, ViterbiDabProfile* profile);

/* The profile of one FIC block in transmission mode 1..4: 768 bits (three FIBs)
 * in modes 1, 2 and 4, 1024 bits (four FIBs) in mode 3. */
typedef int32_t (*ViterbiDabProfileFicFunction)(uint32_t mode, ViterbiDabProfile* profile);
int32_t dabProfileFic(uint32_t mode, ViterbiDabProfile* profile);

/* The mother code's symbols of one frame from its received soft bits.
 *   profile       a consistent profile: partCount 1..4; for each part i below it
 *                 blocks[i] >= 1 and puncturing[i] 1..24 (entries past partCount
 *                 are not read); frameBits = 32 x the sum of the blocks, at most
 *                 VITERBI_DAB_MAX_FRAME_BITS; transmittedBits = the sum over the
 *                 parts of blocks[i] x 4 x (8 + puncturing[i]), plus 12, plus
 *                 paddingBits.
 *   received      receivedCount soft bits, as deconvolve takes soft symbols: 0 a
 *                 sure 0, 255 a sure 1, values outside 0..255 clamped.
 *   receivedCount must be profile->transmittedBits.
 *   symbols       receives 4 x (frameBits + 6) symbols in deconvolve's order
 *                 (element 4t + k: code bit k of step t): each sent code bit's
 *                 value (clamped) where the profile sends it, 127 where it does
 *                 not. The padding is skipped.
 *   symbolCount   room in `symbols`: at least 4 x (frameBits + 6); nothing is
 *                 written past 4 x (frameBits + 6). */
typedef int32_t (*ViterbiDabDepunctureFunction)(const ViterbiDabProfile* profile, const int32_t* received,
                                                uint32_t receivedCount, int32_t* symbols, uint32_t symbolCount);
int32_t dabDepuncture(const ViterbiDabProfile* profile, const int32_t* received, uint32_t receivedCount,
                      int32_t* symbols, uint32_t symbolCount);

/* One frame from its received soft bits to its information bits: depunctured as
 * dabDepuncture does, decoded with deconvolvePrecise's decoder (the same variant,
 * the one chosen at load or by initialize), energy dispersal removed.
 *   profile, received, receivedCount  as for dabDepuncture.
 *   outputBits        receives ceil(frameBits / 8) bytes, most significant bit
 *                     first, as deconvolve writes them.
 *   channelBitErrors  null, or receives the channel's bit errors as a receiver
 *                     shows them: the decoded bits (before the dispersal is
 *                     removed) encoded and punctured again and compared with the
 *                     hard decisions of the received values (above 127 is a 1),
 *                     over the sent code bits, tail included, padding not.
 * Decodes frames of up to VITERBI_DAB_MAX_FRAME_BITS bits, also those beyond
 * deconvolve's 9216. Reentrant, in the calling thread's workspace (viterbi.h's
 * deconvolve), which holds the depunctured frame too: the thread's first dabDecode
 * enlarges it, and so does one of a longer frame than it has held; it is given
 * back as deconvolve's is. Returns 1 and writes nothing when no workspace can be
 * had. */
typedef int32_t (*ViterbiDabDecodeFunction)(const ViterbiDabProfile* profile, const int32_t* received,
                                            uint32_t receivedCount, uint8_t* outputBits,
                                            uint32_t* channelBitErrors);
int32_t dabDecode(const ViterbiDabProfile* profile, const int32_t* received, uint32_t receivedCount,
                  uint8_t* outputBits, uint32_t* channelBitErrors);

/* Adds the energy-dispersal sequence (x^9 + x^5 + 1, register all ones at bit 0:
 * 0000 0111 1011 1110 ...) to the first bitCount bits of `bits` (packed most
 * significant bit first), restarting it at bit 0; the other bits of the last byte
 * are left as they were. The same call takes it off again. bitCount 0 writes
 * nothing (and `bits` may then be null). */
typedef int32_t (*ViterbiDabEnergyDispersalFunction)(uint8_t* bits, uint32_t bitCount);
int32_t dabEnergyDispersal(uint8_t* bits, uint32_t bitCount);

/* Checks one 32-byte FIB: returns 0 when bytes 30 and 31 hold the check word of
 * bytes 0..29 (CRC with x^16 + x^12 + x^5 + 1, register all ones at the start,
 * most significant bit first, complemented, high byte first), 1 when they do not
 * or `fib` is null. */
typedef int32_t (*ViterbiDabFibCheckFunction)(const uint8_t* fib);
int32_t dabFibCheck(const uint8_t* fib);

#ifdef __cplusplus
}
#endif

#endif /* VITERBI_DAB_H */
