#!/usr/bin/env bash
# Draws the picture of the folders and their dependencies, docs/architecture.png, from its source
# docs/architecture.dot with Graphviz's dot (installed from Debian's graphviz package when it is
# missing). Run it after changing the .dot file, e.g. when a folder or a link moves, and commit
# both files.
#
#   bash scripts/draw-architecture.sh [output.png]   draw the picture
#   bash scripts/draw-architecture.sh --check        compare the picture's arrows with the build's
#
# --check configures the tree twice into build/architecture and build/architecture-fuzz (the
# fuzzers need clang) and reads from CMake's file API every target's folder and the targets it
# depends on (links, also those it gets through another library, and add_dependencies). It fails
# (exit 1), naming the arrows, when the build has a dependency between two folders that the
# picture cannot reach by following its arrows, or when the picture has an arrow the build lacks.
# An arrow into the module's box (lhead=cluster_module) stands for dependencies of an outside
# folder on the module's folders; contract/ and the external libraries are not targets and are
# not compared.
set -euo pipefail
# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
QOR_LOG_PREFIX="draw-architecture: "
source_file=docs/architecture.dot
module_folders=" shell registry auditqueue store sqlite "

# The folder of the picture that a source folder (relative to the tree) belongs to.
folder_of() {
  case $1 in
    tests/support*) echo support ;;
    tests*) echo tests ;;
    bench*) echo bench ;;
    fuzz*) echo fuzz ;;
    tools/qorhost*) echo qorhost ;;
    standins*) echo standins ;;
    "" | . | cmake*) ;;
    *) echo "${1%%/*}" ;;
  esac
}

# "FROM TO" lines of the build: every dependency between targets of two folders.
build_arrows() {
  local dir
  for dir in build/architecture build/architecture-fuzz; do
    local reply="$dir/.cmake/api/v1/reply"
    local codemodel
    codemodel=$(ls "$reply"/codemodel-v2-*.json | tail -n1)
    jq -r --arg reply "$reply" '.configurations[0].targets[] | [.id, .directoryIndex] | @tsv' \
      "$codemodel" >"$dir/targets.tsv"
    jq -r '.configurations[0].directories | to_entries[] | [.key, .value.source] | @tsv' \
      "$codemodel" >"$dir/directories.tsv"
    local file
    for file in $(jq -r '.configurations[0].targets[].jsonFile' "$codemodel"); do
      jq -r '[.paths.source, ((.dependencies // [])[] | .id)] | @tsv' "$reply/$file"
    done >"$dir/dependencies.tsv"
    # target id -> folder of its CMakeLists.txt
    local -A folder_of_target=()
    local id index source
    local -A source_of_index=()
    while IFS=$'\t' read -r index source; do source_of_index[$index]=$source; done \
      <"$dir/directories.tsv"
    while IFS=$'\t' read -r id index; do
      folder_of_target[$id]=$(folder_of "${source_of_index[$index]}")
    done <"$dir/targets.tsv"
    local line from dependency to
    while IFS= read -r line; do
      IFS=$'\t' read -r -a fields <<<"$line"
      from=$(folder_of "${fields[0]}")
      [[ -n $from ]] || continue
      for dependency in "${fields[@]:1}"; do
        to=${folder_of_target[$dependency]:-}
        [[ -n $to && $to != "$from" ]] || continue
        if [[ $module_folders != *" $to "* || $module_folders == *" $from "* ]]; then
          echo "$from $to"
        else
          echo "$from module"
        fi
      done
    done <"$dir/dependencies.tsv"
  done | sort -u
}

# "FROM TO" lines of the .dot file, with the same collapsing; contract and external libraries left
# out. An edge's attributes may go on over several lines.
picture_arrows() {
  sed -e 's|//.*$||' "$source_file" | tr '\n' ' ' | tr ';' '\n' |
    sed -n 's/^ *\([A-Za-z_]*\) -> \([A-Za-z_]*\)\( *\[.*\)\{0,1\} *$/\1 \2\3/p' |
    while read -r from to attributes; do
      [[ $attributes == *lhead=cluster_module* ]] && to=module
      case $to in
        contract | SQLite | expat | GoogleTest | CLI11) continue ;;
      esac
      echo "$from $to"
    done | sort -u
}

# The "FROM TO" lines on standard input and every arrow one reaches by following them.
closure() {
  awk '{ edge[$1 " " $2] = 1; node[$1] = 1; node[$2] = 1 }
    END {
      for (k in node) for (i in node) if ((i " " k) in edge)
        for (j in node) if ((k " " j) in edge) edge[i " " j] = 1
      for (e in edge) print e
    }' | sort -u
}

check() {
  qor_install_commands jq:jq
  local query
  for query in build/architecture build/architecture-fuzz; do
    mkdir -p "$query/.cmake/api/v1/query"
    : >"$query/.cmake/api/v1/query/codemodel-v2"
  done
  qor_log "configuring build/architecture and build/architecture-fuzz"
  cmake --preset release -B build/architecture >/dev/null
  cmake --preset fuzz -B build/architecture-fuzz >/dev/null
  local build picture missing extra
  build=$(build_arrows)
  picture=$(picture_arrows)
  missing=$(comm -23 <(echo "$build") <(echo "$picture" | closure))
  extra=$(comm -13 <(echo "$build") <(echo "$picture"))
  [[ -z $missing ]] || qor_log "in the build, not in $source_file:"$'\n'"$missing"
  [[ -z $extra ]] || qor_log "in $source_file, not in the build:"$'\n'"$extra"
  if [[ -n $missing || -n $extra ]]; then return 1; fi
  qor_log "$source_file has the build's arrows"
}

if [[ ${1:-} == --check ]]; then
  check
  exit
fi
output=${1:-docs/architecture.png}
qor_install_commands dot:graphviz
dot -Tpng -Gdpi=110 "$source_file" -o "$output"
qor_log "$output from $source_file"
