# Cross-building the command for IBM Z Linux against musl: Debian's cross
# gcc for s390x with the specs file of musl-dev:s390x. s390x is big-endian,
# the one such CPU we build for. The tests run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)

set(musl_triplet s390x-linux-musl)
set(musl_gcc_names s390x-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
