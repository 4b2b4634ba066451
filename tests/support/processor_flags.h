// What this machine's processor and operating system offer, from a source other
// than the library's own CPUID reading: the kernel's flags in /proc/cpuinfo where
// there are any, else the compiler's run-time detection (which checks, as the
// library must, that the operating system saves the YMM state for AVX and AVX2,
// and the opmask and ZMM state for AVX-512).
#pragma once

#include <string>

namespace support {

// On ARM only `neon` can be set, on x86 all but `neon`.
struct ProcessorFlags {
  bool sse3, ssse3, sse41, sse42, avx, avx2, fma;
  bool avx512f, avx512bw, avx512vl, avx512vbmi;
  bool neon;
  // x86: the flags line of /proc/cpuinfo, or "compiler's detection". ARM: the
  // processor named by QEMU_CPU (under qemu-user /proc/cpuinfo is the host's), or
  // "AT_HWCAP" for the kernel's word.
  std::string source;
};

ProcessorFlags readProcessorFlags();

// The GetCPUCaps word this machine should get. x86, bits 0..7, for a library
// with the SSE2, SSSE3, SSE4.1, AVX, AVX2 and AVX512F variants: SSE3, SSE4.2 and
// FMA3 as they are, a variant's bit when everything its instruction set implies
// is there (each kernel is compiled for that set, which includes all the ones
// below it; the AVX512F kernel needs VBMI besides F, BW and VL). ARM: bit 8 alone
// where NEON is.
unsigned expectedCaps(const ProcessorFlags& flags);

}  // namespace support
