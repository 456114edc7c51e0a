# Reading packaging/targets.txt, the table of the programs we ship: one row a
# target, fields split at "|" and trimmed, "none" for no value. Every read
# checks the whole table first, and a fault stops the reader with a line that
# names its row, before anything is built from it.
#
# Run as a script, it checks the table, as the target_table test does:
#
#   cmake [-DELAPSED_TARGETS_TABLE=table.txt] -P cmake/targets.cmake

# ELAPSED_TARGETS_TABLE may name another table, as the test of this reader
# does.
if(NOT ELAPSED_TARGETS_TABLE)
  get_filename_component(ELAPSED_TARGETS_TABLE
                         ${CMAKE_CURRENT_LIST_DIR}/../packaging/targets.txt
                         ABSOLUTE)
endif()
set(ELAPSED_TARGET_FIELDS preset cpu system machine debian rpm runner also
    node)

# archiveName(VERSION CPU SYSTEM OUT): sets OUT to the file name of the
# archive of a program, elapsed-VERSION-CPU-SYSTEM.tar.gz, or .zip for
# Windows. The archive holds one folder named like it, without the extension.
function(archiveName version cpu system out)
  set(extension tar.gz)
  if(system STREQUAL "windows")
    set(extension zip)
  endif()
  set(${out} elapsed-${version}-${cpu}-${system}.${extension} PARENT_SCOPE)
endfunction()

# packageNames(VERSION PRESET OUT): sets OUT to the file names of the .debs
# and the .rpm of the row of PRESET, as dpkg-deb and rpmbuild name them.
function(packageNames version preset out)
  set(names "")
  foreach(architecture IN LISTS ELAPSED_TARGET_${preset}_debian)
    list(APPEND names elapsed_${version}_${architecture}.deb)
  endforeach()
  if(ELAPSED_TARGET_${preset}_rpm)
    list(APPEND names elapsed-${version}-1.${ELAPSED_TARGET_${preset}_rpm}.rpm)
  endif()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# tableFault(ROW TEXT...): stops the reader on a fault of the row ROW.
function(tableFault row)
  string(CONCAT text ${ARGN})
  message(FATAL_ERROR "${ELAPSED_TARGETS_TABLE}, row ${row}: ${text}")
endfunction()

# spelledWith(ROW KIND VALUE REGEX CHARACTERS): fails when VALUE, a KIND of
# the row ROW, is empty or not all of REGEX, which allows CHARACTERS.
function(spelledWith row kind value regex characters)
  if(NOT value MATCHES "^${regex}$")
    tableFault("${row}" "${kind} \"${value}\" is empty or holds a character "
                        "other than ${characters}")
  endif()
endfunction()

# claimName(KIND NAME ROW): fails when an earlier row, or ROW itself, named
# NAME as a KIND already; two packages of one name would overwrite each
# other in the release.
macro(claimName kind name row)
  string(MAKE_C_IDENTIFIER "claimed ${kind} ${name}" claim)
  if(DEFINED ${claim})
    tableFault(${row} "${kind} ${name} is named by row ${${claim}} too")
  endif()
  set(${claim} ${row})
endmacro()

# readTargets(): checks the table and sets, in the caller's scope,
# ELAPSED_TARGET_PRESETS, the presets in the table's order, and for each
# preset P and field F, ELAPSED_TARGET_<P>_<F>: the Debian architectures and
# a runner's words are lists.
function(readTargets)
  file(STRINGS "${ELAPSED_TARGETS_TABLE}" rows REGEX "^[^#]*[|]")
  set(presets "")
  set(native "")
  foreach(row IN LISTS rows)
    string(REPLACE "|" ";" fields "${row}")
    list(LENGTH fields count)
    list(GET fields 0 preset)
    string(STRIP "${preset}" preset)
    list(LENGTH ELAPSED_TARGET_FIELDS fields_wanted)
    if(NOT count EQUAL fields_wanted)
      tableFault("${preset}" "${count} fields, not ${fields_wanted}")
    endif()
    foreach(name IN LISTS ELAPSED_TARGET_FIELDS)
      list(POP_FRONT fields field)
      string(STRIP "${field}" field)
      if(field STREQUAL "none")
        set(field "")
      endif()
      if(name MATCHES "^(debian|runner|also|node)$")
        string(REGEX REPLACE " +" ";" field "${field}")
      endif()
      set(${name} "${field}")
    endforeach()

    spelledWith(${preset} preset "${preset}" "[a-z0-9][a-z0-9-]*" "a-z, 0-9 and -")
    # The CPU and the system are the last two words of the archive's name,
    # which "-" separates.
    spelledWith(${preset} cpu "${cpu}" "[a-z0-9_]+" "a-z, 0-9 and _")
    if(NOT system MATCHES "^(linux|windows|wasi)$")
      tableFault(${preset} "system \"${system}\" is not linux, windows or wasi")
    endif()
    if(machine STREQUAL "")
      tableFault(${preset} "it names no machine")
    endif()
    claimName(preset ${preset} ${preset})
    archiveName(VERSION ${cpu} ${system} archive)
    claimName(archive ${archive} ${preset})
    foreach(architecture IN LISTS debian)
      spelledWith(${preset} "Debian architecture" "${architecture}" "[a-z0-9]+"
                  "a-z and 0-9")
      claimName("Debian architecture" ${architecture} ${preset})
    endforeach()
    if(NOT rpm STREQUAL "")
      spelledWith(${preset} "RPM architecture" "${rpm}" "[a-z0-9_]+"
                  "a-z, 0-9 and _")
      claimName("RPM architecture" ${rpm} ${preset})
    endif()
    foreach(pair IN LISTS node)
      spelledWith(${preset} "Node platform-arch" "${pair}" "[a-z0-9]+-[a-z0-9]+"
                  "a-z and 0-9 on either side of one -")
      claimName("Node platform-arch" ${pair} ${preset})
    endforeach()
    if(runner STREQUAL "")
      list(APPEND native ${preset})
    endif()

    list(APPEND presets ${preset})
    foreach(name IN LISTS ELAPSED_TARGET_FIELDS)
      set(ELAPSED_TARGET_${preset}_${name} "${${name}}" PARENT_SCOPE)
    endforeach()
  endforeach()

  list(LENGTH native natives)
  if(NOT natives EQUAL 1)
    list(JOIN native ", " native)
    message(FATAL_ERROR "${ELAPSED_TARGETS_TABLE}: exactly one row must run "
                        "natively (runner none), the one the release's "
                        "source is rebuilt for; ${natives} do: [${native}]")
  endif()
  set(ELAPSED_TARGET_PRESETS ${presets} PARENT_SCOPE)
endfunction()

# readTarget(PRESET PREFIX): sets <PREFIX>_cpu, _system, _machine, _debian (a
# list), _rpm, _runner (a list of words), _also and _node (a list) from the row
# of PRESET, each empty for "none"; <PREFIX>_found is false when the table has
# no such row.
function(readTarget preset prefix)
  readTargets()
  set(${prefix}_found FALSE PARENT_SCOPE)
  if(NOT preset IN_LIST ELAPSED_TARGET_PRESETS)
    return()
  endif()
  foreach(name IN LISTS ELAPSED_TARGET_FIELDS)
    set(${prefix}_${name} "${ELAPSED_TARGET_${preset}_${name}}" PARENT_SCOPE)
  endforeach()
  set(${prefix}_found TRUE PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_policy(VERSION 3.25)
  readTargets()
endif()
