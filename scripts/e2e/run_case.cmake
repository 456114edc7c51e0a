# Runs one case of the end-to-end table against the built command.
#   cmake -DTABLE=cases.txt -DCASE=name -DPROGRAM=path/to/elapsed
#         [-DEMULATOR=runner] [-DCRLF=ON] [-DNODE=ON] -P run_case.cmake
# EMULATOR runs a cross-built program; CRLF accepts the carriage return that a
# Windows C runtime writes before each line feed; NODE says that Node stands
# between the program and its command line and standard output.
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/e2e.cmake)

readCase("${TABLE}" "${CASE}" status line arguments)

# Output targets are set up by a POSIX shell, which a Windows host lacks.
if(line MATCHES "^>" AND CMAKE_HOST_WIN32)
  message("SKIP: no POSIX shell to redirect the output")
  return()
endif()
# A file-size limit is a POSIX resource limit, which no Windows program
# meets; under Wine, the write that passes it kills Wine itself.
if(line STREQUAL ">file-size-limit" AND CRLF)
  message("SKIP: no file-size limit on Windows")
  return()
endif()

# Node opens /dev/null in place of a closed standard output before any
# script runs, so a write there succeeds.
if(line STREQUAL ">&-" AND NODE)
  message("SKIP: Node opens /dev/null in place of a closed standard output")
  return()
endif()

# A Windows command line is at most 32767 UTF-16 characters, and Wine, started
# from a UTF-8 locale, hands the program an argument as typed only when it is
# UTF-8: a case with a longer line or bytes that are not UTF-8 has no equal
# there, and is skipped.
set(windows_line_limit 32767)

set(argc 0)
set(line_length 0)
foreach(argument IN LISTS arguments)
  decodeArgument("${argument}" arg_${argc})
  string(LENGTH "${arg_${argc}}" length)
  math(EXPR line_length "${line_length} + ${length} + 3")
  if(CRLF AND line_length GREATER windows_line_limit)
    message("SKIP: longer than any Windows command line")
    return()
  endif()
  # The table writes every argument in a few bytes; only one that holds a
  # byte above 0x7f there, as itself or as \xHH, can stand for one that is
  # not UTF-8. CMake's regular expressions cannot take a long text, so a long
  # one of those is not looked into.
  # Node decodes its command line as UTF-8 before any script sees it, and
  # puts U+FFFD in place of what is not; tests/npm_install.sh shows what that
  # does.
  string(HEX "${argument}" written)
  if((CRLF OR NODE) AND (argument MATCHES "\\\\x[89a-fA-F]" OR
                         written MATCHES "^(..)*[89a-f]"))
    set(utf8 FALSE)
    if(length LESS_EQUAL 1024)
      isUtf8("${arg_${argc}}" utf8)
    endif()
    if(NOT utf8 AND NODE)
      message("SKIP: not UTF-8, which Node decodes to U+FFFD")
      return()
    elseif(NOT utf8)
      message("SKIP: not UTF-8, which no Windows command line carries")
      return()
    endif()
  endif()
  math(EXPR argc "${argc} + 1")
endforeach()

expectRun("${PROGRAM}" "${EMULATOR}" "${CRLF}" ${argc} "${status}" "${line}")
