# The project's version, whose one home is the file VERSION at the top of
# the tree: project() takes it from there, and ship/ from a build's cache,
# or, for a source archive, from the commit's own VERSION.
#
#   readVersion(OUT)    sets OUT to the version, X.Y.Z, or stops, saying why
function(readVersion out)
  set(path ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/../VERSION)
  file(READ ${path} text)
  if(NOT text MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+)\n$")
    message(FATAL_ERROR "${path} must hold one line, the version X.Y.Z")
  endif()
  set(${out} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
