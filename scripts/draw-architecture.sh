#!/usr/bin/env bash
# Draws the picture of the folders and their dependencies, docs/architecture.png, from its source
# docs/architecture.dot with Graphviz's dot (installed from Debian's graphviz package when it is
# missing). Run it after changing the .dot file, e.g. when a folder or a link moves, and commit
# both files. Usage: bash scripts/draw-architecture.sh [output.png]
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
QOR_LOG_PREFIX="draw-architecture: "

output=${1:-docs/architecture.png}
qor_install_commands dot:graphviz
dot -Tpng -Gdpi=110 docs/architecture.dot -o "$output"
qor_log "$output from docs/architecture.dot"
