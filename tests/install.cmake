# Installs the build into a fresh prefix and runs the installed command once.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DPROGRAM=bin/elapsed [-DMAN_PAGE=...]
#         [-DEMULATOR=runner] [-DCRLF=ON] -P install.cmake
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with status ${result}")
endif()
if(MAN_PAGE AND NOT EXISTS ${PREFIX}/${MAN_PAGE})
  message(FATAL_ERROR "no man page at ${PREFIX}/${MAN_PAGE}")
endif()

string(REPLACE "|" ";" emulator "${EMULATOR}")
execute_process(
  COMMAND ${emulator} ${PREFIX}/${PROGRAM} 23:59:59.999 00:00:00.001
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
if(CRLF)
  string(REPLACE "\r\n" "\n" out "${out}")
endif()
if(NOT out STREQUAL "Duration: 00:00:00.002\n" OR NOT err STREQUAL "" OR
   NOT result EQUAL 0)
  message(FATAL_ERROR "installed ${PROGRAM} printed [${out}] [${err}], "
                      "status ${result}")
endif()
