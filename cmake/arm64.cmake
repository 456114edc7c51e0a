# Cross-building for 64-bit ARM Linux against glibc with Debian's
# g++-aarch64-linux-gnu. GoogleTest is built from its sources, and every test,
# the unit tests included, runs under qemu-user with the aarch64 glibc as its
# library root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

find_program(ELAPSED_CROSS_CC aarch64-linux-gnu-gcc REQUIRED)
find_program(ELAPSED_CROSS_CXX aarch64-linux-gnu-g++ REQUIRED)
set(CMAKE_C_COMPILER ${ELAPSED_CROSS_CC})
set(CMAKE_CXX_COMPILER ${ELAPSED_CROSS_CXX})

set(sysroot /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH ${sysroot})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ELAPSED_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${ELAPSED_QEMU_AARCH64} -L ${sysroot})
