# The package an integrator takes (32-bit Windows only): `cmake --install` rules and a CPack ZIP
# holding the stripped QorHookPlatformLog.dll, the integrator's README, the module's LICENSE and
# the licence notices of what the DLL carries, and for plugin authors the header
# include/QorHookPlatformLog.h with the example plugin's source. The DLL's debugging information
# goes into QorHookPlatformLog.dll.debug, which the stripped DLL names in its .gnu_debuglink
# section; it lies beside the zip, not in it. Beside them, the tools zip: qorhost.exe and the three
# stand-ins, to try the DLL without the host (built with every build, target qor_tools_package).
#
#   bash scripts/package.sh   -> build/win32/package/QorHookPlatformLog-<version>-win32.zip
#                                build/win32/package/QorHookPlatformLog.dll.debug
#                                build/win32/package/QorHookPlatformLog-tools-<version>-win32.zip
#
# The stripped DLL and the debug file are made in the build tree (package-stage/) with every
# build, so that the install tree and its test need no strip step of their own.
if(NOT WIN32 OR NOT TARGET QorHookPlatformLog)
  return()
endif()

# Installing and packaging need only the module's stripped copy, not every test: CPack's install
# step would otherwise build the whole tree first, one job at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
# The cross build's default prefix would be a Windows path ("C:/Program Files (x86)/..."), which on
# the Linux host becomes a folder of that name under the current one: install into the build tree
# unless a prefix is given.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "Install prefix" FORCE)
endif()

# Two clones of one commit give the same zips: every entry has the same time, the commit's
# (SOURCE_DATE_EPOCH when it is set), and they are packed in a sorted order, without the access and
# change times that CMake's own zip writer would store (cmake/QorPackZip.cmake). The images are
# made reproducible by the compile and link options (cmake/QorCompileOptions.cmake) and the time
# stamps strip writes (below); the debug link's checksum then follows.
find_program(QOR_ZIP zip REQUIRED)
set(QOR_ARCHIVE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
if("${QOR_ARCHIVE_EPOCH}" STREQUAL "")
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                  OUTPUT_VARIABLE QOR_ARCHIVE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE git_result ERROR_QUIET)
  if(NOT git_result EQUAL 0 OR "${QOR_ARCHIVE_EPOCH}" STREQUAL "")
    set(QOR_ARCHIVE_EPOCH 315532800)  # 1980-01-01, the first time a zip can hold
  endif()
endif()

set(QOR_PACKAGE_STAGE ${CMAKE_BINARY_DIR}/package-stage)
set(stripped ${QOR_PACKAGE_STAGE}/QorHookPlatformLog.dll)
set(debug_file ${QOR_PACKAGE_STAGE}/QorHookPlatformLog.dll.debug)
# objcopy and strip write a PE image's time stamp anew, the current time unless SOURCE_DATE_EPOCH
# says otherwise: 0, as the linker leaves it (--no-insert-timestamp).
set(objcopy ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_OBJCOPY})
set(strip ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=0 ${CMAKE_STRIP})
add_custom_command(
  OUTPUT ${stripped} ${debug_file}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${QOR_PACKAGE_STAGE}
  COMMAND ${objcopy} --only-keep-debug $<TARGET_FILE:QorHookPlatformLog> ${debug_file}
  COMMAND ${strip} --strip-all -o ${stripped} $<TARGET_FILE:QorHookPlatformLog>
  COMMAND ${objcopy} --add-gnu-debuglink=${debug_file} ${stripped}
  DEPENDS QorHookPlatformLog ${QOR_PRODUCT_DLL} $<TARGET_NAME_IF_EXISTS:qor_product_win32>
  COMMENT "Stripping QorHookPlatformLog.dll, its debugging information kept apart"
  VERBATIM)
add_custom_target(qor_package_stage ALL DEPENDS ${stripped} ${debug_file})

configure_file(${CMAKE_SOURCE_DIR}/packaging/README.txt.in ${QOR_PACKAGE_STAGE}/README.txt @ONLY
  NEWLINE_STYLE CRLF)

install(FILES ${stripped} ${QOR_PACKAGE_STAGE}/README.txt ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/packaging/licenses/ DESTINATION licenses)
install(FILES ${CMAKE_SOURCE_DIR}/include/QorHookPlatformLog.h DESTINATION include)
install(FILES ${CMAKE_SOURCE_DIR}/examples/plugin/example_plugin.c DESTINATION examples/plugin)

# The tools zip: qorhost.exe and the stand-ins stripped, their README and licences, zipped in a
# folder of the zip's name. Not installed: it is no part of the product.
set(QOR_TOOLS_PACKAGE_NAME QorHookPlatformLog-tools-${PROJECT_VERSION}-win32)
set(tools_stage ${CMAKE_BINARY_DIR}/tools-stage)
set(tools_folder ${tools_stage}/${QOR_TOOLS_PACKAGE_NAME})
set(QOR_TOOLS_PACKAGE ${CMAKE_BINARY_DIR}/package/${QOR_TOOLS_PACKAGE_NAME}.zip)
configure_file(${CMAKE_SOURCE_DIR}/packaging/tools/README.txt.in ${tools_stage}/README.txt @ONLY
  NEWLINE_STYLE CRLF)
set(strip_tools "")
foreach(tool qorhost QorKvMQApi QorSEProvider QorKvXml)
  list(APPEND strip_tools COMMAND ${strip} --strip-all -o
       ${tools_folder}/$<TARGET_FILE_NAME:${tool}> $<TARGET_FILE:${tool}>)
endforeach()
add_custom_command(
  OUTPUT ${QOR_TOOLS_PACKAGE}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${tools_folder}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${tools_folder}/licenses ${CMAKE_BINARY_DIR}/package
  ${strip_tools}
  COMMAND ${CMAKE_COMMAND} -E copy ${tools_stage}/README.txt ${tools_folder}/
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/packaging/licenses
          ${tools_folder}/licenses
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/packaging/tools/licenses
          ${tools_folder}/licenses
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/LICENSE ${tools_folder}/
  COMMAND ${CMAKE_COMMAND} -DZIP_PROGRAM=${QOR_ZIP} -DPARENT=${tools_stage}
          -DNAME=${QOR_TOOLS_PACKAGE_NAME} -DZIP=${QOR_TOOLS_PACKAGE} -DEPOCH=${QOR_ARCHIVE_EPOCH}
          -P ${CMAKE_CURRENT_LIST_DIR}/QorPackZip.cmake
  DEPENDS qorhost QorKvMQApi QorSEProvider QorKvXml ${tools_stage}/README.txt
          ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_LIST_DIR}/QorPackZip.cmake
  COMMENT "Packing the tools zip: qorhost.exe and the stand-ins"
  VERBATIM)
add_custom_target(qor_tools_package ALL DEPENDS ${QOR_TOOLS_PACKAGE})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME QorHookPlatformLog)
set(CPACK_PACKAGE_VENDOR Velkar)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME QorHookPlatformLog-${PROJECT_VERSION}-win32)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_QOR_DEBUG_FILE ${debug_file})
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/QorPackageDebugFile.cmake)
set(CPACK_QOR_ARCHIVE_EPOCH ${QOR_ARCHIVE_EPOCH})
set(CPACK_QOR_ZIP ${QOR_ZIP})
include(CPack)
