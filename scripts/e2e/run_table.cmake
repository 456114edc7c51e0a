# Runs every case of the end-to-end table against one program, each as CTest
# runs it, and fails if any case fails: for the programs as they ship, which
# CTest never sees.
#   cmake -DTABLE=cases.txt -DPROGRAM=path/to/elapsed [-DEMULATOR=runner]
#         [-DCRLF=ON] [-DNODE=ON] -P run_table.cmake
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/e2e.cmake)

listCases("${TABLE}" names)
set(passed 0)
set(skipped 0)
set(failed "")
foreach(name IN LISTS names)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DTABLE=${TABLE} -DCASE=${name}
            -DPROGRAM=${PROGRAM} -DEMULATOR=${EMULATOR} -DCRLF=${CRLF}
            -DNODE=${NODE}
            -P ${CMAKE_CURRENT_LIST_DIR}/run_case.cmake
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failed ${name})
    message("${name} failed:\n${out}${err}")
  elseif("${out}${err}" MATCHES "SKIP: ")
    math(EXPR skipped "${skipped} + 1")
  else()
    math(EXPR passed "${passed} + 1")
  endif()
endforeach()

list(LENGTH failed failures)
message("${PROGRAM}: ${passed} cases passed, ${skipped} skipped, "
        "${failures} failed")
if(failed)
  message(FATAL_ERROR "failed: ${failed}")
endif()
