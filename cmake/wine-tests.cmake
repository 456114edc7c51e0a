# Runs the tests of the Windows build under one Wine server: a fixture starts
# it detached from CTest's pipes and stops it after the last test.
set(environment_file ${CMAKE_SOURCE_DIR}/scripts/wine/environment)
file(STRINGS ${environment_file} wine_environment REGEX "^[A-Z_]+=")
list(PREPEND wine_environment WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${environment_file})

set(wine_server ${CMAKE_SOURCE_DIR}/scripts/wine/server.sh)
add_test(NAME wine.start
  COMMAND ${wine_server} start ${ELAPSED_WINE} ${ELAPSED_WINESERVER})
add_test(NAME wine.stop
  COMMAND ${wine_server} stop ${ELAPSED_WINE} ${ELAPSED_WINESERVER})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(wine.start wine.stop PROPERTIES
  ENVIRONMENT "${wine_environment}")

# Makes every test of the calling directory, wherever in it the test is
# added, run under the shared Wine server: test properties can only be set
# in the directory that adds the test, so the work waits for the end of it.
function(runTestsUnderWine)
  cmake_language(DEFER CALL setWineForDirectoryTests "${wine_environment}")
endfunction()

function(setWineForDirectoryTests environment)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine.start wine.stop)
  if(tests)
    set_tests_properties(${tests} PROPERTIES
      ENVIRONMENT "${environment}" FIXTURES_REQUIRED wine)
  endif()
endfunction()
