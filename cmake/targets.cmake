# Reading packaging/targets.txt, the table of the programs we ship: one row a
# target, fields split at "|", "none" for no value.

set(ELAPSED_TARGETS_TABLE ${CMAKE_CURRENT_LIST_DIR}/../packaging/targets.txt)

# Sets <prefix>_cpu, _system, _machine, _debian (a list), _rpm, _runner (a
# list of words) and _also from the row of `preset`, each empty for "none";
# <prefix>_found is false when the table has no such row.
function(readTarget preset prefix)
  file(STRINGS "${ELAPSED_TARGETS_TABLE}" rows REGEX "^ *${preset} *[|]")
  set(${prefix}_found FALSE PARENT_SCOPE)
  if(NOT rows)
    return()
  endif()
  string(REPLACE "|" ";" fields "${rows}")
  set(names preset cpu system machine debian rpm runner also)
  foreach(name IN LISTS names)
    list(POP_FRONT fields field)
    string(STRIP "${field}" field)
    if(field STREQUAL "none")
      set(field "")
    endif()
    # The Debian architectures and a runner's words are lists.
    if(name MATCHES "^(debian|runner|also)$")
      string(REGEX REPLACE " +" ";" field "${field}")
    endif()
    set(${prefix}_${name} "${field}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_found TRUE PARENT_SCOPE)
endfunction()
