# The product DLL of the win32 build, made with MinGW-w64's win32 thread model: no winpthreads in
# it, so nothing of a thread library stays in the host process per load (the module's threads and
# locks are platform/'s). The suites keep the posix model, whose std::thread and std::mutex they
# use.
#
#   QOR_PRODUCT_ONLY=ON   this configuration builds the module's DLL alone, linked against the
#                         import libraries of the closed libraries in QOR_IMPORT_LIBS (the posix
#                         build's stand-ins: an import library does not depend on a thread model).
#   otherwise, on WIN32   the posix build configures and builds that configuration in
#                         product-win32/ and puts its DLL (and import library) in place of its
#                         own, so that every suite, tool and package takes the product DLL.
if(QOR_PRODUCT_ONLY)
  foreach(closed QorKvMQApi QorSEProvider QorKvXml)
    add_library(${closed} SHARED IMPORTED GLOBAL)
    set_target_properties(${closed} PROPERTIES IMPORTED_IMPLIB ${QOR_IMPORT_LIBS}/lib${closed}.dll.a)
  endforeach()
  foreach(folder platform sqlite registry store auditqueue shell)
    add_subdirectory(${folder})
  endforeach()
endif()

function(qor_add_win32_product)
  include(ExternalProject)
  set(product ${CMAKE_BINARY_DIR}/product-win32)
  ExternalProject_Add(qor_product_win32
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${product}
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake
      -DQOR_MINGW_THREADS=win32
      -DQOR_WIN32_DEPS=${QOR_WIN32_DEPS}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DQOR_PRODUCT_ONLY=ON
      -DQOR_IMPORT_LIBS=${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}
      # The identity record's vendor texts, as this configuration was given them.
      -DQOR_VENDOR_CONTACT=${QOR_VENDOR_CONTACT}
      -DQOR_VENDOR_WEB=${QOR_VENDOR_WEB}
    INSTALL_COMMAND
      ${CMAKE_COMMAND} -E copy ${product}/bin/QorHookPlatformLog.dll
        ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/QorHookPlatformLog.dll
    COMMAND ${CMAKE_COMMAND} -E copy ${product}/lib/libQorHookPlatformLog.dll.a
        ${CMAKE_ARCHIVE_OUTPUT_DIRECTORY}/libQorHookPlatformLog.dll.a
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${product}/bin/QorHookPlatformLog.dll
    DEPENDS QorHookPlatformLog QorKvMQApi QorSEProvider QorKvXml)
  # What takes the DLL as a file (the package's stripped copy) depends on this too.
  set(QOR_PRODUCT_DLL ${product}/bin/QorHookPlatformLog.dll PARENT_SCOPE)
endfunction()
