#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing, for the
# groups named (any number of them):
#   install-deps.sh          native build (compiler, CMake, Ninja, GoogleTest, Google Benchmark,
#                            qemu-user for the tests on emulated x86 processors)
#   install-deps.sh windows  also the MinGW-w64 cross compilers and Wine
#   install-deps.sh arm      also the aarch64 and armhf cross compilers with their C
#                            libraries, qemu-user to run their tests, GoogleTest's
#                            sources and SIMDe
#   install-deps.sh riscv64  also the riscv64 cross compiler with its C library,
#                            qemu-user to run its tests, GoogleTest's sources, SIMDe
#   install-deps.sh arm-cost also what scripts/arm-cost.sh needs: the ARM cross
#                            compilers, SIMDe and llvm-19 (llvm-mca)
#   install-deps.sh all      everything the test command needs: the above, clang
#                            (the clang presets) with its libFuzzer runtime for the
#                            fuzz run, SIMDe
set -eu
wants() {  # wants GROUP: whether GROUP, or all, was asked for
  local group
  for group in "${groups[@]}"; do [ "$group" = "$1" ] || [ "$group" = all ] && return 0; done
  return 1
}
groups=("$@")
for group in "${groups[@]}"; do
  case $group in windows | arm | arm-cost | riscv64 | all) ;; *) echo "install-deps.sh: no group '$group'" >&2; exit 2 ;; esac
done
packages=()
need() {  # need COMMAND-OR-PATH PACKAGE
  if [ "${1#/}" != "$1" ]; then [ -e "$1" ] || packages+=("$2")
  else command -v "$1" >/dev/null 2>&1 || packages+=("$2"); fi
}
need g++ g++
need cmake cmake
need ninja ninja-build
need python3 python3
need pkg-config pkgconf  # the installed-tree tests build a consumer with pkg-config
need /usr/src/googletest/googletest/CMakeLists.txt googletest
need /usr/include/gtest/gtest.h libgtest-dev
need /usr/include/benchmark/benchmark.h libbenchmark-dev
if [ "$(uname -m)" = x86_64 ]; then need qemu-x86_64 qemu-user; fi
if wants windows; then
  need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64
  # Debian's wine64 package puts wine64 in /usr/lib/wine, off the PATH.
  command -v wine64 >/dev/null 2>&1 || command -v wine >/dev/null 2>&1 ||
    [ -x /usr/lib/wine/wine64 ] || packages+=(wine64)
fi
if wants arm || wants arm-cost; then
  need aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
  need /usr/aarch64-linux-gnu/include/stdio.h libc6-dev-arm64-cross
  need arm-linux-gnueabihf-g++ g++-arm-linux-gnueabihf
  need /usr/arm-linux-gnueabihf/include/stdio.h libc6-dev-armhf-cross
  need /usr/include/simde/x86/sse2.h libsimde-dev
fi
if wants arm; then
  need qemu-aarch64 qemu-user
  need qemu-arm qemu-user
fi
if wants arm-cost; then
  # LLVM 19 has a Neoverse N1 model (LLVM 14 gives it the Cortex-A57 model).
  need /usr/lib/llvm-19/bin/llvm-mca llvm-19
fi
if wants riscv64; then
  need riscv64-linux-gnu-g++ g++-riscv64-linux-gnu
  need /usr/riscv64-linux-gnu/include/stdio.h libc6-dev-riscv64-cross
  need qemu-riscv64 qemu-user
  need /usr/include/simde/x86/sse2.h libsimde-dev
fi
if wants all; then
  need clang++ clang
  # The fuzz run links clang's libFuzzer runtime.
  if ! command -v clang++ >/dev/null 2>&1 ||
     ! compgen -G "$(clang++ -print-runtime-dir)/libclang_rt.fuzzer-*.a" >/dev/null; then
    packages+=(libclang-rt-dev)  # named for the processor (x86_64, aarch64, ...)
  fi
  need /usr/include/simde/x86/avx512.h libsimde-dev
fi
if [ ${#packages[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing packages (install them as root): ${packages[*]}" >&2
    exit 1
  fi
  echo "installing: ${packages[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${packages[@]}" >/dev/null
fi
