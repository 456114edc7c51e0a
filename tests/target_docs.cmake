# Checks that each document of DOCS names exactly the packages that the
# targets of TABLE make: every archive, .deb and .rpm of the release, no more
# and no fewer. A document FILE#HEADING is the section of FILE under the
# Markdown heading "## HEADING".
#   cmake -DTABLE=packaging/targets.txt -DVERSION=1.0.0
#         "-DDOCS=README.md#Install;doc/packaging.md" -P target_docs.cmake
cmake_policy(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../cmake/targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/doc_matches.cmake)
set(ELAPSED_TARGETS_TABLE ${TABLE})

file(STRINGS ${TABLE} rows REGEX "^[^#].*[|]")
set(expected "")
foreach(row IN LISTS rows)
  string(REGEX REPLACE "^ *([^ |]+).*" "\\1" preset "${row}")
  readTarget(${preset} target)
  if(target_system STREQUAL "windows")
    list(APPEND expected elapsed-${VERSION}-${target_cpu}-windows.zip)
  else()
    list(APPEND expected elapsed-${VERSION}-${target_cpu}-${target_system}.tar.gz)
  endif()
  foreach(architecture IN LISTS target_debian)
    list(APPEND expected elapsed_${VERSION}_${architecture}.deb)
  endforeach()
  if(target_rpm)
    list(APPEND expected elapsed-${VERSION}-1.${target_rpm}.rpm)
  endif()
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
