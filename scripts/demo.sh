#!/usr/bin/env bash
# The main job: builds the module, its stand-ins and the host simulator (about 20 s the first
# time), then runs `qorhost demo` (live and stored records delivered with the poller's real
# pauses, about 17 s). Each step says what it does on standard error; on a terminal the build
# shows how far it has come. Arguments go to `qorhost demo` (try --help).
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
say() { printf 'demo.sh: %s\n' "$*" >&2; }

say "checking the Debian packages the build needs"
bash scripts/install-deps.sh
say "configuring build/release"
mkdir -p build
log=build/demo-build.log
if ! cmake --preset release >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  say "configuring failed; the whole log is $log"
  exit 1
fi
say "building the module and qorhost (about 20 s the first time, a moment after that)"
progress() {
  # CMake's "[ 42%] Building ..." lines, shown as one counter that rewrites itself.
  local line
  while IFS= read -r line; do
    printf '%s\n' "$line" >>"$log"
    if [[ $line =~ ^\[\ *([0-9]+)%\] ]]; then printf '\r  %3s%%' "${BASH_REMATCH[1]}" >&2; fi
  done
  printf '\r       \r' >&2
}
status=0
if [ -t 2 ]; then
  cmake --build --preset release -j"$qor_jobs" --target qorhost 2>&1 | progress || status=$?
else
  cmake --build --preset release -j"$qor_jobs" --target qorhost >>"$log" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  tail -n 40 "$log" >&2
  say "the build failed; the whole log is $log"
  exit 1
fi
say "running build/release/bin/qorhost demo $*"
exec build/release/bin/qorhost demo "$@"
