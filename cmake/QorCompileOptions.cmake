# Warnings and sanitizers shared by every target of the tree.
add_compile_options(-Wall -Wextra -Werror)

if(WIN32)
  # The product is one self-contained DLL: the C++ runtime and winpthreads are linked in, so that
  # it needs only system DLLs and the three closed libraries.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  # The module files carry the names of the host contract: QorKvXml.dll, not libQorKvXml.dll.
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
  # Reproducible images: two clones of one commit give the same bytes. No link time in a PE
  # header or export table, and no path of the clone or of its build folder in the code (__FILE__)
  # or the debugging information: sources read as relative to the top of the tree, generated
  # files as under build/ (the more specific build folder is mapped last, so that it wins).
  add_link_options(-Wl,--no-insert-timestamp)
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_BINARY_DIR}/=build/>")
endif()

if(QOR_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "sanitizers are for the Linux builds")
  endif()
  add_compile_options(-fsanitize=${QOR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${QOR_SANITIZE})
endif()

if(QOR_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzzers need clang (libFuzzer): use the fuzz preset")
  endif()
  # Coverage feedback for libFuzzer in every library a fuzzer reaches; the fuzzer executables
  # themselves link -fsanitize=fuzzer (fuzz/CMakeLists.txt).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
