#!/usr/bin/env bash
# The main job: builds the module, its stand-ins and the host simulator, then runs `qorhost demo`
# (live and stored records delivered with the poller's real pauses, about 17 s).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)" --target qorhost >/dev/null
exec build/release/bin/qorhost demo "$@"
