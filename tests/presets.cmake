# Checks that the configure, build, test and package presets that CMake lists
# on this Linux host are those that tests/presets_for_host.py evaluates for
# Linux, and that a Windows host is offered just the Visual Studio ones (and
# no package preset), none that needs Linux.
#   cmake -DSOURCE_DIR=. -DPYTHON=python3 -P presets.cmake
cmake_policy(VERSION 3.25)

set(evaluate ${PYTHON} ${SOURCE_DIR}/tests/presets_for_host.py)
foreach(kind configure build test package)
  execute_process(COMMAND ${CMAKE_COMMAND} --list-presets=${kind}
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE listing
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\n  \"[^\"]+\"" listed "${listing}")
  list(TRANSFORM listed REPLACE "^\n  \"([^\"]+)\"$" "\\1")
  execute_process(COMMAND ${evaluate} Linux ${kind}Presets
    OUTPUT_VARIABLE evaluated OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" evaluated "${evaluated}")
  if(NOT listed STREQUAL evaluated)
    message(FATAL_ERROR "cmake lists the ${kind} presets ${listed}, but "
                        "their conditions give ${evaluated}")
  endif()
  execute_process(COMMAND ${evaluate} Windows ${kind}Presets
    OUTPUT_VARIABLE on_windows OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(expected msvc)
  if(kind STREQUAL "package")
    set(expected "")
  endif()
  if(NOT on_windows STREQUAL expected)
    message(FATAL_ERROR "a Windows host is offered these ${kind} presets: "
                        "${on_windows}")
  endif()
  message("${kind} presets on Linux: ${listed}; on Windows: ${on_windows}")
endforeach()
