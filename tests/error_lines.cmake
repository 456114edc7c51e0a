# Checks that each document of DOCS lists exactly the error lines that the
# command's code prints, no more and no fewer.
#   cmake -DCODE=src/run.cpp "-DDOCS=README.md;build/elapsed.1"
#         -P error_lines.cmake
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/doc_matches.cmake)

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
list(SORT code_lines)
string(REPLACE ";" "\n  " code_text "${code_lines}")

set(faults "")
foreach(doc IN LISTS DOCS)
  # A line stands alone in a man page, and in backticks in Markdown.
  listMatches("${doc}" "Error: [^`|]*[.]" doc_lines)
  if(NOT doc_lines STREQUAL code_lines)
    string(REPLACE ";" "\n  " doc_lines "${doc_lines}")
    string(APPEND faults "${doc} lists\n  ${doc_lines}\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}but the code prints\n  ${code_text}")
endif()
