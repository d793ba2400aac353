#!/usr/bin/env bash
# Builds the i686 Windows dependencies of the win32 target into a cache outside the source tree:
#   SQLite (static; the amalgamation from Debian's source package of the system library's version),
#   expat (static; from Debian's source package of the system library's version),
#   GoogleTest (static; from /usr/src/googletest),
#   and with --benchmark also Google Benchmark (static; from Debian's source package of the
#   installed libbenchmark-dev's version), which only the win32-bench preset needs.
# Idempotent: each part is rebuilt only when its stamp is missing. Prints the prefix on the last
# line of standard output, which cmake/mingw-i686.cmake reads.
#
#   scripts/win32-deps.sh              build what is missing, print the prefix
#   scripts/win32-deps.sh --benchmark  the same, Google Benchmark included
#   scripts/win32-deps.sh --prefix     print the prefix only, build nothing
#
# The cache lies in ${QOR_WIN32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qorhook-win32}/<key>, the key
# naming the versions of the three libraries and of the cross compiler with its thread model
# ("12-posix"). They are built with the posix-threaded compilers, as the suites are; the product
# DLL, built with the win32-threaded ones, takes only SQLite and expat, C libraries that use no
# thread library (SQLite's locks are Windows' own). Google Benchmark is a part
# of its own in the same folder (its stamp names its version), so adding it rebuilds nothing else.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

upstream_version() {  # Debian version of an installed package -> upstream version
  local v
  v=$(dpkg-query -W -f='${Version}' "$1" 2>/dev/null) || return 1
  v=${v#*:}
  echo "${v%-*}"
}
debian_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null; }

CC_W32=i686-w64-mingw32-gcc-posix
CXX_W32=i686-w64-mingw32-g++-posix
AR_W32=i686-w64-mingw32-ar
GTEST_SRC=/usr/src/googletest

sqlite_deb=$(debian_version libsqlite3-dev || debian_version libsqlite3-0)
expat_deb=$(debian_version libexpat1-dev || debian_version libexpat1)
sqlite_ver=$(upstream_version libsqlite3-dev || upstream_version libsqlite3-0)
expat_ver=$(upstream_version libexpat1-dev || upstream_version libexpat1)
gtest_ver=$(sed -n 's/^ *set(GOOGLETEST_VERSION \([0-9.]*\)).*/\1/p' "$GTEST_SRC/CMakeLists.txt")
gcc_ver=$($CC_W32 -dumpfullversion 2>/dev/null || echo none)

cache_root=${QOR_WIN32_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/qorhook-win32}
key="sqlite-${sqlite_ver}_expat-${expat_ver}_gtest-${gtest_ver}_gcc-${gcc_ver}"
prefix="$cache_root/$key"

with_benchmark=0
case "${1:-}" in
  --prefix)
    echo "$prefix"
    exit 0
    ;;
  --benchmark) with_benchmark=1 ;;
  "") ;;
  *)
    echo "win32-deps.sh: unknown argument '$1'" >&2
    exit 2
    ;;
esac

QOR_LOG_PREFIX="win32-deps: "

# Runs a command with its output in $work/<name>.log, which is shown only when the command fails.
quietly() {
  local name=$1
  shift
  "$@" > "$work/$name.log" 2>&1 || { cat "$work/$name.log" >&2; return 1; }
}

log() { qor_log "$@"; }
jobs=$qor_jobs
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/stamps"
work="$cache_root/work"
mkdir -p "$work"

# An apt source list that adds deb-src next to the system's own deb entries, kept in our cache and
# used only by `apt-get source`, so that the system's configuration stays as it is.
ensure_source_lists() {
  local dir="$work/apt"
  [[ -f "$dir/ready" ]] && return 0
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial"
  local found=0 f
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$f" ]] || continue
    sed -e 's/^Types:.*$/Types: deb-src/' "$f" > "$dir/sources.list.d/$(basename "$f")"
    found=1
  done
  if [[ -f /etc/apt/sources.list ]]; then
    sed -n -e 's/^deb \(.*\)$/deb-src \1/p' /etc/apt/sources.list > "$dir/sources.list"
    [[ -s "$dir/sources.list" ]] && found=1
  else
    : > "$dir/sources.list"
  fi
  [[ $found == 1 ]] || { log "no apt sources found"; return 1; }
  log "updating the source package index"
  apt-get "${APT_OPTS[@]}" update >&2
  touch "$dir/ready"
}
APT_OPTS=(-o "Dir::Etc::SourceList=$work/apt/sources.list"
          -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
          -o "Dir::State::Lists=$work/apt/lists"
          -o "APT::Sandbox::User=root")

