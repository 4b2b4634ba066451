# Cross build for 64-bit ARM Linux (ARMv8-A) with clang: the target, C library and
# qemu-user setup of aarch64-linux-gnu.cmake, with clang in place of GCC. clang
# takes the headers and libraries from the aarch64 root and GCC's cross libraries
# (libstdc++, libgcc) beside it, and links with the cross binutils.
include(${CMAKE_CURRENT_LIST_DIR}/aarch64-linux-gnu.cmake)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET aarch64-linux-gnu)
set(CMAKE_CXX_COMPILER_TARGET aarch64-linux-gnu)
