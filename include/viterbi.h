/* viterbi: the DAB Viterbi decoder in one variant per instruction set, loaded at
 * run time by file name (viterbi.dll on Windows, libviterbi.so on Linux) and bound
 * by name. deconvolve decodes exactly as viterbi_vesk's deconvolve does, bit for
 * bit; deconvolvePrecise decodes the same frames with better decisions. On load it
 * picks the best variant the processor and operating system can run. */
#ifndef VITERBI_H
#define VITERBI_H

#include <stdint.h>

#include "viterbi_contract.h"
#include "viterbi_version.h" /* VITERBI_VERSION_MAJOR, _MINOR, _PATCH, _STRING */

#ifdef __cplusplus
extern "C" {
#endif

/* Soft-decision Viterbi decoder for the DAB rate-1/4, K=7 mother code
 * (generators 0x6D, 0x4F, 0x53, 0x6D, newest bit at bit 0), with the contract of
 * viterbi_vesk's deconvolve:
 *   frameBits    information bits, tail excluded; at most VITERBI_MAX_FRAME_BITS
 *                (9216).
 *   softSymbols  4 * (frameBits + 6) values, 0..255 (255: confident code bit 1);
 *                element 4t+k is code bit k of step t. Values outside 0..255 are
 *                clamped. Needs only 4-byte alignment.
 *   symbolCount  the number supplied; not read: all 4 * (frameBits + 6) values
 *                are read, past the end of a shorter buffer.
 *   outputBits   receives ceil(frameBits / 8) bytes, most significant bit first;
 *                unused low bits of the last byte are 0. Any alignment.
 * Returns 0; returns 1 and writes nothing when frameBits exceeds the limit, when
 * softSymbols is null, or when outputBits is null and frameBits is above 0. A null
 * outputBits with frameBits 0 returns 0: there is nothing to write.
 * Runs the variant chosen at load or by the last initialize call.
 * Reentrant: any number of threads may call it at once, also while initialize or
 * GetCPUCaps run; each call gives exactly the bytes of a call made alone. Each
 * thread decodes in a workspace of its own (about 217 KiB, taken from the
 * operating system on the thread's first call and given back when the thread
 * ends, or when the library is unloaded for threads alive then); no lock is taken after
 * a thread's first call. Returns 1 and writes nothing when no workspace can be
 * had. */
typedef int32_t (*ViterbiDeconvolveFunction)(uint32_t frameBits, const int32_t* softSymbols,
                                             int32_t symbolCount, uint8_t* outputBits);
int32_t deconvolve(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                   uint8_t* outputBits);

/* The same decoder with better decisions, for receivers that want them rather
 * than the reference's exact bits: a true Viterbi decoder of the full-resolution
 * metric. Branch metrics are the sum of the four symbols' distances from the code
 * bits (0..1020, nothing averaged or shifted away); path metrics never saturate
 * and are never renormalised; on a tie the survivor comes from the lower
 * predecessor state (s >> 1, not (s >> 1) + 32). Its output is that of the
 * maximum-likelihood path for those metrics among all paths from state 0 to
 * state 0. Everything else as deconvolve: the frame, the symbols (clamped), the
 * limit, odd frameBits, the output bytes, the workspace and reentrancy, the
 * variant that runs, the null pointers and the return values. */
typedef int32_t (*ViterbiDeconvolvePreciseFunction)(uint32_t frameBits, const int32_t* softSymbols,
                                                    int32_t symbolCount, uint8_t* outputBits);
int32_t deconvolvePrecise(uint32_t frameBits, const int32_t* softSymbols, int32_t symbolCount,
                          uint8_t* outputBits);

/* Reads byte 0 of the selection file viterbi\viterbi.txt under the user's local
 * application-data folder (LOCALAPPDATA; on Linux, when that is unset or empty,
 * $XDG_CONFIG_HOME or $HOME/.config): '0' SSE2, '1' SSSE3, '2' SSE4.1, '3' AVX,
 * '4' AVX2, '5' AVX512F (x86), '6' portable (every build), '7' NEON (ARM). Every
 * later deconvolve and deconvolvePrecise runs that variant. Any other byte, an
 * empty or missing file, an entry that is no regular file (a FIFO, a device, a
 * folder: never read from), or a variant this build lacks or the processor cannot
 * run selects the best one it can. Returns 1. */
typedef int32_t (*ViterbiInitializeFunction)(void);
int32_t initialize(void);

/* Instruction sets, bits 0 to 8 (VITERBI_CAP_* in viterbi_contract.h): on x86
 * bits 0 to 7, SSE3, SSSE3, SSE4.1, SSE4.2, AVX, AVX2, FMA3, AVX512F+BW+VL. SSE3,
 * SSE4.2 and FMA3 report the processor; SSSE3, SSE4.1, AVX and AVX2 are set only
 * when that variant can run here (AVX and AVX2 also need the operating system to
 * save the YMM state). Bit 7 likewise: the AVX512F variant needs AVX512F, BW, VL
 * and VBMI, and the operating system to save the opmask and ZMM state. On ARM
 * bit 8 alone, NEON: set when the NEON variant can run (AArch64 Advanced SIMD, or
 * NEON on ARMv7, as Linux reports it). On other processors 0. Bits 9 up are 0. */
typedef int32_t (*ViterbiGetCpuCapsFunction)(void);
int32_t GetCPUCaps(void);

#ifdef __cplusplus
}
#endif

#endif /* VITERBI_H */
