# The processor family the build targets, worked out once here from
# CMAKE_SYSTEM_PROCESSOR (the toolchain file's when cross compiling, the host's
# otherwise; in whatever case the system writes it, such as AMD64 or ARM64):
#   x86    64-bit x86 (x86-64), the kernels of viterbi/x86
#   arm    AArch64 and 32-bit ARM, the kernels of viterbi/arm
#   other  any other (riscv64, ppc64le, s390x, 32-bit x86): no vector kernel, the
#          portable variant alone
# VITERBI_PROCESSOR_FAMILY is read by everything that differs by family: the
# kernel folder the library builds, how platform/ identifies the processor, the
# benchmark's words and variants, and the tests' cases. C++ code sees it as
# VITERBI_FAMILY_X86, VITERBI_FAMILY_ARM or VITERBI_FAMILY_OTHER. Within a family
# the word size tells the rest (CMAKE_SIZEOF_VOID_P: 4 on 32-bit ARM, whose NEON
# is optional).
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" project_system_processor)
if(project_system_processor MATCHES "^(x86_64|amd64|x64)$" AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(VITERBI_PROCESSOR_FAMILY x86)
elseif(project_system_processor MATCHES "^(aarch64|arm)")
  set(VITERBI_PROCESSOR_FAMILY arm)
else()
  set(VITERBI_PROCESSOR_FAMILY other)
endif()
string(TOUPPER "VITERBI_FAMILY_${VITERBI_PROCESSOR_FAMILY}" project_family_definition)
add_compile_definitions(${project_family_definition})
message(STATUS "Target processor family: ${VITERBI_PROCESSOR_FAMILY} (${CMAKE_SYSTEM_PROCESSOR})")
