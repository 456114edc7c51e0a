# Cross-building the Windows console program with Debian's mingw-w64 (POSIX
# threads flavour); the tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

find_program(ELAPSED_MINGW_CC
  NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc REQUIRED)
find_program(ELAPSED_MINGW_CXX
  NAMES x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++ REQUIRED)
find_program(ELAPSED_MINGW_RC x86_64-w64-mingw32-windres REQUIRED)
set(CMAKE_C_COMPILER ${ELAPSED_MINGW_CC})
set(CMAKE_CXX_COMPILER ${ELAPSED_MINGW_CXX})
set(CMAKE_RC_COMPILER ${ELAPSED_MINGW_RC})
# windres preprocesses the resource script with the gcc of its own prefix.
find_program(ELAPSED_MINGW_RC_PREPROCESSOR x86_64-w64-mingw32-gcc REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# No link time in the PE header, so that two builds of one commit give the
# same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT -Wl,--no-insert-timestamp)

include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)

# The C runtime linked into the program; its packages carry its notices.
set(ELAPSED_C_RUNTIME mingw-w64)
# The DLLs elapsed.exe imports, all part of Windows: msvcrt.dll is the C
# runtime, and ADVAPI32.dll seeds libssp's stack canary.
set(ELAPSED_WINDOWS_IMPORTS KERNEL32.dll msvcrt.dll ADVAPI32.dll)
