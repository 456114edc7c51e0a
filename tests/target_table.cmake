# Checks that the reader of the table of targets fails on each kind of fault
# that would break a release later, with a line that names it, and passes
# the table as it is.
#   cmake -DTABLE=packaging/targets.txt -DREADER=cmake/targets.cmake
#         -DWORK=folder -P target_table.cmake
cmake_policy(VERSION 3.25)

file(READ ${TABLE} table)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

# readTable(NAME TEXT OUT_RESULT OUT_ERROR): runs the reader on TEXT.
function(readTable name text result_out error_out)
  file(WRITE ${WORK}/${name}.txt "${text}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DELAPSED_TARGETS_TABLE=${WORK}/${name}.txt
            -P ${READER}
    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE error)
  set(${result_out} ${result} PARENT_SCOPE)
  set(${error_out} "${error}" PARENT_SCOPE)
endfunction()

readTable(as_is "${table}" result error)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "The table as it is fails:\n${error}")
endif()

# name | the row added, or a replacement "OLD => NEW" | what the error says
set(cases
  "cpu_with_hyphen|musl-v3 | x86-64-v3 | linux | X | none | none | qemu-x86_64 | none | none|row musl-v3: cpu \"x86-64-v3\""
  "same_archive|musl-v3 | x86_64 | linux | X | none | none | qemu-x86_64 | none | none|row musl-v3: archive elapsed-VERSION-x86_64-linux.tar.gz is named by row musl too"
  "same_debian|musl-v3 | x86_64_v3 | linux | X | amd64 | none | qemu-x86_64 | none | none|row musl-v3: Debian architecture amd64 is named by row musl too"
  "same_debian_in_one_row|musl-v3 | x86_64_v3 | linux | X | v3 v3 | none | qemu-x86_64 | none | none|row musl-v3: Debian architecture v3 is named by row musl-v3 too"
  "same_rpm|musl-v3 | x86_64_v3 | linux | X | none | x86_64 | qemu-x86_64 | none | none|row musl-v3: RPM architecture x86_64 is named by row musl too"
  "same_preset|musl | x86_64_v3 | linux | X | none | none | qemu-x86_64 | none | none|row musl: preset musl is named by row musl too"
  "second_native|musl-v3 | x86_64_v3 | linux | X | none | none | none | none | none|exactly one row must run natively (runner none), the one the release's source is rebuilt for\; 2 do: [musl, musl-v3]"
  "no_native|musl         | x86_64  | linux   | Advanced Micro Devices X86-64 | amd64       | x86_64  | none  => musl         | x86_64  | linux   | Advanced Micro Devices X86-64 | amd64       | x86_64  | qemu-x86_64|exactly one row must run natively (runner none), the one the release's source is rebuilt for\; 0 do: []"
  "unknown_system|musl-v3 | x86_64_v3 | macos | X | none | none | qemu-x86_64 | none | none|row musl-v3: system \"macos\" is not linux, windows or wasi"
  "same_node|musl-v3 | x86_64_v3 | linux | X | none | none | qemu-x86_64 | none | linux-x64|row musl-v3: Node platform-arch linux-x64 is named by row musl too"
  "eight_fields|musl-v3 | x86_64_v3 | linux | X | none | none | qemu-x86_64 | none|row musl-v3: 8 fields, not 9")
set(faults "")
foreach(case IN LISTS cases)
  string(REGEX MATCH "^([^|]*)[|](.*)[|]([^|]*)$" ignored "${case}")
  set(name ${CMAKE_MATCH_1})
  set(change "${CMAKE_MATCH_2}")
  set(expected "${CMAKE_MATCH_3}")
  if(change MATCHES "^(.*) => (.*)$")
    string(REPLACE "${CMAKE_MATCH_1}" "${CMAKE_MATCH_2}" text "${table}")
  else()
    set(text "${table}${change}\n")
  endif()
  readTable(${name} "${text}" result error)
  string(REGEX REPLACE "[ \n]+" " " error "${error}")
  string(FIND "${error}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND faults "${name}: status ${result}, not [${expected}]: "
                         "${error}\n")
  else()
    message("${name}: ${expected}")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}")
endif()
