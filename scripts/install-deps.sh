#!/usr/bin/env bash
# Installs the Debian packages the Linux builds need, where they are missing. Idempotent.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
QOR_LOG_PREFIX="install-deps: "

packages=(
  cmake
  g++
  make
  libgtest-dev
  libsqlite3-dev
  libexpat1-dev
  libbenchmark-dev
  libcli11-dev
  libutfcpp-dev
  sqlite3
  clang
  libclang-rt-14-dev
  valgrind
)
qor_install_missing "${packages[@]}"
