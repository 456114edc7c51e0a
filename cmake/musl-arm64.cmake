# Cross-building the command for 64-bit ARM Linux against musl: Debian's cross
# gcc for aarch64 with the specs file that musl-dev:arm64 installs, through its
# aarch64-linux-musl-gcc wrapper. The program is static, so qemu-user runs it
# with nothing else beside it.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-musl-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-musl-gcc)
# The wrapper's name hides the target from CMake, which would take the host's
# binutils; the host's strip cannot read an aarch64 program at all.
foreach(tool ar ranlib nm objcopy objdump readelf strip)
  string(TOUPPER ${tool} variable)
  set(CMAKE_${variable} /usr/bin/aarch64-linux-gnu-${tool})
endforeach()

set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-aarch64)

set(ELAPSED_NO_CXX_LIBRARY "musl has no C++ standard library")

# The C runtime linked into the program; its packages carry its notices.
set(ELAPSED_C_RUNTIME musl)
