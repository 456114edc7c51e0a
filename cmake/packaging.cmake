# Packages, for the builds whose C runtime we ship the notices of: CPack
# installs the build into a staging folder, and scripts/package makes the
# archive from it and, for the musl builds, the .deb and the .rpm.
set(ELAPSED_MAINTAINER "elapsed developers <elapsed@example.org>" CACHE STRING
    "Maintainer named in the Debian and RPM packages")

# The target in package names, as elapsed-1.0.0-aarch64-linux: the CPU as
# GNU names it, or the oldest core the program is for where the toolchain
# says so (armv6), then the system.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" cpu)
if(cpu STREQUAL "amd64")
  set(cpu x86_64)
endif()
if(ELAPSED_PACKAGE_CPU)
  set(package_cpu ${ELAPSED_PACKAGE_CPU})
else()
  set(package_cpu ${cpu})
endif()
string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)

set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_FILE_NAME
    ${PROJECT_NAME}-${PROJECT_VERSION}-${package_cpu}-${system})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/package.cmake)
# Read by that script.
set(CPACK_ELAPSED_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/package)
set(CPACK_ELAPSED_STRIP ${CMAKE_STRIP})
set(CPACK_ELAPSED_MAINTAINER "${ELAPSED_MAINTAINER}")

# The Linux packages' copyright and description speak of musl.
if(ELAPSED_C_RUNTIME STREQUAL "musl")
  if(ELAPSED_DEB_ARCHITECTURES)
    set(CPACK_ELAPSED_DEB_ARCHITECTURES ${ELAPSED_DEB_ARCHITECTURES})
  elseif(cpu STREQUAL "x86_64")
    set(CPACK_ELAPSED_DEB_ARCHITECTURES amd64)
  elseif(cpu STREQUAL "aarch64")
    set(CPACK_ELAPSED_DEB_ARCHITECTURES arm64)
  endif()
  # Fedora and openSUSE build for these two 64-bit CPUs, and for no 32-bit
  # ARM any more.
  if(cpu MATCHES "^(x86_64|aarch64)$")
    set(CPACK_ELAPSED_RPM_ARCHITECTURE ${cpu})
  endif()
  # Which musl is inside, so that a fix to musl finds the builds it concerns:
  # the version of musl that the musl-dev whose libc.a the build links comes
  # from.
  execute_process(
    COMMAND dpkg-query --search ${MUSL_LIB}/libc.a
    OUTPUT_VARIABLE owner RESULT_VARIABLE result ERROR_QUIET)
  string(REGEX REPLACE ":[^:]*$" "" musl_package "${owner}")
  execute_process(
    COMMAND dpkg-query --show
            [[--showformat=${source:Package} ${source:Version}]]
            ${musl_package}
    OUTPUT_VARIABLE musl_source RESULT_VARIABLE result ERROR_QUIET)
  if(result EQUAL 0 AND musl_source MATCHES "^musl ([^ ]+)$")
    set(CPACK_ELAPSED_MUSL_VERSION ${CMAKE_MATCH_1})
  endif()
endif()
include(CPack)
