#!/usr/bin/env bash
# Installs the Debian packages the Linux builds need, where they are missing. Idempotent.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libsqlite3-dev libexpat1-dev libbenchmark-dev libcli11-dev
  libutfcpp-dev sqlite3 clang libclang-rt-14-dev valgrind)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}" >/dev/null
fi
