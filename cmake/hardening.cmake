# The standard exploit mitigations, carried by the interface target
# elapsed_hardening for all of our code that goes into a program, and the
# choice of a static link for elapsed itself, in elapsed_link_options.
#
# ELAPSED_STATIC: ON links elapsed statically or fails, OFF never does, and
# AUTO (the default) tries a static link with exactly the flags the build
# uses and falls back to a dynamically linked one where the static C and C++
# libraries are missing, as on Fedora without glibc-static.
set(ELAPSED_STATIC AUTO CACHE STRING
    "Make elapsed self-contained: AUTO where a static link can be had, ON, OFF")
set_property(CACHE ELAPSED_STATIC PROPERTY STRINGS AUTO ON OFF)
if(NOT ELAPSED_STATIC MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "ELAPSED_STATIC is ${ELAPSED_STATIC}: AUTO, ON or OFF")
endif()

add_library(elapsed_hardening INTERFACE)
set(elapsed_link_options "")
set(static_options "")

if(MSVC)
  # /GS, /DYNAMICBASE, /HIGHENTROPYVA and /NXCOMPAT are on by default.
  # /CETCOMPAT marks the program for the shadow stack of Intel CET and AMD's
  # equivalent, which Windows then enforces on returns; /guard:cf has every
  # indirect call checked against the table of valid targets.
  target_compile_options(elapsed_hardening INTERFACE /guard:cf)
  target_link_options(elapsed_hardening INTERFACE /CETCOMPAT /guard:cf)
  # The
  # static C runtime comes with every MSVC, so AUTO can always have it.
  if(NOT ELAPSED_STATIC STREQUAL "OFF")
    # elapsed.exe needs no runtime DLL beside it.
    set(CMAKE_MSVC_RUNTIME_LIBRARY "MultiThreaded$<$<CONFIG:Debug>:Debug>")
  endif()
  return()
endif()

# A canary in every function that keeps an array or takes an address on its
# stack. Where the C library lacks the canary's code (mingw-w64), the driver
# links GCC's libssp for it, so the flag goes to the link too.
target_compile_options(elapsed_hardening INTERFACE -fstack-protector-strong)

if(APPLE)
  # Every macOS program is position-independent, and Apple's linker links no
  # static executable: a macOS program always links libSystem dynamically.
  return()
elseif(WIN32)
  # mingw-w64's linker already marks the program for ASLR with high entropy
  # and for DEP, and keeps its relocation table.
  target_link_options(elapsed_hardening INTERFACE -fstack-protector-strong)
  set(static_options -static)
else()
  # ELF: position-independent, so that the kernel places it anywhere;
  # relocated data read-only before main; no stack that skips a guard page.
  target_compile_options(elapsed_hardening INTERFACE
    -fPIE -fstack-clash-protection)
  target_link_options(elapsed_hardening INTERFACE -Wl,-z,relro,-z,now)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
  if(processor MATCHES "^(x86_64|amd64)$")
    # Marks every indirect branch target and return for Intel CET.
    target_compile_options(elapsed_hardening INTERFACE -fcf-protection=full)
  elseif(processor MATCHES "^(aarch64|arm64)$")
    # Pointer authentication of return addresses, and BTI landing pads.
    target_compile_options(elapsed_hardening INTERFACE
      -mbranch-protection=standard)
  endif()
  # A static program that is still position-independent: it relocates itself
  # at start-up.
  set(static_options -static-pie)
  set(elapsed_link_options -pie)
endif()

if(ELAPSED_STATIC STREQUAL "OFF")
  return()
endif()

# Link a small program the way elapsed will be linked.
include(CheckCXXSourceCompiles)
include(CMakePushCheckState)
cmake_push_check_state(RESET)
get_target_property(hardening_compile elapsed_hardening
                    INTERFACE_COMPILE_OPTIONS)
get_target_property(hardening_link elapsed_hardening INTERFACE_LINK_OPTIONS)
if(NOT hardening_link)
  set(hardening_link "")
endif()
string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${hardening_compile}")
set(CMAKE_REQUIRED_LINK_OPTIONS ${hardening_link} ${static_options})
set(CMAKE_REQUIRED_QUIET ON)
# Asked anew at each configure, so that static libraries installed since
# are found.
unset(ELAPSED_STATIC_LINK_WORKS CACHE)
check_cxx_source_compiles(
  "#include <stdio.h>\nint main() { return puts(\"\") < 0; }"
  ELAPSED_STATIC_LINK_WORKS)
cmake_pop_check_state()

if(ELAPSED_STATIC_LINK_WORKS)
  set(elapsed_link_options ${static_options})
  # musl's start-up of a static program relocates it but leaves its RELRO
  # span writable, so the program makes it read-only itself; glibc's
  # start-up and every dynamic loader do it before main.
  if(ELAPSED_C_RUNTIME STREQUAL "musl")
    target_compile_definitions(elapsed_hardening INTERFACE
      ELAPSED_PROTECT_RELRO)
  endif()
elseif(ELAPSED_STATIC STREQUAL "ON")
  message(FATAL_ERROR
    "ELAPSED_STATIC is ON, but a static link fails here (${static_options}): "
    "install the static C library, or set ELAPSED_STATIC to AUTO or OFF.")
else()
  message(STATUS "elapsed is linked dynamically: a static link fails here "
                 "(ELAPSED_STATIC=AUTO).")
endif()
