# Wine runs the Windows builds' programs here, through the script that gives
# it its environment, in a prefix in the build tree.
cmake_path(SET wine_run NORMALIZE ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine/run)
set(CMAKE_CROSSCOMPILING_EMULATOR ${wine_run} ${CMAKE_BINARY_DIR}/wine-prefix)
