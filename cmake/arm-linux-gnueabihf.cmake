# Cross build for 32-bit ARM Linux (ARMv7-A, hard float) with Debian's GCC cross
# compilers. The code is for every ARMv7-A with VFPv3-D16: NEON is optional on
# ARMv7, so only a file that needs it is built with -mfpu=neon, and runs only
# where the processor has it. Test programs run under qemu-arm on a named
# processor (cortex-a7 has NEON; cortex-r5f, an ARMv7 without it, shows that
# nothing else needs it).
set(cross_triple arm-linux-gnueabihf)
set(cross_processor armv7l)
set(cross_qemu qemu-arm)
set(cross_qemu_cpu cortex-a7)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
