# Toolchain of the real product: 32-bit Windows (i686) with MinGW-w64, tests run under Wine.
#
# QOR_MINGW_THREADS names the compilers' thread model: "posix" (the default; winpthreads under
# std::thread and std::mutex, which the suites use) or "win32" (no thread library at all, as the
# product DLL is built: the module's own threads and locks are platform/'s).
#
# The i686 builds of SQLite, expat and GoogleTest come from scripts/win32-deps.sh, which builds
# them once into a cache outside the tree and prints where. Configuring never runs it: the scripts
# that build this preset (scripts/test-win32.sh, scripts/package.sh) run it first and pass the
# folder as QOR_WIN32_DEPS in the environment; by hand,
#   export QOR_WIN32_DEPS=$(bash scripts/win32-deps.sh | tail -n1)
# The folder is kept in the CMake cache, so that a later reconfiguration needs no environment.
# find_package(SQLite3), find_package(EXPAT) and find_package(GTest) then find them there and give
# SQLite::SQLite3, EXPAT::EXPAT and GTest::gtest / GTest::gtest_main.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(QOR_MINGW_TRIPLET i686-w64-mingw32)
if(NOT QOR_MINGW_THREADS)
  set(QOR_MINGW_THREADS posix)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QOR_MINGW_THREADS)
set(CMAKE_C_COMPILER ${QOR_MINGW_TRIPLET}-gcc-${QOR_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${QOR_MINGW_TRIPLET}-g++-${QOR_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${QOR_MINGW_TRIPLET}-windres)

# The dependency cache; the environment carries it into try_compile projects.
if(DEFINED ENV{QOR_WIN32_DEPS} AND NOT "$ENV{QOR_WIN32_DEPS}" STREQUAL "")
  set(QOR_WIN32_DEPS "$ENV{QOR_WIN32_DEPS}")
endif()
if(NOT QOR_WIN32_DEPS OR NOT EXISTS "${QOR_WIN32_DEPS}/stamps/gtest")
  message(FATAL_ERROR "the i686 dependencies are not built (QOR_WIN32_DEPS='${QOR_WIN32_DEPS}'): "
                      "run `bash scripts/test-win32.sh`, or `export QOR_WIN32_DEPS=$(bash "
                      "scripts/win32-deps.sh | tail -n1)` and configure again")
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
