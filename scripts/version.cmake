# Prints the project's version as CMake took it from project() when it
# configured BUILD_DIR, for the scripts that name what they make with it:
#
#   cmake -DBUILD_DIR=build/musl -P scripts/version.cmake
#
# Fails, saying why, when there is none.
cmake_policy(VERSION 3.25)

if(NOT EXISTS "${BUILD_DIR}/CMakeCache.txt")
  message(FATAL_ERROR "${BUILD_DIR} is no configured build: it has no "
                      "CMakeCache.txt to read the project's version from")
endif()
load_cache("${BUILD_DIR}" READ_WITH_PREFIX "" CMAKE_PROJECT_VERSION)
if(CMAKE_PROJECT_VERSION STREQUAL "")
  message(FATAL_ERROR "${BUILD_DIR} has no project version: project() in "
                      "CMakeLists.txt names none")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${CMAKE_PROJECT_VERSION}")
