# Packages: a .deb and a .tar.gz on Linux, a .zip on Windows.
set(ELAPSED_MAINTAINER "elapsed developers <elapsed@example.org>" CACHE STRING
    "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME elapsed)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "time between two clock readings of a day, to the millisecond")
set(CPACK_PACKAGE_CONTACT "${ELAPSED_MAINTAINER}")
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
elseif(NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # A Debian package is for Linux only; macOS and the BSDs get the archive.
  set(CPACK_GENERATOR TGZ)
else()
  set(CPACK_GENERATOR DEB TGZ)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${ELAPSED_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # CPack asks dpkg, which names the host's architecture, not the target's.
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "aarch64")
    set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
  endif()
  if(NOT ELAPSED_STATIC)
    # A static elapsed needs nothing; a dynamic one needs its libraries.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  endif()
endif()

include(CPack)
