# Runs one case of the end-to-end table against the built command.
#   cmake -DTABLE=cases.txt -DCASE=name -DPROGRAM=path/to/elapsed
#         [-DEMULATOR=runner] [-DCRLF=ON] -P run_case.cmake
# EMULATOR runs a cross-built program; CRLF accepts the carriage return that a
# Windows C runtime writes before each line feed.
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/table.cmake)

readCase("${TABLE}" "${CASE}" status line arguments)

# A Windows command line is at most 32767 characters and reaches the program
# in the ANSI code page: a case with a longer line or a byte above 0x7f has no
# equal there, and is skipped.
set(windows_line_limit 32767)

# Each argument is passed as its own quoted word so that empty arguments and
# semicolons survive.
set(words "")
set(index 0)
set(line_length 0)
foreach(argument IN LISTS arguments)
  decodeArgument("${argument}" arg_${index})
  string(LENGTH "${arg_${index}}" length)
  math(EXPR line_length "${line_length} + ${length} + 3")
  if(CRLF AND (argument MATCHES "\\\\x[89a-fA-F]" OR
               line_length GREATER windows_line_limit))
    message("SKIP: no Windows command line carries these arguments")
    return()
  endif()
  string(APPEND words " \"\${arg_${index}}\"")
  math(EXPR index "${index} + 1")
endforeach()
string(REPLACE "|" ";" emulator "${EMULATOR}")
cmake_language(EVAL CODE "
  execute_process(COMMAND \${emulator} \"\${PROGRAM}\" ${words}
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)")

set(expected "${line}\n")
if(CRLF)
  string(REPLACE "\r\n" "\n" out "${out}")
endif()
set(faults "")
if(NOT out STREQUAL expected)
  string(APPEND faults "stdout was [${out}], expected [${expected}]\n")
endif()
if(NOT err STREQUAL "")
  string(APPEND faults "stderr was [${err}], expected nothing\n")
endif()
if(NOT result STREQUAL status)
  string(APPEND faults "exit status was ${result}, expected ${status}\n")
endif()
if(faults)
  message(FATAL_ERROR "${CASE}:\n${faults}")
endif()
