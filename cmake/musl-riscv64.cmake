# Cross-building the command for 64-bit RISC-V Linux against musl: Debian's
# cross gcc for riscv64 with the specs file of musl-dev:riscv64. The tests
# run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR riscv64)

set(musl_triplet riscv64-linux-musl)
set(musl_gcc_names riscv64-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
