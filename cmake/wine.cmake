# Wine, which runs the Windows builds' tests here. Debian 12 keeps the 64-bit
# loader and server under /usr/lib/wine as wine64 and wineserver64; newer
# Wines name them wine and wineserver.
find_program(ELAPSED_WINE NAMES wine64 wine PATHS /usr/lib/wine REQUIRED)
find_program(ELAPSED_WINESERVER NAMES wineserver64 wineserver
             PATHS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ELAPSED_WINE})
