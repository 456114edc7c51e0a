# Installs the build into a fresh prefix, with its program and man page; the
# install.e2e test then runs the installed command.
#   cmake -DBUILD_DIR=... -DCONFIG=Release -DPREFIX=... -DPROGRAM=bin/elapsed
#         [-DMAN_PAGE=...] -P install.cmake
# CONFIG picks the configuration of a multi-configuration build (Visual
# Studio's).
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE ${PREFIX})
set(config_option "")
if(CONFIG)
  set(config_option --config ${CONFIG})
endif()
# The component of every install() rule, CMake's name for none, so that the
# install writes install_manifest_Unspecified.txt: install_manifest.txt may
# be root's, after a "sudo cmake --install" of the same build.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        ${config_option} --prefix ${PREFIX}
                        --component Unspecified
  OUTPUT_QUIET RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed with status ${result}")
endif()
if(MAN_PAGE AND NOT EXISTS ${PREFIX}/${MAN_PAGE})
  message(FATAL_ERROR "no man page at ${PREFIX}/${MAN_PAGE}")
endif()

if(NOT EXISTS ${PREFIX}/${PROGRAM})
  message(FATAL_ERROR "no program at ${PREFIX}/${PROGRAM}")
endif()
