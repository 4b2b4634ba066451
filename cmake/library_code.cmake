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

# project_kernel_files(target): every per-instruction-set kernel file of target
# (kernel_*.cpp) is kept out of link-time optimisation, so that no code built
# for one instruction set is inlined into code that runs on a processor without
# it; their number is the target's property VITERBI_KERNEL_FILES. Kernels built
# for AVX or AVX2 get -mno-popcnt: the variant table gates them on the AVX or AVX2
# bit, not on POPCNT, which those flags would allow.
function(project_kernel_files target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  set(kernelCount 0)
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
    get_filename_component(name ${source} NAME)
    if(NOT name MATCHES "^kernel_.*\\.cpp$")
      continue()
    endif()
    math(EXPR kernelCount "${kernelCount} + 1")
    get_property(options SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS)
    list(APPEND options -fno-lto)
    if("-mavx" IN_LIST options OR "-mavx2" IN_LIST options)
      list(APPEND options -mno-popcnt)
    endif()
    set_property(SOURCE ${source} TARGET_DIRECTORY ${target} PROPERTY COMPILE_OPTIONS ${options})
  endforeach()
  # A build for a processor without a family folder has none.
  set_property(TARGET ${target} PROPERTY VITERBI_KERNEL_FILES ${kernelCount})
endfunction()
