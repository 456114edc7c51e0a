# Run by CPack once it has installed the build into its staging folder:
# scripts/package makes the packages, which CPack then copies to packages/.
set(made ${CPACK_TOPLEVEL_DIRECTORY}/made)
file(REMOVE_RECURSE ${made})
set(deb_options "")
if(CPACK_ELAPSED_DEB_ARCHITECTURE)
  set(deb_options --deb ${CPACK_ELAPSED_DEB_ARCHITECTURE}
                  --maintainer "${CPACK_ELAPSED_MAINTAINER}"
                  --built-using "${CPACK_ELAPSED_BUILT_USING}")
endif()
execute_process(
  COMMAND bash ${CPACK_ELAPSED_PACKAGE_SCRIPT}
          --stage ${CPACK_TEMPORARY_DIRECTORY} --out ${made}
          --name ${CPACK_PACKAGE_FILE_NAME} --version ${CPACK_PACKAGE_VERSION}
          --strip ${CPACK_ELAPSED_STRIP} ${deb_options}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scripts/package failed with status ${result}")
endif()
file(GLOB CPACK_EXTERNAL_BUILT_PACKAGES ${made}/*)
