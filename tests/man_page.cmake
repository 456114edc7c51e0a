# Checks the man page: groff renders it without a single warning, and it lists
# exactly the error lines that the command's code prints.
#   cmake -DPAGE=build/elapsed.1 -DCODE=src/run.cpp -DGROFF=groff -P man_page.cmake
cmake_policy(VERSION 3.25)

execute_process(COMMAND ${GROFF} -man -ww -z ${PAGE}
  ERROR_VARIABLE warnings RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -man -ww ${PAGE} (status ${result}):\n${warnings}")
endif()

file(STRINGS ${PAGE} page_lines REGEX "^Error: ")
file(STRINGS ${CODE} code_literals REGEX "\"Error: [^\"]*\"")
set(code_lines "")
foreach(literal IN LISTS code_literals)
  string(REGEX REPLACE ".*\"(Error: [^\"]*)\\\\n\".*" "\\1" line "${literal}")
  list(APPEND code_lines "${line}")
endforeach()

list(LENGTH code_lines count)
if(count EQUAL 0)
  message(FATAL_ERROR "no error lines found in ${CODE}")
endif()
list(REMOVE_DUPLICATES page_lines)
list(SORT page_lines)
list(SORT code_lines)
if(NOT page_lines STREQUAL code_lines)
  string(REPLACE ";" "\n  " page_text "${page_lines}")
  string(REPLACE ";" "\n  " code_text "${code_lines}")
  message(FATAL_ERROR
    "The man page lists\n  ${page_text}\nbut the code prints\n  ${code_text}")
endif()
