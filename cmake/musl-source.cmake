# Building musl for a CPU that Debian has no musl-dev for: Debian's own source
# package, at the version of the musl-dev that the other programs link,
# fetched with apt-get source (scripts/install-deps adds the deb-src entry it
# needs), and built as Debian builds its musl-dev, with the target's cross
# gcc, into the build tree, once a build.
#
#   buildMusl(ARCHITECTURE GNU_TYPE)
#
# ARCHITECTURE is Debian's name for the CPU (riscv64), GNU_TYPE the prefix of
# its cross tools (riscv64-linux-gnu). Sets MUSL_LIB to the folder that holds
# libc.a, the start files and musl-gcc.specs, as musl-gcc.cmake takes it, and
# ELAPSED_MUSL_VERSION to the Debian version of the source.

# The build's folder for musl, handed on to the checks that CMake compiles in
# folders of their own, which read this file again.
if(NOT ELAPSED_MUSL_ROOT)
  set(ELAPSED_MUSL_ROOT ${CMAKE_BINARY_DIR}/musl)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ELAPSED_MUSL_ROOT)

# runChecked(WHAT COMMAND...): runs COMMAND in the source folder, or fails
# the configure step with WHAT and the command's output.
macro(runChecked what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${source}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${out}")
  endif()
endmacro()

function(buildMusl architecture gnu_type)
  # The host's own musl-dev, that of the native build.
  execute_process(COMMAND dpkg --print-architecture
    OUTPUT_VARIABLE host OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(
    COMMAND dpkg-query --show [[--showformat=${source:Version}]]
            musl-dev:${host}
    OUTPUT_VARIABLE version RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR version STREQUAL "")
    message(FATAL_ERROR "musl-dev is not installed, whose version of musl "
                        "the ${architecture} build takes")
  endif()
  set(root ${ELAPSED_MUSL_ROOT})
  set(prefix ${root}/${gnu_type})
  set(source ${root}/source)
  if(NOT EXISTS ${prefix}/lib/libc.a)
    message(STATUS "Building musl ${version} for ${architecture} from "
                   "Debian's source, in ${root}")
    file(REMOVE_RECURSE ${root})
    file(MAKE_DIRECTORY ${root}/download)
    execute_process(COMMAND apt-get source --download-only musl=${version}
      WORKING_DIRECTORY ${root}/download
      RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "apt-get source musl=${version} failed; "
                          "scripts/install-deps adds the deb-src entry it "
                          "needs:\n${out}")
    endif()
    # apt checked the files against the archive's signed index.
    string(REGEX REPLACE "^[0-9]+:" "" file_version "${version}")
    execute_process(
      COMMAND dpkg-source --no-check --extract
              ${root}/download/musl_${file_version}.dsc ${source}
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE out)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "dpkg-source could not unpack musl:\n${out}")
    endif()
    # As Debian's rules do: fts goes into the library.
    file(COPY ${source}/debian/musl-fts/fts.c ${source}/debian/musl-fts/config.h
         DESTINATION ${source}/src/fts)
    file(COPY ${source}/debian/musl-fts/fts.h DESTINATION ${source}/include)
    # Debian's flags for the architecture, hardening included; the build
    # folder's path in them maps to ".", so the library holds no path of
    # this machine's.
    set(flags_env ${CMAKE_COMMAND} -E env DEB_HOST_ARCH=${architecture}
        DEB_BUILD_MAINT_OPTIONS=hardening=+all)
    foreach(kind CFLAGS CPPFLAGS LDFLAGS)
      execute_process(COMMAND ${flags_env} dpkg-buildflags --get ${kind}
        WORKING_DIRECTORY ${source} OUTPUT_VARIABLE ${kind}
        OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
    cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
    # Only the static library is linked into a program: no libc.so.
    runChecked("musl's configure"
      ${CMAKE_COMMAND} -E env CROSS_COMPILE=${gnu_type}- ./configure
      --prefix=${prefix} --libdir=${prefix}/lib --includedir=${prefix}/include
      --syslibdir=${prefix}/lib --host=${gnu_type} --enable-wrapper=gcc
      --enable-debug --disable-shared CC=${gnu_type}-gcc "CFLAGS=${CFLAGS}"
      "CPPFLAGS=${CPPFLAGS}" "LDFLAGS=${LDFLAGS}")
    runChecked("musl's build" make -j${jobs})
    runChecked("musl's install" make install)
  endif()
  set(MUSL_LIB ${prefix}/lib PARENT_SCOPE)
  set(ELAPSED_MUSL_VERSION ${version} PARENT_SCOPE)
  # For build-info.txt: what the build compiled itself, and with what.
  set(ELAPSED_BUILT_SOURCES "musl ${version}" CACHE INTERNAL
      "The Debian source packages the build compiled itself")
  foreach(tool dpkg-source dpkg-buildflags make)
    string(TOUPPER "ELAPSED_${tool}" variable)
    string(REPLACE "-" "_" variable "${variable}")
    find_program(${variable} ${tool} REQUIRED)
    list(APPEND ELAPSED_TOOLCHAIN_TOOLS ${${variable}})
  endforeach()
  set(ELAPSED_TOOLCHAIN_TOOLS ${ELAPSED_TOOLCHAIN_TOOLS} PARENT_SCOPE)
endfunction()
