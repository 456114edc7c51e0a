# Building the Windows console program with an MSVC-compatible compiler and
# linker, LLVM's clang-cl and lld-link, against the Universal C Runtime as
# Wine's development files declare it: its headers, and import libraries for
# ucrtbase.dll and KERNEL32.dll. CMake sees Clang simulating MSVC, so MSVC is
# true and this build takes the branch of our CMake that Visual Studio does.
# The tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(llvm_bin /usr/lib/llvm-14/bin)
set(CMAKE_C_COMPILER ${llvm_bin}/clang-cl)
set(CMAKE_CXX_COMPILER ${llvm_bin}/clang-cl)
set(CMAKE_LINKER ${llvm_bin}/lld-link)
set(CMAKE_AR ${llvm_bin}/llvm-lib)
set(CMAKE_RC_COMPILER ${llvm_bin}/llvm-rc)
set(CMAKE_MT ${llvm_bin}/llvm-mt)
set(CMAKE_OBJDUMP ${llvm_bin}/llvm-objdump)

set(wine_include /usr/include/wine/wine)
set(wine_lib /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
# /GS- because the stack cookie's code lives in Visual Studio's own static
# runtime (vcruntime), which Wine's files do not have; a Visual Studio build
# keeps /GS.
foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_INIT
      "--target=x86_64-pc-windows-msvc /GS- -imsvc ${wine_include}/msvcrt -imsvc ${wine_include}/windows")
  # Wine's start-up code calls main; nothing else of a C runtime is linked
  # but ucrtbase.dll and KERNEL32.dll, both part of Windows.
  set(CMAKE_${language}_STANDARD_LIBRARIES
      "${wine_lib}/libwinecrt0.a ${wine_lib}/libucrtbase.a ${wine_lib}/libkernel32.a")
endforeach()
# The version resource's constants come from Wine's winver.h. /Brepro puts a
# hash of the program where the link time would go, so that two builds of
# one commit give the same bytes.
set(CMAKE_RC_FLAGS_INIT "/I ${wine_include}/windows /I ${wine_include}/msvcrt")
set(CMAKE_EXE_LINKER_FLAGS_INIT "/nodefaultlib /entry:mainCRTStartup /Brepro")

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

# Wine's headers bring a C runtime but no C++ standard library, which the
# unit tests need.
set(ELAPSED_NO_CXX_LIBRARY "Wine's C runtime headers have no C++ standard library")
