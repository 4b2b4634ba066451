# Cross build for 64-bit RISC-V Linux (RV64GC) with Debian's GCC cross compilers.
# The decoders have no vector kernel for RISC-V: `viterbi` runs its portable
# variant, the reference its SSE2 code through SIMDe's plain C. Test programs run
# under qemu-user with the cross C library as their root, on a named processor.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(CMAKE_C_COMPILER riscv64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER riscv64-linux-gnu-g++)
set(CMAKE_FIND_ROOT_PATH /usr/riscv64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(VITERBI_QEMU_CPU rv64 CACHE STRING "The processor qemu-riscv64 emulates for the tests")
set(VITERBI_QEMU_ROOT /usr/riscv64-linux-gnu CACHE PATH "The root qemu-riscv64 gives the test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_CPU=${VITERBI_QEMU_CPU} qemu-riscv64 -L ${VITERBI_QEMU_ROOT})
