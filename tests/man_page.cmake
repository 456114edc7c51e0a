# Checks that groff renders the man page without a single warning.
#   cmake -DPAGE=build/elapsed.1 -DGROFF=groff -P man_page.cmake
cmake_policy(VERSION 3.25)

execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
  ERROR_VARIABLE warnings RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww ${PAGE} (status ${result}):\n${warnings}")
endif()
