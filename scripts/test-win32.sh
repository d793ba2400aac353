#!/usr/bin/env bash
# Builds the 32-bit Windows product (QorHookPlatformLog.dll, the stand-ins, the suites) with
# MinGW-w64 and runs the suites under Wine in a fresh WINEPREFIX:
#   1. installs what is missing (MinGW-w64, Wine with wine32, the zh_CN.UTF-8 locale, the tools
#      that the dependency build needs),
#   2. builds SQLite, expat and GoogleTest for i686 once into the cache (scripts/win32-deps.sh),
#   3. configures and builds the win32 preset,
#   4. runs every test under Wine, then the suites labelled QOR_CP936 again under LC_ALL=zh_CN.UTF-8,
#      where Wine's ANSI code page is 936 (the suites check GetACP() against QOR_EXPECT_ACP).
# Each test runs once; nothing is retried. Prints the time of each step at the end, then every
# failed test (the exit status is 1 when there is one). Usage: scripts/test-win32.sh [ctest
# arguments...]
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
QOR_LOG_PREFIX="test-win32: "
jobs=$qor_jobs

# ---- 1. what must be installed ----
qor_install_win32_build --wine

if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
  qor_log "generating the zh_CN.UTF-8 locale"
  if grep -q '^# *zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    "${qor_as_root[@]}" sed -i 's/^# *\(zh_CN.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  elif ! grep -q '^zh_CN.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'zh_CN.UTF-8 UTF-8' | "${qor_as_root[@]}" tee -a /etc/locale.gen > /dev/null
  fi
  "${qor_as_root[@]}" locale-gen > /dev/null
fi
qor_step_done "install check"

# ---- 2. dependencies, 3. build ----
qor_win32_deps
qor_step_done "dependencies"
cmake --preset win32 > /dev/null
cmake --build --preset win32 -j"$jobs"
qor_step_done "build"

# ---- 4. tests under Wine ----
WINEPREFIX=$(mktemp -d "${TMPDIR:-/tmp}/qorhook-wine.XXXXXX")
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko: nothing to download or ask
export WINEARCH=win32
cleanup() {
  wineserver -k 2> /dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
qor_log "creating $WINEPREFIX"
# One wineserver for the whole run (-p: it stays when no process is left). Without it every test
# process, run on its own, starts a server and the prefix's services again: about 2.5 s each.
wineserver -p
wineboot --init > /dev/null 2>&1
# No debugger for a crash: Wine would start winedbg (AeDebug, Auto=1), which writes a long report
# and, on a loaded machine, can sit at "starting debugger..." until ctest's limit. A debugger
# that cannot be started ends the crashed process at once, with the fault's own status.
wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger \
  /t REG_SZ /d qorhook-no-debugger.exe /f > /dev/null 2>&1
qor_step_done "wine prefix"

# Every test runs once: a test that fails under Wine fails the run, and the summary names it.
# (An earlier version ran each test up to twice after one unexplained crash of a Wine test
# process; docs/reliability.md tells how that crash was looked for and what was found.)
failed_tests=()
run_suites() {  # run_suites <step name> [ctest arguments...]
  local step=$1 failed_list=build/win32/Testing/Temporary/LastTestsFailed.log
  shift
  rm -f "$failed_list"
  if ! ctest --preset win32 -j"$((jobs * 2))" "$@"; then
    local line
    if [[ -s "$failed_list" ]]; then
      while IFS= read -r line; do failed_tests+=("$step: ${line#*:}"); done < "$failed_list"
    else
      failed_tests+=("$step: ctest failed (exit status other than a failed test)")
    fi
  fi
}

run_suites "default code page" "$@"
qor_step_done "tests under Wine"

qor_log "suites labelled QOR_CP936 under LC_ALL=zh_CN.UTF-8 (ANSI code page 936)"
LC_ALL=zh_CN.UTF-8 QOR_EXPECT_ACP=936 run_suites "code page 936" -L QOR_CP936 "$@"
qor_step_done "tests under code page 936"

qor_print_timings
qor_log "retried: none (every test runs once)"
if [[ ${#failed_tests[@]} -gt 0 ]]; then
  qor_log "FAILED (${#failed_tests[@]}):"
  printf 'test-win32:   %s\n' "${failed_tests[@]}" >&2
  exit 1
fi
qor_log "every test passed"
