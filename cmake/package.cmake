# Run by CPack once it has installed the build into its staging folder:
# scripts/package makes the packages, which CPack then copies to packages/.
set(made ${CPACK_TOPLEVEL_DIRECTORY}/made)
file(REMOVE_RECURSE ${made})
set(linux_options "")
foreach(architecture IN LISTS CPACK_ELAPSED_DEB_ARCHITECTURES)
  list(APPEND linux_options --deb ${architecture})
endforeach()
if(CPACK_ELAPSED_RPM_ARCHITECTURE)
  list(APPEND linux_options --rpm ${CPACK_ELAPSED_RPM_ARCHITECTURE})
endif()
if(linux_options)
  list(APPEND linux_options --maintainer "${CPACK_ELAPSED_MAINTAINER}"
                            --musl "${CPACK_ELAPSED_MUSL_VERSION}")
endif()
execute_process(
  COMMAND bash ${CPACK_ELAPSED_PACKAGE_SCRIPT}
          --stage ${CPACK_TEMPORARY_DIRECTORY} --out ${made}
          --archive ${CPACK_ELAPSED_ARCHIVE} --version ${CPACK_PACKAGE_VERSION}
          --strip ${CPACK_ELAPSED_STRIP} ${linux_options}
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "scripts/package failed with status ${result}")
endif()
file(GLOB CPACK_EXTERNAL_BUILT_PACKAGES ${made}/*)
