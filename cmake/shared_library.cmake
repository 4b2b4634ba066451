# project_shared_library(target EXPORTS sym...):
# a decoder library loaded at run time by file name. On Windows it is NAME.dll
# with no "lib" prefix and no runtime DLL of MinGW's; on Linux libNAME.so. Only the
# listed symbols are exported (a .def file on Windows, a version script on Linux),
# and only the sections that they reach are kept.
function(project_shared_library target)
  cmake_parse_arguments(ARG "" "" "EXPORTS" ${ARGN})
  set(exports_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_exports)
  if(WIN32)
    set(def "LIBRARY ${target}.dll\nEXPORTS\n")
    foreach(sym ${ARG_EXPORTS})
      string(APPEND def "    ${sym}\n")
    endforeach()
    file(WRITE ${exports_dir}/${target}.def "${def}")
    target_sources(${target} PRIVATE ${exports_dir}/${target}.def)
    set_target_properties(${target} PROPERTIES PREFIX "")
    target_link_options(${target} PRIVATE -static -Wl,--gc-sections)
  else()
    set(map "{\n  global:\n")
    foreach(sym ${ARG_EXPORTS})
      string(APPEND map "    ${sym};\n")
    endforeach()
    string(APPEND map "  local:\n    *;\n};\n")
    file(WRITE ${exports_dir}/${target}.map "${map}")
    # GCC's helpers (32-bit ARM calls one for every integer division) come from its
    # static library, so the library needs the C library alone. The C++ driver
    # links the C++ runtime and libm into everything; --as-needed records only the
    # libraries the library calls into, as Debian's GCC does by default and clang
    # does not.
    target_link_options(${target} PRIVATE
      -Wl,--version-script=${exports_dir}/${target}.map -Wl,--no-undefined -Wl,--gc-sections -static-libgcc
      -Wl,--as-needed)
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${exports_dir}/${target}.map)
  endif()
endfunction()

# Windows programs need nothing but system DLLs.
function(project_static_runtime target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
  endif()
endfunction()
