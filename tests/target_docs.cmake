# Checks the documents against the table of targets, so that a new CPU is one
# row in each and a new version touches none of them:
#
# - the README's platform table and packaging.md's table of releases each
#   name exactly the files that the targets of TABLE make, with VERSION in
#   place of the version, one row a target;
# - each platform row names the runner of its target, and each release row
#   the workflow of its preset;
# - no document of DOCS names a file of the project's version, VERSION, by
#   that version: each name holds for every release.
#
#   cmake -DTABLE=packaging/targets.txt -DVERSION=1.2.3 -DREADME=README.md
#         -DPACKAGING=doc/packaging.md "-DDOCS=README.md;doc/building.md"
#         -P target_docs.cmake
cmake_policy(VERSION 3.25)

set(ELAPSED_TARGETS_TABLE ${TABLE})
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/doc_matches.cmake)

# tableRows(DOC OUT): the lines of the Markdown tables in DOC, a FILE#HEADING.
function(tableRows doc out)
  listMatches("${doc}" "^[|] `elapsed.*" rows)
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

readTargets()
set(faults "")
set(expected "")
foreach(preset IN LISTS ELAPSED_TARGET_PRESETS)
  archiveName(VERSION ${ELAPSED_TARGET_${preset}_cpu}
              ${ELAPSED_TARGET_${preset}_system} archive)
  packageNames(VERSION ${preset} packages)
  list(APPEND expected ${archive} ${packages})
endforeach()
list(SORT expected)

set(package_name
  "elapsed-VERSION-[a-z0-9_]+-[a-z]+[.](tar[.]gz|zip)"
  "elapsed_VERSION_[a-z0-9]+[.]deb"
  "elapsed-VERSION-1[.][a-z0-9_]+[.]rpm")
list(JOIN package_name "|" package_name)
foreach(doc "${README}#Platforms" "${PACKAGING}#Releases")
  listMatches("${doc}" "${package_name}" named)
  if(NOT named STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${named})
    set(extra ${named})
    list(REMOVE_ITEM extra ${expected})
    string(APPEND faults "${doc} lacks [${missing}] and names [${extra}]\n")
  endif()
endforeach()

# What a row of each table must say of its target, by the target's archive.
tableRows("${README}#Platforms" platform_rows)
tableRows("${PACKAGING}#Releases" release_rows)
foreach(preset IN LISTS ELAPSED_TARGET_PRESETS)
  archiveName(VERSION ${ELAPSED_TARGET_${preset}_cpu}
              ${ELAPSED_TARGET_${preset}_system} archive)
  list(JOIN ELAPSED_TARGET_${preset}_runner " " runner)
  list(JOIN ELAPSED_TARGET_${preset}_also " " also)
  if(runner STREQUAL "")
    set(says natively)
  elseif(runner STREQUAL "wine")
    set(says "under Wine")
  elseif(runner STREQUAL "node")
    set(says "under Node")
  else()
    set(says "`${runner}`")
  endif()
  if(NOT also STREQUAL "")
    list(APPEND says "`${also}`")
  endif()
  foreach(table platform release)
    set(row "")
    foreach(line IN LISTS ${table}_rows)
      if(line MATCHES "^[|] `${archive}`")
        set(row "${line}")
      endif()
    endforeach()
    if(table STREQUAL "release")
      set(says "workflow `${preset}`")
    endif()
    foreach(text IN LISTS says)
      string(FIND "${row}" "${text}" at)
      if(at EQUAL -1)
        string(APPEND faults "the ${table} row of ${archive} does not say "
                             "${text}, as packaging/targets.txt has it\n")
      endif()
    endforeach()
  endforeach()
endforeach()

string(REPLACE "." "[.]" version "${VERSION}")
foreach(doc IN LISTS DOCS)
  listMatches("${doc}" "elapsed[-_]${version}[-_.][^` ]*" named)
  if(named)
    string(APPEND faults "${doc} names [${named}] by the version "
                         "${VERSION}: write VERSION, which holds for every "
                         "release\n")
  endif()
endforeach()

if(faults)
  message(FATAL_ERROR "${faults}beside what ${TABLE} makes:\n  ${expected}")
endif()
message("The platform and release tables name the files of ${TABLE}, each "
        "row with its runner or workflow, and no document names a file by "
        "the version ${VERSION}")
