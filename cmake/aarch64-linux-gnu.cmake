# Cross build for 64-bit ARM Linux (ARMv8-A) with Debian's GCC cross compilers,
# the tests under qemu-aarch64 on a Cortex-A72.
set(cross_triple aarch64-linux-gnu)
set(cross_processor aarch64)
set(cross_qemu qemu-aarch64)
set(cross_qemu_cpu cortex-a72)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
