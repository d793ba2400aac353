# shellcheck shell=bash disable=SC2034
# Shared by every script in scripts/ (source it, do not run it):
#
#   source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
#
# It gives the tree's root, the number of build jobs, one way of installing Debian packages and
# one way of timing a script's steps. It sets no shell options and changes no folder: each script
# keeps its own `set -euo pipefail` and `cd`.
#
#   qor_root                         absolute path of the source tree
#   qor_jobs                         the number of processors (2 when unknown)
#   QOR_LOG_PREFIX                   set by the script, e.g. "test-win32: "; qor_log prefixes it
#   qor_log MESSAGE...               one line on standard error
#
#   qor_installed PACKAGE            true when the Debian package is installed
#   qor_install_missing [--no-install-recommends] PACKAGE...
#                                    installs those of the packages that are missing, saying which
#   qor_install_commands COMMAND:PACKAGE...
#                                    installs PACKAGE where COMMAND is not on the PATH
#   qor_add_architecture ARCH        adds a foreign dpkg architecture (i386 for Wine's 32-bit part)
#
#   qor_step_done NAME               ends a step begun at the last qor_step_done (or at sourcing)
#   qor_elapsed                      prints the seconds since that point, starting no new step
#   qor_print_timings                one line per finished step: name and seconds
#
#   qor_win32_deps                   builds the i686 dependencies once (scripts/win32-deps.sh) and
#                                    exports QOR_WIN32_DEPS, which the win32 preset needs

qor_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
qor_jobs=$(nproc 2>/dev/null || echo 2)

qor_log() { echo "${QOR_LOG_PREFIX-}$*" >&2; }

# ---- Debian packages ----
qor_as_root=()
[[ $(id -u) -eq 0 ]] || qor_as_root=(sudo)
qor_apt_updated=0  # the package index is read once a run, again after a new architecture

qor_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

qor_apt_install() {  # qor_apt_install [apt-get options...] PACKAGE...
  if [[ $qor_apt_updated == 0 ]]; then
    "${qor_as_root[@]}" apt-get update -qq
    qor_apt_updated=1
  fi
  "${qor_as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null
}

qor_install_missing() {
  local options=() missing=() package
  if [[ ${1:-} == --no-install-recommends ]]; then
    options+=("$1")
    shift
  fi
  for package in "$@"; do
    qor_installed "$package" || missing+=("$package")
  done
  [[ ${#missing[@]} -gt 0 ]] || return 0
  qor_log "installing ${missing[*]}"
  qor_apt_install "${options[@]}" "${missing[@]}"
}

qor_install_commands() {
  local pair missing=()
  for pair in "$@"; do
    command -v "${pair%%:*}" >/dev/null || missing+=("${pair##*:}")
  done
  [[ ${#missing[@]} -gt 0 ]] || return 0
  qor_log "installing ${missing[*]}"
  qor_apt_install "${missing[@]}"
}

qor_add_architecture() {
  dpkg --print-foreign-architectures | grep -qx "$1" && return 0
  qor_log "adding the $1 architecture"
  "${qor_as_root[@]}" dpkg --add-architecture "$1"
  qor_apt_updated=0
}

# ---- timing ----
qor_timings=()
qor_step_start=$SECONDS
qor_step_done() {
  qor_timings+=("$(printf '%-28s %4ds' "$1" $((SECONDS - qor_step_start)))")
  qor_step_start=$SECONDS
}
qor_elapsed() { echo $((SECONDS - qor_step_start)); }
qor_print_timings() {
  local line
  for line in "${qor_timings[@]}"; do qor_log "$line"; done
}

# ---- the win32 preset: its Debian packages and its i686 dependencies ----
# What configuring and building the win32 preset needs (the cross compiler in both thread models:
# posix for the suites, win32 for the product DLL, cmake/QorProduct.cmake; the tools that the
# dependency build uses, the header-only libraries the build reads from the build machine, clang
# in its cl mode with lld-link and llvm-dlltool for the test plugin built for MSVC's ABI, Info-ZIP's
# zip for the package's reproducible zips), and
# with --wine also Wine with its 32-bit part to run what it built.
qor_install_win32_build() {
  local packages=(
    g++-mingw-w64-i686-posix
    g++-mingw-w64-i686-win32
    binutils-mingw-w64-i686
    cmake
    make
    dpkg-dev
    tcl
    googletest
    libsqlite3-dev
    libexpat1-dev
    libcli11-dev
    libutfcpp-dev
    clang
    lld
    llvm
    zip
  )
  if [[ ${1-} == --wine ]]; then
    packages+=(wine locales)
    if ! qor_installed wine32:i386; then
      qor_add_architecture i386
      packages+=(wine32:i386)
    fi
  fi
  qor_install_missing --no-install-recommends "${packages[@]}"
}

qor_win32_deps() {
  QOR_WIN32_DEPS=$(bash "$qor_root/scripts/win32-deps.sh" | tail -n1)
  [[ -n $QOR_WIN32_DEPS ]] || { qor_log "scripts/win32-deps.sh printed no prefix"; return 1; }
  export QOR_WIN32_DEPS
}
