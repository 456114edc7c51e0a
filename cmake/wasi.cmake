# Building the command as a WebAssembly program for WASI (preview1): clang
# with wasm-ld, Debian's wasi-libc and the builtins of compiler-rt for
# wasm32, and, for the unit tests, libc++ for wasm32. Node runs it, through
# the small WASI host of the npm package (src/node/wasi.js), which
# passes the arguments and the writes to standard output and the exit
# status, and writes nothing else.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})

# Debian puts wasi-libc in /usr/include/wasm32-wasi and /usr/lib/wasm32-wasi,
# where clang's wasm32-wasi target looks under the sysroot /usr.
find_program(ELAPSED_CLANG clang REQUIRED)
find_program(ELAPSED_CLANGXX clang++ REQUIRED)
set(CMAKE_C_COMPILER ${ELAPSED_CLANG})
set(CMAKE_CXX_COMPILER ${ELAPSED_CLANGXX})
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
if(NOT EXISTS /usr/lib/wasm32-wasi/libc.a)
  message(FATAL_ERROR "No wasi-libc in /usr/lib/wasm32-wasi: Debian's "
                      "wasi-libc installs it.")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/llvm-tools.cmake)
foreach(tool ar ranlib strip objdump)
  string(TOUPPER "CMAKE_${tool}" variable)
  find_program(${variable} NAMES llvm-${tool} PATHS ${ELAPSED_LLVM_DIRS}
               REQUIRED)
endforeach()

# The C runtime linked into the program; its packages carry its notices.
set(ELAPSED_C_RUNTIME wasi-libc)

find_program(ELAPSED_NODE node REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ELAPSED_NODE}
    ${CMAKE_CURRENT_LIST_DIR}/../src/node/wasi.js)
