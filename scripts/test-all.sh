#!/usr/bin/env bash
# Every test: the Linux suites (sanitizer and optimised builds), a bounded run of each fuzzer,
# and the Windows suites under Wine.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
bash scripts/install-deps.sh
bash scripts/test-linux.sh
bash scripts/fuzz.sh
if [ -f scripts/test-win32.sh ]; then
  bash scripts/test-win32.sh
fi
