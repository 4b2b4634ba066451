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
# Where a file is compiled through SIMDe's portable code rather than the native
# instructions it stands for, the signed lane arithmetic is C (an epi16 add is a
# vector of short plus a vector of short), while the instructions wrap: such a file
# takes -fwrapv, set on it alone (project_emulated_isa_sources, decoder/).
