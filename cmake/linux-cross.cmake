# What the Linux cross builds with Debian's GCC cross compilers share; their
# toolchain files set cross_triple (the compilers' prefix and the root
# /usr/<triple> of the target's C library), cross_processor, cross_qemu (the
# qemu-user program) and cross_qemu_cpu, then include this file. Headers and
# libraries come from that root alone; test programs run under qemu-user with it
# as their root, on a named processor (qemu's default, "max", is like no board).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${cross_processor})
set(CMAKE_C_COMPILER ${cross_triple}-gcc)
set(CMAKE_CXX_COMPILER ${cross_triple}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${cross_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(VITERBI_QEMU_CPU ${cross_qemu_cpu} CACHE STRING "The processor ${cross_qemu} emulates for the tests")
set(VITERBI_QEMU_ROOT /usr/${cross_triple} CACHE PATH "The root ${cross_qemu} gives the test programs")
set(CMAKE_CROSSCOMPILING_EMULATOR env QEMU_CPU=${VITERBI_QEMU_CPU} ${cross_qemu} -L ${VITERBI_QEMU_ROOT})
