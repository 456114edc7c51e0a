# The newest release of CHANGELOG.md, whose sections are headed
# "## VERSION (YYYY-MM-DD)", newest first: for the man page's date and the
# release_version test. CMake reads it itself, since a build from source
# needs no Python; ship/changelog.py reads the rest for the packages.
#
#   readNewestRelease(CHANGELOG VERSION DATE)   sets VERSION and DATE
function(readNewestRelease changelog version date)
  set(heading "^## ([^ ]+) \\(([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9])\\)$")
  file(STRINGS "${changelog}" newest REGEX "${heading}" LIMIT_COUNT 1)
  if(NOT newest MATCHES "${heading}")
    message(FATAL_ERROR "${changelog} has no section \"## VERSION (DATE)\"")
  endif()
  set(${version} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${date} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
