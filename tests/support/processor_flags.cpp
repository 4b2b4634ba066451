// The processor's flags for the GetCPUCaps tests.
#include "processor_flags.h"

#include <fstream>
#include <set>
#include <sstream>

#ifdef VITERBI_FAMILY_ARM
#include <asm/hwcap.h>
#include <stdlib.h>
#include <string.h>
#include <sys/auxv.h>
#endif

#include "viterbi_contract.h"

namespace support {

#if defined(VITERBI_FAMILY_X86)

ProcessorFlags readProcessorFlags() {
  // The first processor's "flags" line; the kernel drops avx, avx2 and fma there
  // when it does not save the YMM state. SSE3 is "pni".
  std::ifstream cpuinfo("/proc/cpuinfo");
  for (std::string line; cpuinfo && std::getline(cpuinfo, line);) {
    if (line.rfind("flags", 0) != 0 || line.find(':') == std::string::npos) continue;
    std::set<std::string> flags;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string flag; words >> flag;) flags.insert(flag);
    auto has = [&](const char* flag) { return flags.count(flag) != 0; };
    return {has("pni"),     has("ssse3"),    has("sse4_1"),   has("sse4_2"),     has("avx"), has("avx2"),
            has("fma"),     has("avx512f"),  has("avx512bw"), has("avx512vl"),   has("avx512vbmi"), false, line};
  }
  __builtin_cpu_init();
  return {__builtin_cpu_supports("sse3") != 0,   __builtin_cpu_supports("ssse3") != 0,
          __builtin_cpu_supports("sse4.1") != 0, __builtin_cpu_supports("sse4.2") != 0,
          __builtin_cpu_supports("avx") != 0,    __builtin_cpu_supports("avx2") != 0,
          __builtin_cpu_supports("fma") != 0,    __builtin_cpu_supports("avx512f") != 0,
          __builtin_cpu_supports("avx512bw") != 0, __builtin_cpu_supports("avx512vl") != 0,
          __builtin_cpu_supports("avx512vbmi") != 0, false, "compiler's detection"};
}

#elif defined(VITERBI_FAMILY_ARM)

ProcessorFlags readProcessorFlags() {
  ProcessorFlags flags{};
  // The processors the tests run on under qemu-user, and whether each has NEON
  // (Advanced SIMD is part of every ARMv8-A).
  struct Known {
    const char* name;
    bool neon;
  };
  const Known known[] = {{"cortex-a7", true},   {"cortex-a8", true},   {"cortex-a9", true},  {"cortex-a15", true},
                         {"cortex-r5f", false}, {"cortex-r5", false},  {"cortex-a53", true}, {"cortex-a57", true},
                         {"cortex-a72", true},  {"cortex-a76", true},  {"neoverse-n1", true}};
  if (const char* emulated = getenv("QEMU_CPU"))
    for (const Known& k : known)
      if (strcmp(emulated, k.name) == 0) {
        flags.neon = k.neon;
        flags.source = std::string("QEMU_CPU=") + emulated;
        return flags;
      }
#if defined(__aarch64__)
  flags.neon = (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0;
#else
  flags.neon = (getauxval(AT_HWCAP) & HWCAP_NEON) != 0;
#endif
  flags.source = "AT_HWCAP";
  return flags;
}

#else

// A family without a vector kernel: nothing to read, and nothing reported.
ProcessorFlags readProcessorFlags() { return ProcessorFlags{}; }

#endif

unsigned expectedCaps(const ProcessorFlags& p) {
#if defined(VITERBI_FAMILY_ARM)
  return p.neon ? VITERBI_CAP_NEON : 0;
#elif !defined(VITERBI_FAMILY_X86)
  return 0;  // no vector kernel, no bit
#endif
  const bool runsSsse3 = p.sse3 && p.ssse3;
  const bool runsSse41 = runsSsse3 && p.sse41;
  const bool runsAvx = runsSse41 && p.sse42 && p.avx;
  const bool runsAvx2 = runsAvx && p.avx2;
  const bool runsAvx512 = runsAvx2 && p.avx512f && p.avx512bw && p.avx512vl && p.avx512vbmi;
  return (p.sse3 ? VITERBI_CAP_SSE3 : 0) | (runsSsse3 ? VITERBI_CAP_SSSE3 : 0) |
         (runsSse41 ? VITERBI_CAP_SSE41 : 0) | (p.sse42 ? VITERBI_CAP_SSE42 : 0) | (runsAvx ? VITERBI_CAP_AVX : 0) |
         (runsAvx2 ? VITERBI_CAP_AVX2 : 0) | (p.fma ? VITERBI_CAP_FMA3 : 0) | (runsAvx512 ? VITERBI_CAP_AVX512 : 0);
}

}  // namespace support
