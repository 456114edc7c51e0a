# Packages, for the builds whose C runtime we ship the notices of: CPack
# installs the build into a staging folder, and scripts/package makes the
# archive from it and, on Linux, the .deb.
set(ELAPSED_MAINTAINER "elapsed developers <elapsed@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

# The target in package names, as elapsed-1.0.0-aarch64-linux: the CPU as
# GNU names it, then the system.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" cpu)
if(cpu STREQUAL "amd64")
  set(cpu x86_64)
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-${cpu}-${system})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/package.cmake)
# Read by that script.
set(CPACK_ELAPSED_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/package)
set(CPACK_ELAPSED_STRIP ${CMAKE_STRIP})
set(CPACK_ELAPSED_MAINTAINER "${ELAPSED_MAINTAINER}")
# The Debian package's copyright and description speak of musl.
if(ELAPSED_C_RUNTIME STREQUAL "musl")
  if(cpu STREQUAL "x86_64")
    set(CPACK_ELAPSED_DEB_ARCHITECTURE amd64)
  elseif(cpu STREQUAL "aarch64")
    set(CPACK_ELAPSED_DEB_ARCHITECTURE arm64)
  endif()
  # Which musl is inside, so that a fix to musl finds the builds it concerns:
  # the source package and version of the musl-dev that the build links.
  execute_process(
    COMMAND dpkg-query --show
            [[--showformat=${source:Package} (= ${source:Version})]]
            musl-dev:${CPACK_ELAPSED_DEB_ARCHITECTURE}
    OUTPUT_VARIABLE CPACK_ELAPSED_BUILT_USING
    RESULT_VARIABLE result ERROR_QUIET)
  if(NOT result EQUAL 0)
    set(CPACK_ELAPSED_BUILT_USING "")
  endif()
endif()
include(CPack)
