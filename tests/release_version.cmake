# Checks that the project's version is the newest release of the changelog,
# and that the man page names that version and that release's date.
#   cmake -DVERSION=1.2.3 -DCHANGELOG=CHANGELOG.md -DPAGE=elapsed.1
#         -P release_version.cmake
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/changelog.cmake)
readNewestRelease("${CHANGELOG}" release date)
set(faults "")
if(NOT release STREQUAL VERSION)
  string(APPEND faults "the project is ${VERSION}, but the newest section of "
                       "${CHANGELOG} is ${release}\n")
endif()
file(STRINGS "${PAGE}" title REGEX "^\\.TH ")
set(expected ".TH ELAPSED 1 ${date} \"elapsed ${VERSION}\" \"User Commands\"")
if(NOT title STREQUAL expected)
  string(APPEND faults "${PAGE} has [${title}], not [${expected}]\n")
endif()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
