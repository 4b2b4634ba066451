# -Wall -Wextra on all our own code; third-party code (GoogleTest) is left alone.
# Warnings become errors with VITERBI_WARNINGS_AS_ERRORS, which the presets of the
# test command turn on; an ordinary build is not stopped by a newer compiler's
# new warning.
option(VITERBI_WARNINGS_AS_ERRORS "Treat warnings in the project's own code as errors" OFF)

function(project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VITERBI_WARNINGS_AS_ERRORS)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
