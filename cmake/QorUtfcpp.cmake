# utfcpp (Debian's libutfcpp-dev), the UTF-8/UTF-16 codec: header-only, so the cross build uses
# the build machine's copy of the headers. Its folder is linked into the build tree, so that the
# include path does not bring in the build machine's own C library headers (/usr/include) ahead
# of the cross compiler's. Code includes <utf8cpp/utf8.h>.
if(NOT TARGET qor_utfcpp)
  find_path(QOR_UTFCPP_INCLUDE_DIR utf8cpp/utf8.h NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  set(utfcpp_link_dir ${CMAKE_BINARY_DIR}/utfcpp-include)
  file(MAKE_DIRECTORY ${utfcpp_link_dir})
  file(CREATE_LINK ${QOR_UTFCPP_INCLUDE_DIR}/utf8cpp ${utfcpp_link_dir}/utf8cpp SYMBOLIC)
  add_library(qor_utfcpp INTERFACE)
  target_include_directories(qor_utfcpp SYSTEM INTERFACE ${utfcpp_link_dir})
endif()
