# Checks that a maintainer named with "&" and "\" arrives in the .deb's
# Maintainer and the .rpm's Packager as written.
#   cmake -DBUILD_DIR=build/musl -DPACKAGE=scripts/package -DWORK=folder
#         -DVERSION=1.0.0 -DSTRIP=strip -DDEB=amd64 -DRPM=x86_64
#         -DMUSL=1.2.3-1 -P maintainer_text.cmake
cmake_policy(VERSION 3.25)

set(maintainer [[Build & Release \ <release@example.org>]])
file(REMOVE_RECURSE ${WORK})
# As install.cmake installs, leaving install_manifest.txt alone.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR}
                        --prefix ${WORK}/stage --component Unspecified
  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND bash ${PACKAGE} --stage ${WORK}/stage --out ${WORK}/out
          --archive maintainer-test.tar.gz --version ${VERSION} --strip ${STRIP}
          --deb ${DEB} --rpm ${RPM} --maintainer ${maintainer} --musl ${MUSL}
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND dpkg-deb --field ${WORK}/out/elapsed_${VERSION}_${DEB}.deb Maintainer
  OUTPUT_VARIABLE deb OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND rpm --query --package --queryformat %{PACKAGER}
          ${WORK}/out/elapsed-${VERSION}-1.${RPM}.rpm
  OUTPUT_VARIABLE rpm COMMAND_ERROR_IS_FATAL ANY)
if(NOT deb STREQUAL maintainer OR NOT rpm STREQUAL maintainer)
  message(FATAL_ERROR "Maintainer: [${deb}]\nPackager: [${rpm}]\n"
                      "not [${maintainer}]")
endif()
message("Maintainer and Packager: ${maintainer}")
