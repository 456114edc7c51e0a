# Checks that a Windows program imports exactly the DLLs its build expects,
# all of which come with Windows, so that it runs when copied alone onto a
# machine and a new dependency does not slip in unseen.
#   cmake -DOBJDUMP=objdump -DPROGRAM=elapsed.exe
#         "-DEXPECTED=KERNEL32.dll;msvcrt.dll" -P imports.cmake
cmake_policy(VERSION 3.25)

execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM}
  OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed with status ${result}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
set(found "")
foreach(import IN LISTS imports)
  string(REGEX REPLACE "DLL Name: *" "" dll "${import}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  list(APPEND found "${dll}")
endforeach()
string(TOLOWER "${EXPECTED}" expected)
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM} imports [${found}], not [${expected}]")
endif()
message("${PROGRAM} imports ${found}")
