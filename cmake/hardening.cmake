# The standard exploit mitigations, set on the interface targets they are
# given, and the choice of a static link:
#
#   hardenCode(CODE)                 CODE carries the mitigations of all our
#                                    code that goes into a program
#   linkHardenedPrograms(PROGRAMS CODE)
#                                    PROGRAMS carries how a program of that
#                                    code is linked: position-independent,
#                                    and static as ELAPSED_STATIC asks
#
# ELAPSED_STATIC: ON links the programs statically or fails, OFF never does,
# and AUTO (the default) tries a static link with exactly the flags the build
# uses and falls back to a dynamically linked one where the static C and C++
# libraries are missing, as on Fedora without glibc-static. Under MSVC it
# picks the static C runtime, which the project sets for every target.
set(ELAPSED_STATIC AUTO CACHE STRING
    "Make elapsed self-contained: AUTO where a static link can be had, ON, OFF")
set_property(CACHE ELAPSED_STATIC PROPERTY STRINGS AUTO ON OFF)
if(NOT ELAPSED_STATIC MATCHES "^(AUTO|ON|OFF)$")
  message(FATAL_ERROR "ELAPSED_STATIC is ${ELAPSED_STATIC}: AUTO, ON or OFF")
endif()

function(hardenCode code)
  if(MSVC)
    # /GS, /DYNAMICBASE, /HIGHENTROPYVA and /NXCOMPAT are on by default.
    # /CETCOMPAT marks the program for the shadow stack of Intel CET and
    # AMD's equivalent, which Windows then enforces on returns; /guard:cf has
    # every indirect call checked against the table of valid targets.
    target_compile_options(${code} INTERFACE /guard:cf)
    target_link_options(${code} INTERFACE /CETCOMPAT /guard:cf)
    return()
  endif()

  if(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    # None of them has anything to act on in WebAssembly: see
    # doc/security.md#what-cannot-be-had-here.
    return()
  endif()
  # A canary in every function that keeps an array or takes an address on
  # its stack. Where the C library lacks the canary's code (mingw-w64), the
  # driver links GCC's libssp for it, so the flag goes to the link too.
  target_compile_options(${code} INTERFACE -fstack-protector-strong)
  if(APPLE)
    # Every macOS program is position-independent.
    return()
  elseif(WIN32)
    # mingw-w64's linker already marks the program for ASLR with high entropy
    # and for DEP, and keeps its relocation table.
    target_link_options(${code} INTERFACE -fstack-protector-strong)
    return()
  endif()

  # ELF: position-independent, so that the kernel places it anywhere;
  # relocated data read-only before main; no stack that skips a guard page.
  target_compile_options(${code} INTERFACE -fPIE -fstack-clash-protection)
  target_link_options(${code} INTERFACE -Wl,-z,relro,-z,now)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" processor)
  if(processor MATCHES "^(x86_64|amd64)$")
    # Marks every indirect branch target and return for Intel CET.
    target_compile_options(${code} INTERFACE -fcf-protection=full)
  elseif(processor MATCHES "^(aarch64|arm64)$")
    # Pointer authentication of return addresses, and BTI landing pads.
    target_compile_options(${code} INTERFACE -mbranch-protection=standard)
  endif()
endfunction()

# Configure says which link it made, whichever it is.
function(linkHardenedPrograms programs code)
  if(MSVC)
    # The runtime is set for every target, by the project.
    if(ELAPSED_STATIC STREQUAL "OFF")
      message(STATUS "elapsed takes the C runtime DLL (ELAPSED_STATIC=OFF).")
    else()
      message(STATUS "elapsed takes the static C runtime.")
    endif()
    return()
  elseif(APPLE)
    message(STATUS "elapsed is linked dynamically: Apple's linker links no "
                   "static program.")
    return()
  elseif(CMAKE_SYSTEM_NAME STREQUAL "WASI")
    # A WebAssembly program is one module, with its C library in it. The
    # command's code needs nothing of the C++ library, which only the unit
    # tests link.
    target_link_options(${programs} INTERFACE -nostdlib++)
    message(STATUS "elapsed is one WebAssembly module that imports WASI's "
                   "calls alone.")
    return()
  elseif(WIN32)
    set(static_options -static)
    set(dynamic_options "")
  else()
    # A static program that is still position-independent: it relocates
    # itself at start-up.
    set(static_options -static-pie)
    set(dynamic_options -pie)
  endif()

  if(ELAPSED_STATIC STREQUAL "OFF")
    target_link_options(${programs} INTERFACE ${dynamic_options})
    message(STATUS "elapsed is linked dynamically (ELAPSED_STATIC=OFF).")
    return()
  endif()
  # Link a small program the way the programs will be linked.
  include(CheckCXXSourceCompiles)
  include(CMakePushCheckState)
  cmake_push_check_state(RESET)
  get_target_property(code_compile ${code} INTERFACE_COMPILE_OPTIONS)
  get_target_property(code_link ${code} INTERFACE_LINK_OPTIONS)
  if(NOT code_link)
    set(code_link "")
  endif()
  string(REPLACE ";" " " CMAKE_REQUIRED_FLAGS "${code_compile}")
  set(CMAKE_REQUIRED_LINK_OPTIONS ${code_link} ${static_options})
  set(CMAKE_REQUIRED_QUIET ON)
  # Asked anew at each configure, so that static libraries installed since
  # are found.
  unset(ELAPSED_STATIC_LINK_WORKS CACHE)
  check_cxx_source_compiles(
    "#include <stdio.h>\nint main() { return puts(\"\") < 0; }"
    ELAPSED_STATIC_LINK_WORKS)
  cmake_pop_check_state()

  if(ELAPSED_STATIC_LINK_WORKS)
    target_link_options(${programs} INTERFACE ${static_options})
    message(STATUS "elapsed is linked statically (${static_options}).")
    # musl's start-up of a static program relocates it but leaves its RELRO
    # span writable, so the program makes it read-only itself; glibc's
    # start-up and every dynamic loader do it before main.
    if(ELAPSED_C_RUNTIME STREQUAL "musl")
      target_compile_definitions(${programs} INTERFACE ELAPSED_PROTECT_RELRO)
    endif()
  elseif(ELAPSED_STATIC STREQUAL "ON")
    message(FATAL_ERROR
      "ELAPSED_STATIC is ON, but a static link fails here (${static_options}): "
      "install the static C library, or set ELAPSED_STATIC to AUTO or OFF.")
  else()
    target_link_options(${programs} INTERFACE ${dynamic_options})
    message(STATUS "elapsed is linked dynamically: a static link fails here "
                   "(ELAPSED_STATIC=AUTO).")
  endif()
endfunction()
