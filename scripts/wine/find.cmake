# Prints "WINE;WINESERVER", the Wine that runs the Windows programs here, as
# the Windows builds find it.
#   cmake -P scripts/wine/find.cmake
cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/wine.cmake)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo
                "${ELAPSED_WINE};${ELAPSED_WINESERVER}")
