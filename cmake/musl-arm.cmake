# Cross-building the command for 32-bit ARM Linux against musl, one program
# for every such system from the Raspberry Pi Zero and 1 (ARMv6) up: Debian's
# armel gcc, whose code runs on ARMv5TE and later, with the specs file of
# musl-dev:armel. Debian's armhf musl is built for ARMv7 with Thumb-2, and a
# program linked from it dies of an illegal instruction on an ARMv6 core.
# armel passes floating-point values in integer registers and armhf in FPU
# ones, but that only matters between a program and its shared libraries: a
# static program has none, and elapsed does no floating point at all. The
# tests run under qemu-user on the ARM1176, the Pi Zero's core, the oldest we
# promise, as packaging/targets.txt says; the one program goes into the
# packages of both.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(musl_triplet arm-linux-musleabi)
set(musl_gcc_names arm-linux-gnueabi-gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
