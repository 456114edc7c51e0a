# Checks that each document of DOCS names exactly the packages that the
# targets of TABLE make: every archive, .deb and .rpm of the release, no more
# and no fewer. A document FILE#HEADING is the section of FILE under the
# Markdown heading "## HEADING".
#   cmake -DTABLE=packaging/targets.txt -DVERSION=1.0.0
#         "-DDOCS=README.md#Install;doc/packaging.md" -P target_docs.cmake
cmake_policy(VERSION 3.25)

set(ELAPSED_TARGETS_TABLE ${TABLE})
include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/doc_matches.cmake)

readTargets()
set(expected "")
foreach(preset IN LISTS ELAPSED_TARGET_PRESETS)
  archiveName(${VERSION} ${ELAPSED_TARGET_${preset}_cpu}
              ${ELAPSED_TARGET_${preset}_system} archive)
  packageNames(${VERSION} ${preset} packages)
  list(APPEND expected ${archive} ${packages})
endforeach()
list(SORT expected)

string(REPLACE "." "[.]" version "${VERSION}")
set(package_name
  "elapsed-${version}-[a-z0-9_]+-[a-z]+[.](tar[.]gz|zip)"
  "elapsed_${version}_[a-z0-9]+[.]deb"
  "elapsed-${version}-1[.][a-z0-9_]+[.]rpm")
list(JOIN package_name "|" package_name)
set(faults "")
foreach(doc IN LISTS DOCS)
  listMatches("${doc}" "${package_name}" named)
  if(NOT named STREQUAL expected)
    set(missing ${expected})
    list(REMOVE_ITEM missing ${named})
    set(extra ${named})
    list(REMOVE_ITEM extra ${expected})
    string(APPEND faults "${doc} lacks [${missing}] and names [${extra}]\n")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults}beside what ${TABLE} makes:\n  ${expected}")
endif()
message("Each of ${DOCS} names the packages of ${TABLE}: ${expected}")
