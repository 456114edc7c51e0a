# Building the command against musl with Debian's gcc and musl-dev, natively
# or for another CPU, as the preset names it (ELAPSED_MUSL_TRIPLET,
# ELAPSED_MUSL_GCC_NAMES, CMAKE_SYSTEM_NAME and CMAKE_SYSTEM_PROCESSOR): gcc
# with musl's specs file and one of ours for static PIE. Why each part:
# doc/building.md#musl and doc/security.md#static-pie-with-musl.
# CMake's checks of the compiler configure projects of their own, which get
# the preset's words only through this list.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ELAPSED_MUSL_TRIPLET
     ELAPSED_MUSL_GCC_NAMES)
set(musl_triplet ${ELAPSED_MUSL_TRIPLET})
find_program(ELAPSED_MUSL_GCC NAMES ${ELAPSED_MUSL_GCC_NAMES} REQUIRED)
set(CMAKE_C_COMPILER ${ELAPSED_MUSL_GCC})
set(CMAKE_CXX_COMPILER ${ELAPSED_MUSL_GCC})
# gcc's name as the C++ compiler hides the target from CMake, which would take
# the host's binutils; the host's strip cannot read an aarch64 program at all.
get_filename_component(gcc_name ${ELAPSED_MUSL_GCC} NAME)
string(REGEX REPLACE "gcc$" "" binutils_prefix "${gcc_name}")
foreach(tool ar ranlib nm objcopy objdump readelf strip)
  string(TOUPPER "CMAKE_${tool}" variable)
  find_program(${variable} ${binutils_prefix}${tool} REQUIRED)
endforeach()

# Debian's musl-dev for the target.
set(MUSL_LIB /usr/lib/${musl_triplet})
if(NOT EXISTS ${MUSL_LIB}/musl-gcc.specs)
  message(FATAL_ERROR "No musl for ${musl_triplet} at ${MUSL_LIB}: Debian's "
                      "musl-dev for that architecture installs it.")
endif()
set(static_pie_specs ${CMAKE_BINARY_DIR}/musl-static-pie.specs)
configure_file(${CMAKE_CURRENT_LIST_DIR}/musl-static-pie.specs.in
               ${static_pie_specs} @ONLY)
foreach(language C CXX)
  set(CMAKE_${language}_FLAGS_INIT
      "-specs=${MUSL_LIB}/musl-gcc.specs -specs=${static_pie_specs}")
endforeach()

# gcc links no C++ library, which the command does not need: its code stands
# on the C library alone. There is no C++ standard library built for musl,
# so nothing that needs one, GoogleTest and the unit tests among them, is
# built here.
set(ELAPSED_NO_CXX_LIBRARY "musl has no C++ standard library")

# The C runtime linked into the program; its packages carry its notices.
set(ELAPSED_C_RUNTIME musl)

# What runs the tests of a program for another CPU: its preset's runner
# (ELAPSED_RUNNER, CMakeLists.txt), the one that its shipped program is
# checked under too.
if(ELAPSED_RUNNER)
  set(runner_arguments ${ELAPSED_RUNNER})
  list(POP_FRONT runner_arguments runner)
  find_program(ELAPSED_RUNNER_PROGRAM ${runner} REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ELAPSED_RUNNER_PROGRAM} ${runner_arguments})
endif()
