# The vendor's contact and web address in the module's identity record (shell/plugin_info.cpp),
# set at build time:
#   cmake --preset win32 -DQOR_VENDOR_CONTACT=support@vendor.example
#         -DQOR_VENDOR_WEB=https://www.vendor.example/
# example.com's addresses until a vendor sets its own. Each must be printable ASCII without
# quotes, backslashes or spaces (the host reads the record's texts in its ANSI code page, and
# they become C string literals); the contact is a mail address (one @ with text on each side).
# A text that is not is refused at configuration, naming the variable.
#
# Included by the top CMakeLists.txt, which gets QORHOOK_VENDOR_* in the generated
# qorhook_vendor.h. As a script it checks one pair, for the tests:
#   cmake -DCONTACT=<text> -DWEB=<text> -P QorVendor.cmake
function(qor_vendor_problem out contact web)
  # Printable ASCII from '!' to '~', less '"' and '\'.
  set(plain "^[]!#-[^-~]+$")
  if(NOT contact MATCHES "${plain}")
    set(problem "QOR_VENDOR_CONTACT (\"${contact}\"): printable ASCII without quotes, backslashes or spaces")
  elseif(NOT contact MATCHES "^[^@]+@[^@]+$")
    set(problem "QOR_VENDOR_CONTACT (\"${contact}\"): a mail address, such as support@vendor.example")
  elseif(NOT web MATCHES "${plain}")
    set(problem "QOR_VENDOR_WEB (\"${web}\"): printable ASCII without quotes, backslashes or spaces")
  else()
    set(problem "")
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.25)
  qor_vendor_problem(problem "${CONTACT}" "${WEB}")
  if(NOT problem STREQUAL "")
    message(FATAL_ERROR "${problem}")
  endif()
  return()
endif()

set(QOR_VENDOR_CONTACT "support@example.com" CACHE STRING
    "The vendor's contact (a mail address) in the module's identity record")
set(QOR_VENDOR_WEB "https://www.example.com/" CACHE STRING
    "The vendor's web address in the module's identity record")
qor_vendor_problem(problem "${QOR_VENDOR_CONTACT}" "${QOR_VENDOR_WEB}")
if(NOT problem STREQUAL "")
  message(FATAL_ERROR "${problem}")
endif()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/qorhook_vendor.h @ONLY CONTENT
     "// The vendor's texts of the identity record, from the cache variables QOR_VENDOR_CONTACT and
// QOR_VENDOR_WEB (cmake/QorVendor.cmake). Generated: set them at configuration, not here.
#pragma once

#define QORHOOK_VENDOR_CONTACT \"@QOR_VENDOR_CONTACT@\"
#define QORHOOK_VENDOR_WEB \"@QOR_VENDOR_WEB@\"
")
