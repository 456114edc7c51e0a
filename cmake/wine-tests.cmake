# Runs the tests of the Windows build under one Wine server: a fixture starts
# it detached from CTest's pipes and stops it after the last test.
set(wine_environment
  WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix
  WINEDEBUG=-all
  # No Mono or Gecko: the prefix is set up in seconds.
  WINEDLLOVERRIDES=mscoree,mshtml=
  # Wine reads the Unix arguments in the locale's character set and hands
  # them to the program as UTF-16; in UTF-8, they arrive as typed. LC_ALL,
  # because it outranks any LANG or LC_CTYPE that the caller has set.
  LC_ALL=C.UTF-8)

set(wine_server ${CMAKE_SOURCE_DIR}/tests/wine-server.sh)
add_test(NAME wine.start
  COMMAND ${wine_server} start ${ELAPSED_WINE} ${ELAPSED_WINESERVER})
add_test(NAME wine.stop
  COMMAND ${wine_server} stop ${ELAPSED_WINE} ${ELAPSED_WINESERVER})
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)
set_tests_properties(wine.start wine.stop PROPERTIES
  ENVIRONMENT "${wine_environment}")

# Makes every test defined so far in the calling directory run under the
# shared Wine server (test properties can only be set where a test is made).
function(runTestsUnderWine)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine.start wine.stop)
  if(tests)
    set_tests_properties(${tests} PROPERTIES
      ENVIRONMENT "${wine_environment}" FIXTURES_REQUIRED wine)
  endif()
endfunction()
