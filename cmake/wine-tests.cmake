# Runs the tests of the Windows build under one Wine server: a fixture starts
# it before the first test and stops it after the last.
add_test(NAME wine.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --start)
add_test(NAME wine.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
set_tests_properties(wine.start PROPERTIES FIXTURES_SETUP wine)
set_tests_properties(wine.stop PROPERTIES FIXTURES_CLEANUP wine)

# Makes every test of the calling directory, wherever in it the test is
# added, run under the shared Wine server: test properties can only be set
# in the directory that adds the test, so the work waits for the end of it.
function(runTestsUnderWine)
  cmake_language(DEFER CALL setWineForDirectoryTests)
endfunction()

function(setWineForDirectoryTests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  list(REMOVE_ITEM tests wine.start wine.stop)
  if(tests)
    set_tests_properties(${tests} PROPERTIES FIXTURES_REQUIRED wine)
  endif()
endfunction()
