# Checks, with stand-ins for Wine and for the program, that a run of a
# Windows program is made once more when Wine itself failed around a right
# line, and that a program at fault fails all the same.
#   cmake -DWORK=scratch/folder -P wine_retry.cmake
# With -DSTANDIN=name it is instead one run, as run_case.cmake makes it.
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../scripts/e2e/e2e.cmake)

if(DEFINED STANDIN)
  set(arg_0 23:59:59.999)
  set(arg_1 00:00:00.001)
  expectRun("${PROGRAM}" "${EMULATOR}" ON 2 0 "Duration: 00:00:00.002")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
# writeScript(NAME BODY): an executable POSIX shell script WORK/NAME.
function(writeScript name body)
  file(WRITE "${WORK}/${name}.in" "#!/bin/sh\n${body}\n")
  file(COPY_FILE "${WORK}/${name}.in" "${WORK}/${name}")
  file(CHMOD "${WORK}/${name}" PERMISSIONS
       OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endfunction()

set(loader_failure [[
printf 'Duration: 00:00:00.002\r\n'
echo "Inconsistency detected by ld.so: dl-fini.c: 87: _dl_fini: Assertion 'ns != LM_ID_BASE || i == nloaded' failed!" >&2
exit 127]])
# Wine, run as the tests run it: it runs the program, or fails once.
writeScript(wine "exec \"$@\"")
writeScript(wine-failing-once "
if mkdir \"$0.failed\" 2>/dev/null; then
${loader_failure}
fi
exec \"$@\"")
writeScript(wine-failing "${loader_failure}")
# Programs: the right one, and each way of being wrong.
writeScript(right "printf 'Duration: 00:00:00.002\\r\\n'")
writeScript(wrong-line "printf 'Duration: 00:00:00.003\\r\\n'")
writeScript(own-stderr "printf 'Duration: 00:00:00.002\\r\\n'; echo oops >&2")
writeScript(wrong-status "printf 'Duration: 00:00:00.002\\r\\n'; exit 1")
writeScript(silent "exit 1")

# Each case: wine, program, whether the run passes, and what it says.
set(cases
  "wine-failing-once|right|pass|Wine itself failed (status 127"
  "wine|right|pass|"
  "wine-failing|right|fail|exit status was 127"
  "wine-failing-once|wrong-line|fail|stdout was"
  "wine|own-stderr|fail|oops"
  "wine|wrong-status|fail|exit status was 1, expected 0"
  "wine|silent|fail|printed nothing")
set(faults "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 wine)
  list(GET case 1 program)
  list(GET case 2 expected)
  list(GET case 3 words)
  file(REMOVE_RECURSE "${WORK}/${wine}.failed")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSTANDIN=yes -DPROGRAM=${WORK}/${program}
            -DEMULATOR=${WORK}/${wine} -P ${CMAKE_CURRENT_LIST_FILE}
    WORKING_DIRECTORY "${WORK}"
    OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE result)
  set(said "${out}${err}")
  if(result EQUAL 0)
    set(outcome pass)
  else()
    set(outcome fail)
  endif()
  string(FIND "${said}" "${words}" at)
  if(NOT outcome STREQUAL expected OR at EQUAL -1)
    string(APPEND faults "${program} under ${wine}: ${outcome}, not "
                         "${expected} saying \"${words}\":\n${said}\n")
  else()
    message("${program} under ${wine}: ${outcome}, as it should")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
