# CPack's post-build step of cmake/QorPackage.cmake: puts the DLL's debugging information where
# CPack puts the zip (CPACK_PACKAGE_DIRECTORY), beside it.
file(COPY "${CPACK_QOR_DEBUG_FILE}" DESTINATION "${CPACK_PACKAGE_DIRECTORY}")
message(STATUS "debugging information: ${CPACK_PACKAGE_DIRECTORY}/QorHookPlatformLog.dll.debug")
