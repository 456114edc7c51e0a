# Building the command against musl with Debian's musl-tools. musl-gcc puts
# only musl's headers on the include path and links no C++ library, which the
# command does not need: its code stands on the C library alone.
set(CMAKE_C_COMPILER musl-gcc)
set(CMAKE_CXX_COMPILER musl-gcc)

# There is no C++ standard library built for musl, so nothing that needs one,
# GoogleTest and the unit tests among them, is built here.
set(ELAPSED_NO_CXX_LIBRARY "musl has no C++ standard library")

# The C runtime linked into the program; its packages carry its notices.
set(ELAPSED_C_RUNTIME musl)
