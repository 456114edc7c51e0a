# Packages, for the builds whose C runtime we ship the notices of: CPack
# installs the build into a staging folder, and scripts/package makes the
# archive from it and, for the musl builds, the .deb and the .rpm.
set(ELAPSED_MAINTAINER "elapsed developers <elapsed@example.org>" CACHE STRING
    "Maintainer named in the Debian and RPM packages")

# What the packages of this build are called and for which architectures:
# the row of packaging/targets.txt for the preset that configured it. A build
# that no row names, made without a preset, is packaged as an archive alone,
# named for the CPU as CMake has it.
set(ELAPSED_TARGET "" CACHE STRING
    "The row of packaging/targets.txt that this build makes: its preset")
include(${CMAKE_CURRENT_LIST_DIR}/targets.cmake)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${ELAPSED_TARGETS_TABLE})
readTarget("${ELAPSED_TARGET}" target)
if(NOT target_found)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" target_cpu)
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" target_system)
  message(STATUS "packaging/targets.txt has no row for this build "
                 "(ELAPSED_TARGET=${ELAPSED_TARGET}): its package is the "
                 "archive alone.")
endif()

archiveName(${PROJECT_VERSION} ${target_cpu} ${target_system} archive)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
# CPack stages the build in a folder of this name, the archive's own.
string(REGEX REPLACE "[.](tar[.]gz|zip)$" "" CPACK_PACKAGE_FILE_NAME ${archive})
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_GENERATOR External)
set(CPACK_EXTERNAL_ENABLE_STAGING ON)
set(CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/package.cmake)
# Read by that script.
set(CPACK_ELAPSED_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/scripts/package)
set(CPACK_ELAPSED_ARCHIVE ${archive})
set(CPACK_ELAPSED_STRIP ${CMAKE_STRIP})
set(CPACK_ELAPSED_MAINTAINER "${ELAPSED_MAINTAINER}")

# The Linux packages' copyright and description speak of musl.
if(ELAPSED_C_RUNTIME STREQUAL "musl")
  set(CPACK_ELAPSED_DEB_ARCHITECTURES ${target_debian})
  set(CPACK_ELAPSED_RPM_ARCHITECTURE ${target_rpm})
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
