# Reading CHANGELOG.md, whose sections are headed "## VERSION (YYYY-MM-DD)",
# newest first.

# Sets `version` and `date` from the newest section of `changelog`.
function(readNewestRelease changelog version date)
  set(day "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
  file(STRINGS "${changelog}" headings REGEX "^## [^ ]+ \\(${day}\\)$")
  if(NOT headings)
    message(FATAL_ERROR "${changelog} has no section \"## VERSION (DATE)\"")
  endif()
  list(GET headings 0 newest)
  string(REGEX REPLACE "^## ([^ ]+) .*" "\\1" newest_version "${newest}")
  string(REGEX REPLACE ".*\\((.*)\\)$" "\\1" newest_date "${newest}")
  set(${version} "${newest_version}" PARENT_SCOPE)
  set(${date} "${newest_date}" PARENT_SCOPE)
endfunction()
