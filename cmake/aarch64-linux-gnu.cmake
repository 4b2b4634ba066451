# Cross build for 64-bit ARM Linux (ARMv8-A) with Debian's GCC cross compilers.
# Test programs run under qemu-user with the cross C library as their root; the
# processor qemu emulates is always named (its default, "max", is like no board).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(VITERBI_QEMU_CPU cortex-a72 CACHE STRING "The processor qemu-aarch64 emulates for the tests")
set(VITERBI_QEMU_ROOT /usr/aarch64-linux-gnu CACHE PATH "The root qemu-aarch64 gives the test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_CPU=${VITERBI_QEMU_CPU} qemu-aarch64 -L ${VITERBI_QEMU_ROOT})
