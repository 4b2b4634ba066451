include_guard(GLOBAL)
# SIMDe, header only, for the AVX-512 kernel and its emulated test build. The
# compilers see a folder that holds only a link to SIMDe's headers, never the
# host's whole system include folder (the MinGW compilers must not see it).
find_path(SIMDE_HEADERS_FOLDER simde/x86/avx512.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT SIMDE_HEADERS_FOLDER)
  message(FATAL_ERROR "SIMDe not found (Debian package libsimde-dev; scripts/install-deps.sh installs it)")
endif()
set(simde_link_folder ${CMAKE_BINARY_DIR}/simde-include)
file(MAKE_DIRECTORY ${simde_link_folder})
file(CREATE_LINK ${SIMDE_HEADERS_FOLDER}/simde ${simde_link_folder}/simde SYMBOLIC)
add_library(simde_headers INTERFACE)
target_include_directories(simde_headers SYSTEM INTERFACE ${simde_link_folder})
# Where it has no native instruction SIMDe does the lane arithmetic in C, signed
# lanes included (an epi16 add is a vector of short plus a vector of short). The
# instructions it stands for wrap, and the decoders count on that (the precise
# kernels compare their 16-bit metrics modulo 2^16), so the wrap is made defined.
target_compile_options(simde_headers INTERFACE -fwrapv)

# The Windows x64 ABI aligns the stack to 16 bytes only, and GCC does not realign
# it for 32- or 64-byte spills: the assembler then encodes every aligned vector
# move as an unaligned one, which costs nothing on aligned data.
if(WIN32)
  set(viterbi_unaligned_vector_moves -Wa,-muse-unaligned-vector-move)
else()
  set(viterbi_unaligned_vector_moves "")
endif()
