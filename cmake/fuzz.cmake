# libFuzzer targets beside the code they fuzz, each run by CTest for a bounded
# number of inputs from its seed corpus in fuzz/<name>.
set(ELAPSED_FUZZ_RUNS 200000 CACHE STRING "Inputs each fuzz test runs")

# Coverage feedback from the library itself, not only from the fuzz drivers.
target_compile_options(elapsed_core PRIVATE -fsanitize=fuzzer-no-link)

foreach(name run timestamp)
  add_executable(${name}_fuzz src/${name}_fuzz.cpp)
  target_link_libraries(${name}_fuzz PRIVATE elapsed_core elapsed_warnings)
  target_compile_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzz PRIVATE -fsanitize=fuzzer)

  # New inputs go to the build tree; the checked-in seeds are only read.
  set(corpus ${CMAKE_BINARY_DIR}/fuzz/${name}/corpus)
  set(artifacts ${CMAKE_BINARY_DIR}/fuzz/${name}/artifacts)
  file(MAKE_DIRECTORY ${corpus} ${artifacts})
  if(BUILD_TESTING)
    add_test(NAME fuzz.${name}
      COMMAND ${name}_fuzz -runs=${ELAPSED_FUZZ_RUNS}
              -artifact_prefix=${artifacts}/
              ${corpus} ${CMAKE_SOURCE_DIR}/fuzz/${name})
  endif()
endforeach()
