# Building the Windows console program with an MSVC-compatible compiler and
# linker, LLVM's clang-cl and lld-link, against the Universal C Runtime as
# Wine's development files declare it: its headers, and import libraries for
# ucrtbase.dll and KERNEL32.dll. CMake sees Clang simulating MSVC, so MSVC is
# true and this build takes the branch of our CMake that Visual Studio does.
# The tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

# LLVM's tools by their version-free names, or else in the folder of the
# newest LLVM installed.
include(${CMAKE_CURRENT_LIST_DIR}/llvm-tools.cmake)
foreach(tool clang-cl lld-link llvm-lib llvm-rc llvm-mt llvm-objdump)
  string(TOUPPER "ELAPSED_${tool}" variable)
  string(REPLACE "-" "_" variable "${variable}")
  find_program(${variable} ${tool} PATHS ${ELAPSED_LLVM_DIRS} REQUIRED)
endforeach()
set(CMAKE_C_COMPILER ${ELAPSED_CLANG_CL})
set(CMAKE_CXX_COMPILER ${ELAPSED_CLANG_CL})
set(CMAKE_LINKER ${ELAPSED_LLD_LINK})
set(CMAKE_AR ${ELAPSED_LLVM_LIB})
set(CMAKE_RC_COMPILER ${ELAPSED_LLVM_RC})
set(CMAKE_MT ${ELAPSED_LLVM_MT})
set(CMAKE_OBJDUMP ${ELAPSED_LLVM_OBJDUMP})

# Wine's development files (libwine-dev): the C runtime's and Windows'
# headers, and the import libraries.
find_path(ELAPSED_WINE_INCLUDE msvcrt/stdio.h
          PATHS /usr/include/wine/wine NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(ELAPSED_WINE_LIB libucrtbase.a
          PATHS /usr/lib/x86_64-linux-gnu/wine/x86_64-windows
                /usr/lib/wine/x86_64-windows
          NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# Wine's headers need two words to suit clang-cl: WCHAR is wchar_t, as on
# Windows, and the one intrinsic that they define themselves goes by another
# name than clang's built-in one.
set(wine_header_flags
    "-DWINE_UNICODE_NATIVE -D_InterlockedCompareExchange128=wine_InterlockedCompareExchange128")
foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_INIT
      "--target=x86_64-pc-windows-msvc /Brepro -imsvc ${ELAPSED_WINE_INCLUDE}/msvcrt -imsvc ${ELAPSED_WINE_INCLUDE}/windows ${wine_header_flags}")
  # ucrtbase's import library brings the start-up code that calls wmain;
  # nothing else of a C runtime is linked but ucrtbase.dll and KERNEL32.dll,
  # both part of Windows.
  set(CMAKE_${language}_STANDARD_LIBRARIES
      "${ELAPSED_WINE_LIB}/libwinecrt0.a ${ELAPSED_WINE_LIB}/libucrtbase.a ${ELAPSED_WINE_LIB}/libkernel32.a")
endforeach()
# The version resource's constants come from Wine's winver.h. /Brepro puts a
# hash where the compile's or the link's time would go, so that two builds
# of one commit give the same bytes, and each object is what its command
# makes, as scripts/ship hardening checks. A symbol table (/debug:symtab,
# with /opt:ref,icf named so that unused code stays out, as without /debug)
# marks the program as one that still lies in its build, and a map (/map)
# names every input of its link; this build is tested and not shipped.
set(CMAKE_RC_FLAGS_INIT
    "/I ${ELAPSED_WINE_INCLUDE}/windows /I ${ELAPSED_WINE_INCLUDE}/msvcrt")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "/nodefaultlib /Brepro /debug:symtab /opt:ref,icf /map")

# The load configuration and the stack cookie's check, which Visual Studio's
# runtime brings and Wine's files lack, so that /GS works as it does there.
set(ELAPSED_TOOLCHAIN_SOURCES ${CMAKE_CURRENT_LIST_DIR}/windows-msvc-runtime.cpp)

include(${CMAKE_CURRENT_LIST_DIR}/wine.cmake)

# The DLLs elapsed.exe imports, both part of Windows.
set(ELAPSED_WINDOWS_IMPORTS KERNEL32.dll ucrtbase.dll)

# Wine's headers bring a C runtime but no C++ standard library, which the
# unit tests need.
set(ELAPSED_NO_CXX_LIBRARY "Wine's C runtime headers have no C++ standard library")
