# Checks that a Windows host is offered just the Visual Studio presets, none
# that needs Linux. CMake evaluates the presets'
# conditions only for the host it runs on, so it lists them here from a copy
# of the preset files in WORK in which the host's name is Windows.
#   cmake -DSOURCE_DIR=. -DWORK=folder -P presets.cmake
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(GLOB files RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/CMakePresets.json ${SOURCE_DIR}/cmake/presets/*.json)
foreach(file IN LISTS files)
  file(READ ${SOURCE_DIR}/${file} text)
  string(REPLACE "\${hostSystemName}" "Windows" text "${text}")
  file(WRITE ${WORK}/${file} "${text}")
endforeach()
foreach(kind configure build test)
  execute_process(COMMAND ${CMAKE_COMMAND} --list-presets=${kind}
    WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE listing
    COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "\n  \"[^\"]+\"" listed "${listing}")
  list(TRANSFORM listed REPLACE "^\n  \"([^\"]+)\"$" "\\1")
  set(expected msvc)
  if(NOT listed STREQUAL expected)
    message(FATAL_ERROR "a Windows host is offered these ${kind} presets: "
                        "${listed}")
  endif()
  message("${kind} presets on Windows: ${listed}")
endforeach()
