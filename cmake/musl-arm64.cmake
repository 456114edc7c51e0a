# Cross-building the command for 64-bit ARM Linux against musl: Debian's cross
# gcc for aarch64 with the specs file of musl-dev:arm64. The program is
# static, so qemu-user runs it with nothing else beside it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(musl_triplet aarch64-linux-musl)
set(musl_gcc_names aarch64-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
