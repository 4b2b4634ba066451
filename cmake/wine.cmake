# The Windows build's test programs run under Wine, through cmake/wine-run.sh as
# the cross-compiling emulator. VITERBI_WINE is the Wine program it starts: wine64
# or wine on the PATH, or in Debian's wine64 package's folder, which is off the PATH.
if(CMAKE_CROSSCOMPILING AND WIN32)
  find_program(VITERBI_WINE NAMES wine64 wine PATHS /usr/lib/wine DOC "Wine, which runs the Windows test programs")
  if(VITERBI_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env VITERBI_WINE=${VITERBI_WINE}
      ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh)
  else()
    message(WARNING "no Wine found (set VITERBI_WINE): the Windows tests cannot run")
  endif()
endif()