# Unpacks Debian's source package $1 at version $2 into $work/src-$1-$2; sets source_dir.
fetch_source() {
  local name=$1 version=$2 dest="$work/src-$1-$2"
  if [[ ! -f "$dest/.unpacked" ]]; then
    ensure_source_lists
    rm -rf "$dest" && mkdir -p "$dest"
    log "fetching source package $name $version"
    # The exact version first; a mirror may lack it, so then any other Debian revision of the
    # same upstream version (the upstream tarball is the same).
    local upstream=${version#*:} candidate ok=0
    upstream=${upstream%-*}
    for candidate in "$version" $(apt-cache "${APT_OPTS[@]}" showsrc "$name" 2>/dev/null |
                                  sed -n "s/^Version: \(\(.*:\)\?${upstream//./\\.}-.*\)$/\1/p"); do
      if (cd "$dest" && apt-get "${APT_OPTS[@]}" source "$name=$candidate" >&2); then
        ok=1
        break
      fi
      log "source package $name $candidate is not to be had"
    done
    [[ $ok == 1 ]] || { log "no source package of $name $upstream"; return 1; }
    touch "$dest/.unpacked"
  fi
  source_dir=$(find "$dest" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -n1)
  [[ -n "$source_dir" ]] || { log "no unpacked source in $dest"; return 1; }
}

build_sqlite() {
  local stamp="$prefix/stamps/sqlite"
  [[ -f "$stamp" ]] && return 0
  local src build
  fetch_source sqlite3 "$sqlite_deb"
  src=$source_dir
  build="$work/build-sqlite-$sqlite_ver"
  rm -rf "$build" && mkdir -p "$build"
  log "making the SQLite $sqlite_ver amalgamation"
  (cd "$build" && "$src/configure" --quiet > configure.log 2>&1 && make -s sqlite3.c > make.log 2>&1)
  grep -q "#define SQLITE_VERSION *\"$sqlite_ver\"" "$build/sqlite3.h" ||
    { log "amalgamation is not version $sqlite_ver"; return 1; }
  log "compiling SQLite for i686"
  $CC_W32 -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_OMIT_LOAD_EXTENSION -c "$build/sqlite3.c" \
    -o "$build/sqlite3.o"
  rm -f "$prefix/lib/libsqlite3.a"
  $AR_W32 rcs "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$build/sqlite3ext.h" "$prefix/include/"
  rm -rf "$build"
  touch "$stamp"
}

toolchain_args=(-DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR=i686
                -DCMAKE_C_COMPILER=$CC_W32 -DCMAKE_CXX_COMPILER=$CXX_W32
                -DCMAKE_RC_COMPILER=i686-w64-mingw32-windres
                -DCMAKE_FIND_ROOT_PATH=/usr/i686-w64-mingw32
                -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

build_expat() {
  local stamp="$prefix/stamps/expat"
  [[ -f "$stamp" ]] && return 0
  local src build
  fetch_source expat "$expat_deb"
  src=$source_dir
  [[ -f "$src/expat/CMakeLists.txt" ]] && src="$src/expat"
  build="$work/build-expat-$expat_ver"
  rm -rf "$build"
  log "building expat $expat_ver for i686"
  quietly expat-configure cmake -S "$src" -B "$build" "${toolchain_args[@]}" \
    -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_FUZZERS=OFF \
    -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_MSVC_STATIC_CRT=OFF
  # Debian's patches test "#if XML_DTD == 1", as its autotools build defines it; the CMake build
  # defines the feature macros empty.
  sed -i -e 's/^#define \(XML_DTD\|XML_NS\) *$/#define \1 1/' "$build/expat_config.h"
  quietly expat-build cmake --build "$build" -j"$jobs"
  cmake --install "$build" > /dev/null
  # FindEXPAT looks for a library called expat or libexpat; the static build may carry a suffix.
  local lib
  for lib in "$prefix"/lib/libexpat*.a; do
    [[ "$lib" == "$prefix/lib/libexpat.a" ]] || cp "$lib" "$prefix/lib/libexpat.a"
    break
  done
  rm -rf "$build"
  touch "$stamp"
}

build_gtest() {
  local stamp="$prefix/stamps/gtest"
  [[ -f "$stamp" ]] && return 0
  local build="$work/build-gtest-$gtest_ver"
  rm -rf "$build"
  log "building GoogleTest $gtest_ver for i686"
  quietly gtest-configure cmake -S "$GTEST_SRC" -B "$build" "${toolchain_args[@]}" \
    -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
  quietly gtest-build cmake --build "$build" -j"$jobs"
  cmake --install "$build" > /dev/null
  rm -rf "$build"
  touch "$stamp"
}

# Google Benchmark from Debian's source package of the version the Linux build uses. Debian's
# patches take out the library's git version lookup, so the version is given (the library's own
# version properties need one); the tests, the documents and -Werror stay off.
build_benchmark() {
  local deb ver
  deb=$(debian_version libbenchmark-dev) || { log "libbenchmark-dev is not installed"; return 1; }
  ver=$(upstream_version libbenchmark-dev)
  local stamp="$prefix/stamps/benchmark-$ver"
  [[ -f "$stamp" ]] && return 0
  local src build="$work/build-benchmark-$ver"
  fetch_source benchmark "$deb"
  src=$source_dir
  rm -rf "$build"
  log "building Google Benchmark $ver for i686"
  quietly benchmark-configure cmake -S "$src" -B "$build" "${toolchain_args[@]}" \
    -DBUILD_SHARED_LIBS=OFF -DGIT_VERSION=0.0.0 -DBENCHMARK_ENABLE_TESTING=OFF \
    -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DBENCHMARK_ENABLE_LTO=OFF \
    -DBENCHMARK_INSTALL_DOCS=OFF -DBENCHMARK_ENABLE_INSTALL=ON
  quietly benchmark-build cmake --build "$build" -j"$((jobs < 6 ? jobs : 6))"
  cmake --install "$build" > /dev/null
  rm -rf "$build"
  touch "$stamp"
}

command -v $CC_W32 > /dev/null || { log "$CC_W32 is missing (g++-mingw-w64-i686-posix)"; exit 1; }
build_sqlite
build_expat
build_gtest
[[ $with_benchmark == 0 ]] || build_benchmark
echo "$prefix"
