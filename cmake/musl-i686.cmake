# Cross-building the command for 32-bit x86 Linux against musl: Debian's
# cross gcc for i686 with the specs file of musl-dev:i386. Both build for
# the i686, the Pentium Pro and later, Debian's i386 baseline; the tests run
# under qemu-user on a Pentium II, the oldest i686 core qemu has.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(musl_triplet i386-linux-musl)
set(musl_gcc_names i686-linux-gnu-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
