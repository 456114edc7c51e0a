# Building the command against musl on x86-64 Linux, with Debian's musl-tools.
set(musl_triplet x86_64-linux-musl)
set(musl_gcc_names x86_64-linux-gnu-gcc gcc)
include(${CMAKE_CURRENT_LIST_DIR}/musl-gcc.cmake)
