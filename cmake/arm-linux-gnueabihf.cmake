# Cross build for 32-bit ARM Linux (ARMv7-A, hard float) with Debian's GCC cross
# compilers. The code is for every ARMv7-A with VFPv3-D16: NEON is optional on
# ARMv7, so only a file that needs it is built with -mfpu=neon, and runs only
# where the processor has it. Test programs run under qemu-user with the cross C
# library as their root, on a named processor (cortex-a7 has NEON; cortex-r5f,
# an ARMv7 without it, shows that nothing else needs it).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_C_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_CXX_FLAGS_INIT "-march=armv7-a -mfpu=vfpv3-d16 -mfloat-abi=hard")
set(CMAKE_FIND_ROOT_PATH /usr/arm-linux-gnueabihf)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(VITERBI_QEMU_CPU cortex-a7 CACHE STRING "The processor qemu-arm emulates for the tests")
set(VITERBI_QEMU_ROOT /usr/arm-linux-gnueabihf CACHE PATH "The root qemu-arm gives the test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_CPU=${VITERBI_QEMU_CPU} qemu-arm -L ${VITERBI_QEMU_ROOT})
