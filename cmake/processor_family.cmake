# The processor family the build targets, from CMAKE_SYSTEM_PROCESSOR (the
# toolchain file's when cross compiling, the host's otherwise): x86_64, aarch64,
# arm (32-bit) or other. Code for one family, and its compiler flags, is added
# only when the target is of that family.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" project_system_processor)
if(project_system_processor MATCHES "^(x86_64|amd64|x64)$")
  set(PROJECT_PROCESSOR_FAMILY x86_64)
elseif(project_system_processor MATCHES "^(aarch64|arm64)")
  set(PROJECT_PROCESSOR_FAMILY aarch64)
elseif(project_system_processor MATCHES "^arm")
  set(PROJECT_PROCESSOR_FAMILY arm)
else()
  set(PROJECT_PROCESSOR_FAMILY other)
endif()
message(STATUS "Target processor family: ${PROJECT_PROCESSOR_FAMILY} (${CMAKE_SYSTEM_PROCESSOR})")
