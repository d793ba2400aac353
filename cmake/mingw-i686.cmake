# Toolchain of the real product: 32-bit Windows (i686) with MinGW-w64's posix-threaded compilers,
# tests run under Wine.
#
# The i686 builds of SQLite, expat and GoogleTest come from scripts/win32-deps.sh, which builds
# them once into a cache outside the tree and prints where; this file runs it (it is fast when
# everything is built) unless QOR_WIN32_DEPS names the folder already. find_package(SQLite3),
# find_package(EXPAT) and find_package(GTest) then find them there and give SQLite::SQLite3,
# EXPAT::EXPAT and GTest::gtest / GTest::gtest_main.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QOR_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QOR_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QOR_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QOR_MINGW_TRIPLET}-windres)

# The dependency cache; the environment carries it into try_compile projects. The script runs again
# when the folder recorded in the CMake cache has gone (a cleaned dependency cache).
if(DEFINED ENV{QOR_WIN32_DEPS})
  set(QOR_WIN32_DEPS "$ENV{QOR_WIN32_DEPS}")
elseif(NOT QOR_WIN32_DEPS OR NOT EXISTS "${QOR_WIN32_DEPS}/stamps/gtest")
  execute_process(
    COMMAND bash "${CMAKE_CURRENT_LIST_DIR}/../scripts/win32-deps.sh"
    OUTPUT_VARIABLE deps_output
    RESULT_VARIABLE deps_result)
  if(NOT deps_result EQUAL 0)
    message(FATAL_ERROR "scripts/win32-deps.sh failed (${deps_result})")
  endif()
  string(STRIP "${deps_output}" deps_output)
  string(REGEX REPLACE ".*\n" "" deps_output "${deps_output}")
  set(QOR_WIN32_DEPS "${deps_output}")
endif()
set(QOR_WIN32_DEPS "${QOR_WIN32_DEPS}" CACHE PATH "Prefix of the i686 dependency builds" FORCE)
set(ENV{QOR_WIN32_DEPS} "${QOR_WIN32_DEPS}")

set(CMAKE_FIND_ROOT_PATH "${QOR_WIN32_DEPS}" /usr/${QOR_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The libraries are static: look for lib<name>.a before import libraries.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .dll.a .lib)

# Test executables and the tools run under Wine; WINEPREFIX and WINEDEBUG come from the caller
# (scripts/test-win32.sh makes a fresh prefix).
find_program(QOR_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR "${QOR_WINE}")
