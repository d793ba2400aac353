# Warnings and sanitizers shared by every target of the tree.
add_compile_options(-Wall -Wextra -Werror)

if(WIN32)
  # The product is one self-contained DLL: the C++ runtime and winpthreads are linked in, so that
  # it needs only system DLLs and the three closed libraries.
  add_link_options(-static -static-libgcc -static-libstdc++)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE)
  # The module files carry the names of the host contract: QorKvXml.dll, not libQorKvXml.dll.
  set(CMAKE_SHARED_LIBRARY_PREFIX "")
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
