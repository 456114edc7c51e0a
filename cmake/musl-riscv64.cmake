# Cross-building the command for 64-bit RISC-V Linux against musl. Debian 12
# has no musl-dev for riscv64, so the build makes musl from Debian's source
# of the version the other programs link, with Debian's cross gcc for
# riscv64, as Debian builds its musl-dev (cmake/musl-source.cmake). The tests
# run under qemu-user.
#
# Debian packages: g++-riscv64-linux-gnu dpkg-dev make qemu-user
# Debian sources: musl
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)

include(${CMAKE_CURRENT_LIST_DIR}/musl-source.cmake)
buildMusl(riscv64 riscv64-linux-gnu)
set(musl_gcc_names riscv64-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
