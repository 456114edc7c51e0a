# Installs the build into a fresh prefix and runs the installed command once.
#   cmake -DBUILD_DIR=... -DCONFIG=Release -DPREFIX=... -DPROGRAM=bin/elapsed
#         [-DMAN_PAGE=...] [-DEMULATOR=runner] [-DCRLF=ON] -P install.cmake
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

include(${CMAKE_CURRENT_LIST_DIR}/../scripts/e2e/e2e.cmake)
set(arg_0 23:59:59.999)
set(arg_1 00:00:00.001)
expectRun("${PREFIX}/${PROGRAM}" "${EMULATOR}" "${CRLF}" 2 0
          "Duration: 00:00:00.002")
