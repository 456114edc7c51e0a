# Reading CHANGELOG.md, whose sections are headed "## VERSION (YYYY-MM-DD)",
# newest first, with items "- TEXT" that go on in lines indented by two
# spaces, for the man page's date and the release_version test; the packages
# read it through ship/changelog.py:
#
#   readChangelog(CHANGELOG OUT)     sets OUT to one line for each release,
#                                    item and further line of an item, as
#                                    plain text, the backticks left out:
#                                    "release VERSION DATE", "item TEXT",
#                                    "more TEXT"
#   readNewestRelease(CHANGELOG VERSION DATE)
#                                    sets VERSION and DATE from the newest

function(readChangelog changelog out)
  file(READ "${changelog}" text)
  string(REPLACE "`" "" text "${text}")
  set(day "[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]")
  set(lines "")
  set(in_release FALSE)
  # Line by line by hand: a CMake list would split the text at ";".
  while(NOT text STREQUAL "")
    string(FIND "${text}" "\n" end)
    if(end EQUAL -1)
      string(LENGTH "${text}" end)
    endif()
    string(SUBSTRING "${text}" 0 ${end} line)
    math(EXPR end "${end} + 1")
    string(SUBSTRING "${text}" ${end} -1 text)
    if(line MATCHES "^## ([^ ]+) \\((${day})\\)$")
      set(in_release TRUE)
      string(APPEND lines "release ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
    elseif(in_release AND line MATCHES "^- (.*)$")
      string(APPEND lines "item ${CMAKE_MATCH_1}\n")
    elseif(in_release AND line MATCHES "^  (.*)$")
      string(APPEND lines "more ${CMAKE_MATCH_1}\n")
    endif()
  endwhile()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

function(readNewestRelease changelog version date)
  readChangelog("${changelog}" lines)
  if(NOT lines MATCHES "^release ([^ ]+) ([^\n]+)\n")
    message(FATAL_ERROR "${changelog} has no section \"## VERSION (DATE)\"")
  endif()
  set(${version} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  set(${date} "${CMAKE_MATCH_2}" PARENT_SCOPE)
endfunction()
