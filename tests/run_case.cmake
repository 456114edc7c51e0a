# Runs one case of the end-to-end table against the built command.
#   cmake -DTABLE=cases.txt -DCASE=name -DPROGRAM=path/to/elapsed
#         [-DEMULATOR=runner] [-DCRLF=ON] -P run_case.cmake
# EMULATOR runs a cross-built program; CRLF accepts the carriage return that a
# Windows C runtime writes before each line feed.
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/e2e.cmake)

readCase("${TABLE}" "${CASE}" status line arguments)

# Output targets are set up by a POSIX shell, which a Windows host lacks.
if(line MATCHES "^>" AND CMAKE_HOST_WIN32)
  message("SKIP: no POSIX shell to redirect the output")
  return()
endif()

# A Windows command line is at most 32767 characters and reaches the program
# in the ANSI code page: a case with a longer line or a byte above 0x7f has no
# equal there, and is skipped.
set(windows_line_limit 32767)

set(argc 0)
set(line_length 0)
foreach(argument IN LISTS arguments)
  decodeArgument("${argument}" arg_${argc})
  string(LENGTH "${arg_${argc}}" length)
  math(EXPR line_length "${line_length} + ${length} + 3")
  if(CRLF AND (argument MATCHES "\\\\x[89a-fA-F]" OR
               line_length GREATER windows_line_limit))
    message("SKIP: no Windows command line carries these arguments")
    return()
  endif()
  math(EXPR argc "${argc} + 1")
endforeach()

expectRun("${PROGRAM}" "${EMULATOR}" "${CRLF}" ${argc} "${status}" "${line}")
