# Cross build for 64-bit RISC-V Linux (RV64GC) with Debian's GCC cross compilers,
# the tests under qemu-riscv64 on its rv64 processor. The decoders have no vector
# kernel for RISC-V: viterbi runs its portable variant, the reference its SSE2
# code through SIMDe's plain C.
set(cross_triple riscv64-linux-gnu)
set(cross_processor riscv64)
set(cross_qemu qemu-riscv64)
set(cross_qemu_cpu rv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
