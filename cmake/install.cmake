# What `cmake --install` puts into the prefix: the two decoder libraries with
# their headers, a CMake package and a pkg-config file each, and the programs.
# Everything installed is relocatable: paths are relative to the installed file.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# project_version_resource(target DESCRIPTION text): on Windows, a version
# resource (file and product version, product name, description) compiled into
# the DLL or program.
function(project_version_resource target)
  cmake_parse_arguments(RC "" "DESCRIPTION" "" ${ARGN})
  if(NOT WIN32)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  set(RC_TARGET ${target})
  if(type STREQUAL "SHARED_LIBRARY")
    set(RC_FILE_TYPE VFT_DLL)
    set(RC_FILE_NAME ${target}.dll)
  else()
    set(RC_FILE_TYPE VFT_APP)
    set(RC_FILE_NAME ${target}.exe)
  endif()
  set(rc ${CMAKE_BINARY_DIR}/version_resources/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# project_install_program(target [DESCRIPTION text]): a shipped program, installed
# to bin/. On Linux its run path is the installed library folder, relative to the
# program, so it finds the installed libraries without LD_LIBRARY_PATH (dlopen
# calls from the program's own code search its DT_RUNPATH too).
function(project_install_program target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "" ${ARGN})
  if(NOT ARG_DESCRIPTION)
    set(ARG_DESCRIPTION ${target})
  endif()
  project_version_resource(${target} DESCRIPTION "${ARG_DESCRIPTION}")
  if(NOT WIN32)
    file(RELATIVE_PATH libdir /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN/${libdir}")
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# project_install_library(target HEADERS file... DESCRIPTION text): a shipped
# decoder library. Linux: libNAME.so.MAJOR as SONAME, with the full-version file and
# the unversioned name (the one programs load by name) beside it. Windows: NAME.dll
# in bin/, its import library in lib/. Then its headers and the version and
# contract headers, the CMake package NAME (imported target NAME::NAME, with a
# version file) and NAME.pc.
function(project_install_library target)
  cmake_parse_arguments(ARG "" "DESCRIPTION" "HEADERS" ${ARGN})
  if(NOT WIN32)
    set_target_properties(${target} PROPERTIES
      VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
  project_version_resource(${target} DESCRIPTION "${ARG_DESCRIPTION}")

  install(TARGETS ${target} EXPORT ${target}-targets
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  list(TRANSFORM ARG_HEADERS PREPEND ${PROJECT_SOURCE_DIR}/include/)
  install(FILES ${ARG_HEADERS} ${PROJECT_SOURCE_DIR}/include/viterbi_version.h
    ${PROJECT_SOURCE_DIR}/include/viterbi_contract.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${target})
  set(generated ${CMAKE_BINARY_DIR}/packages/${target})
  install(EXPORT ${target}-targets NAMESPACE ${target}:: DESTINATION ${package_dir})
  set(PKG_TARGET ${target})
  set(PKG_DESCRIPTION "${ARG_DESCRIPTION}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package-config.cmake.in ${generated}/${target}-config.cmake @ONLY)
  write_basic_package_version_file(${generated}/${target}-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/${target}-config.cmake ${generated}/${target}-config-version.cmake
    DESTINATION ${package_dir})

  file(RELATIVE_PATH PC_PREFIX_FROM_PCFILEDIR /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" PC_PREFIX_FROM_PCFILEDIR "${PC_PREFIX_FROM_PCFILEDIR}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/library.pc.in ${generated}/${target}.pc @ONLY)
  install(FILES ${generated}/${target}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endfunction()
