# CPack's pre-build step of cmake/QorPackage.cmake: gives every file and folder CPack has installed
# for the zip (CPACK_TEMPORARY_INSTALL_DIRECTORY) one time, the archive's
# (CPACK_QOR_ARCHIVE_EPOCH), so that two builds of one commit give the same zip.
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
if(entries)
  execute_process(COMMAND touch -h -d "@${CPACK_QOR_ARCHIVE_EPOCH}" ${entries}
                  "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot set the archive time of the packed files")
  endif()
endif()
