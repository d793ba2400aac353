# CPack's post-build step of cmake/QorPackage.cmake: packs the product zip again from what CPack
# installed for it, as every build of one commit packs it (cmake/QorPackZip.cmake), and puts the
# DLL's debugging information where CPack puts the zip (CPACK_PACKAGE_DIRECTORY), beside it.
include("${CMAKE_CURRENT_LIST_DIR}/QorPackZip.cmake")
foreach(zip IN LISTS CPACK_PACKAGE_FILES)
  qor_pack_zip("${CPACK_QOR_ZIP}" "${CPACK_TOPLEVEL_DIRECTORY}" "${CPACK_PACKAGE_FILE_NAME}" "${zip}"
               "${CPACK_QOR_ARCHIVE_EPOCH}")
endforeach()
file(COPY "${CPACK_QOR_DEBUG_FILE}" DESTINATION "${CPACK_PACKAGE_DIRECTORY}")
message(STATUS "debugging information: ${CPACK_PACKAGE_DIRECTORY}/QorHookPlatformLog.dll.debug")
