# The version numbers of include/viterbi_version.h must be the project version:
# receivers read them from the header, the build stamps the project version into
# SONAMEs, version resources and packages.
function(project_check_version_header header)
  file(STRINGS ${header} lines REGEX "^#define VITERBI_VERSION_(MAJOR|MINOR|PATCH|STRING) ")
  set(expected
    "#define VITERBI_VERSION_MAJOR ${PROJECT_VERSION_MAJOR}"
    "#define VITERBI_VERSION_MINOR ${PROJECT_VERSION_MINOR}"
    "#define VITERBI_VERSION_PATCH ${PROJECT_VERSION_PATCH}"
    "#define VITERBI_VERSION_STRING \"${PROJECT_VERSION}\"")
  if(NOT lines STREQUAL expected)
    list(JOIN expected "\n" text)
    message(FATAL_ERROR "${header} does not hold the project version ${PROJECT_VERSION}; "
                        "its version lines must read:\n${text}")
  endif()
endfunction()
