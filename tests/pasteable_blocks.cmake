# Checks that every block of shell commands in DOCS that a reader would
# paste (```sh, its lines without a "$ " prompt) parses in bash and in zsh
# (SHELLS), holds no comment, which interactive zsh takes, "#" and all, for
# arguments, and no placeholder such as <commit> for the reader to fill: a
# value from the reader is set in a line of its own. A block whose lines
# start with a prompt shows a session, and is not meant for pasting.
#   cmake "-DDOCS=README.md;doc/building.md" "-DSHELLS=/bin/bash;/bin/zsh"
#         -DWORK=folder -P pasteable_blocks.cmake
cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(faults "")
set(blocks 0)

# checkBlock(WHERE TEXT): the faults of one block, which begins at WHERE.
function(checkBlock where text)
  math(EXPR count "${blocks} + 1")
  set(blocks ${count} PARENT_SCOPE)
  set(file ${WORK}/block-${count}.sh)
  file(WRITE ${file} "${text}")
  set(found "")
  foreach(shell IN LISTS SHELLS)
    execute_process(COMMAND ${shell} -n ${file}
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      string(APPEND found "${where}: ${shell} -n cannot parse it: ${out}\n")
    endif()
  endforeach()
  set(faults "${faults}${found}" PARENT_SCOPE)
endfunction()

foreach(doc IN LISTS DOCS)
  # Every line, blank ones included, so that the numbers are right; a ";"
  # would split a line as a list, and is put back in the text a shell reads.
  file(READ ${doc} text)
  string(REPLACE ";" "@SEMICOLON@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(inside FALSE)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(inside AND line MATCHES "^```")
      set(inside FALSE)
      if(NOT prompted)
        string(APPEND faults "${block_faults}")
        string(REPLACE "@SEMICOLON@" ";" block "${block}")
        checkBlock(${doc}:${start} "${block}")
      endif()
    elseif(inside)
      string(APPEND block "${line}\n")
      if(line MATCHES "^\\$ ")
        set(prompted TRUE)
      elseif(line MATCHES "(^|[ \t])#")
        string(APPEND block_faults "${doc}:${number}: a comment: ${line}\n")
      elseif(line MATCHES "<[a-zA-Z_-]+>")
        string(APPEND block_faults
               "${doc}:${number}: a placeholder to fill in: ${line}\n")
      endif()
    elseif(line MATCHES "^```sh$")
      set(inside TRUE)
      set(prompted FALSE)
      set(block "")
      set(block_faults "")
      set(start ${number})
    endif()
  endforeach()
endforeach()
string(REPLACE "@SEMICOLON@" ";" faults "${faults}")
if(faults)
  message(FATAL_ERROR "Blocks meant for pasting that do not paste:\n"
                      "${faults}")
endif()
message("The ${blocks} blocks meant for pasting in ${DOCS} parse in "
        "${SHELLS}, with no comment or placeholder.")
