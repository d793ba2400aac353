#!/usr/bin/env bash
# Builds and runs every Linux suite: the debug build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the ThreadSanitizer build, and the optimised build; then valgrind
# memcheck of the integration suite on the optimised build.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
jobs=$qor_jobs

for preset in dev tsan release; do
  echo "=== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  ctest --preset "$preset" -j"$jobs"
done

# memcheck of the integration suite on the optimised build (about a minute, on 2 cores or 15).
echo "=== valgrind"
bash scripts/valgrind.sh
