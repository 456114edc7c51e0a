# The project's version, whose one home is the file VERSION at the top of
# the tree: project() takes it from there, and so does every script that has
# no build to ask.
#
#   readVersion(OUT)    sets OUT to the version, X.Y.Z, or stops, saying why
#
# Run as a script, it prints the version:
#
#   cmake -P cmake/version.cmake
function(readVersion out)
  set(path ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../VERSION)
  file(READ ${path} text)
  if(NOT text MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)\n$")
    message(FATAL_ERROR "${path} must hold one line, the version X.Y.Z")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)
  readVersion(version)
  execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${version}")
endif()
