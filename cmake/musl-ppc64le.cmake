# Cross-building the command for 64-bit little-endian POWER Linux against
# musl: Debian's cross gcc for ppc64le with the specs file of
# musl-dev:ppc64el. The tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ppc64le)

set(musl_triplet powerpc64le-linux-musl)
set(musl_gcc_names powerpc64le-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
