# Checks that scripts/ship hardening fails a program of our code built
# without a mitigation, or with flags of its own, and names each fault of
# FAULTS, a list; where EXTRA names those flags, the check then passes it.
#   cmake "-DCHECK=scripts/ship;hardening" -DPROGRAM=elapsed_unhardened
#         "-DFAULTS=is not position-independent;..." [-DEXTRA=FLAGS]
#         -P unhardened.cmake
cmake_policy(VERSION 3.25)

execute_process(COMMAND ${CHECK} ${PROGRAM}
  OUTPUT_VARIABLE out ERROR_VARIABLE faults RESULT_VARIABLE result)
if(result EQUAL 0)
  message(FATAL_ERROR "scripts/ship hardening passed a program without "
                      "mitigations:\n${out}")
endif()
foreach(fault IN LISTS FAULTS)
  string(FIND "${faults}" "${fault}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "scripts/ship hardening did not see that ${PROGRAM} "
                        "${fault}:\n${faults}")
  endif()
endforeach()
message("scripts/ship hardening fails it:\n${faults}")
if(DEFINED EXTRA AND NOT EXTRA STREQUAL "")
  execute_process(COMMAND ${CHECK} --extra-flags=${EXTRA} ${PROGRAM}
    OUTPUT_VARIABLE out ERROR_VARIABLE faults RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "scripts/ship hardening --extra-flags=\"${EXTRA}\" failed "
                        "it:\n${out}${faults}")
  endif()
  message("and passes it with --extra-flags=\"${EXTRA}\":\n${out}")
endif()
