# Checks that a Windows program imports no DLL but those that come with
# Windows, so that it runs when copied alone onto a machine.
#   cmake -DOBJDUMP=objdump -DPROGRAM=elapsed.exe -P imports.cmake
cmake_policy(VERSION 3.25)

set(system_dlls kernel32.dll msvcrt.dll ucrtbase.dll)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed with status ${result}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "no imported DLL found in ${PROGRAM}")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  if(NOT lower IN_LIST system_dlls)
    message(FATAL_ERROR "${PROGRAM} imports ${dll}, which Windows lacks")
  endif()
  message("${PROGRAM} imports ${dll}")
endforeach()
