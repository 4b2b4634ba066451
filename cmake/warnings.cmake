# Warnings are errors in our own code; third-party code (GoogleTest) is left alone.
function(project_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
