# Rules for the code of the decoder libraries (and the static cores and platform
# layer they are made of).

# project_library_code(target...): no exceptions and no RTTI (the libraries report
# status ints and never need a type at run time); every function and object in a
# section of its own, so that the shared libraries keep only what their exports
# reach (project_shared_library links with --gc-sections), not the helpers that only
# the tests and the benchmark call.
function(project_library_code)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE
      $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti> -ffunction-sections -fdata-sections)
  endforeach()
endfunction()

# project_isa_sources(target ISA name [OPTIONS flag...] SOURCES file...): files of
# target compiled for one instruction set, marked here and nowhere else. Only they
# get its flags (per file: nothing is set globally); VITERBI_ISA=name, the
# namespace of everything they inline (viterbi/isa.h); and no link-time
# optimisation, so that none of their code is inlined across files into a path
# for another set. They are listed in the target's property VITERBI_ISA_SOURCES
# as file=name, which the symbol check (tests/viterbi/check_isa_symbols.sh)
# reads. A second target of the same folder that compiles the same files, such as
# the tests' copy with the chain-testing hook, shares them with
# project_isa_sources_of.
function(project_isa_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ISA" "OPTIONS;SOURCES")
  target_sources(${target} PRIVATE ${arg_SOURCES})
  foreach(source ${arg_SOURCES})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${source} NAME)
    set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS ${arg_OPTIONS} -fno-lto)
    set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_DEFINITIONS VITERBI_ISA=${arg_ISA})
    set_property(TARGET ${target} APPEND PROPERTY VITERBI_ISA_SOURCES "${name}=${arg_ISA}")
  endforeach()
endfunction()

# project_isa_sources_of(target SOURCES file... FROM other): those of other's
# instruction-set files, compiled again into target with the flags they already
# have in this folder.
function(project_isa_sources_of target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FROM" "SOURCES")
  get_target_property(all ${arg_FROM} VITERBI_ISA_SOURCES)
  foreach(source ${arg_SOURCES})
    get_filename_component(name ${source} NAME)
    set(found "")
    foreach(entry ${all})
      if(entry MATCHES "^${name}=")
        set(found ${entry})
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "${source} is no instruction-set file of ${arg_FROM}")
    endif()
    target_sources(${target} PRIVATE ${source})
    set_property(TARGET ${target} APPEND PROPERTY VITERBI_ISA_SOURCES ${found})
  endforeach()
endfunction()

# project_emulated_isa_sources(target ISA name SOURCES file...): kernel files
# compiled for the tests without their instruction set's flags, the intrinsics
# coming from SIMDe's portable code; the target's own name for their namespace,
# as other targets of the folder compile the same files again under other names.
# SIMDe does the lane arithmetic of signed lanes in C (an epi16 add is a vector of
# short plus a vector of short) where the instructions it stands for wrap, and the
# kernels count on that (the precise ones compare 16-bit metrics modulo 2^16): so
# these files, and only these, are built with defined wrap. clang reports every
# function of theirs that passes SIMDe's stand-in for a 512-bit register by value
# (without AVX-512 such a call passes it otherwise): all of them are internal to
# the file, so no call goes between code built with and without the flags.
function(project_emulated_isa_sources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "ISA" "SOURCES")
  target_sources(${target} PRIVATE ${arg_SOURCES})
  target_compile_definitions(${target} PRIVATE VITERBI_ISA=${arg_ISA})
  foreach(source ${arg_SOURCES})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(name ${source} NAME)
    set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS -fwrapv -fno-lto
      $<$<CXX_COMPILER_ID:Clang>:-Wno-psabi>)
    set_property(TARGET ${target} APPEND PROPERTY VITERBI_ISA_SOURCES "${name}=${arg_ISA}")
  endforeach()
endfunction()
