# Checks that no block of commands in DOCS that a reader would paste holds a
# comment: interactive zsh takes "#" and the words after it for arguments.
# A block whose lines start with a prompt, "$ ", shows a session instead, and
# is not meant for pasting.
#   cmake "-DDOCS=README.md;doc/building.md" -P pasteable_blocks.cmake
cmake_policy(VERSION 3.25)

set(faults "")
foreach(doc IN LISTS DOCS)
  # Every line, blank ones included, so that the numbers are right; a ";"
  # would split a line as a list.
  file(READ ${doc} text)
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(inside FALSE)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(line MATCHES "^```")
      if(inside)
        set(inside FALSE)
        if(block_faults AND NOT prompted)
          string(APPEND faults "${block_faults}")
        endif()
      else()
        set(inside TRUE)
        set(prompted FALSE)
        set(block_faults "")
      endif()
    elseif(inside)
      if(line MATCHES "^\\$ ")
        set(prompted TRUE)
      elseif(line MATCHES "(^|[ \t])#")
        string(APPEND block_faults "${doc}:${number}: ${line}\n")
      endif()
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Blocks meant for pasting hold comments:\n${faults}")
endif()
message("No block meant for pasting in ${DOCS} holds a comment.")
