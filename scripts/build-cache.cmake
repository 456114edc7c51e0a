# Prints entries of a build's CMakeCache.txt, one NAME=value a line, a list
# joined by ";" as CMake keeps it; an entry the cache lacks prints empty.
# The one reader of a build's cache for the scripts:
#
#   cmake -DBUILD_DIR=build/musl -DNAMES="CMAKE_STRIP;ELAPSED_TOOLS"
#         -P scripts/build-cache.cmake
#
# Fails, saying why, where BUILD_DIR is no configured build.
cmake_policy(VERSION 3.25)

if(NOT EXISTS "${BUILD_DIR}/CMakeCache.txt")
  message(FATAL_ERROR "${BUILD_DIR} is no configured build: it has no "
                      "CMakeCache.txt")
endif()
load_cache("${BUILD_DIR}" READ_WITH_PREFIX "entry_" ${NAMES})
set(lines "")
foreach(name IN LISTS NAMES)
  string(APPEND lines "${name}=${entry_${name}}\n")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E echo_append "${lines}")
