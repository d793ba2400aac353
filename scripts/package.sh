#!/usr/bin/env bash
# Builds the integrator's package of the 32-bit Windows module in one command:
#   build/win32/package/QorHookPlatformLog-<version>-win32.zip   the stripped DLL, README.txt,
#                                                                LICENSE, licenses/, the plugin
#                                                                authors' header and example
#   build/win32/package/QorHookPlatformLog.dll.debug             its debugging information
#   build/win32/package/QorHookPlatformLog-tools-<version>-win32.zip
#                                                                qorhost.exe and the stand-ins,
#                                                                to try the DLL without the host
# Installs what is missing (MinGW-w64, and Wine, which the win32 preset's configuration looks
# for), builds the i686 dependencies once into the cache (scripts/win32-deps.sh), builds only the
# module, its stripped copy and the tools zip, and runs CPack. Usage: bash scripts/package.sh
set -euo pipefail

# shellcheck source=scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
cd "$qor_root"
QOR_LOG_PREFIX="package: "

qor_install_win32_build --wine

qor_win32_deps
cmake --preset win32 > /dev/null
rm -f build/win32/package/*.zip build/win32/package/*.debug
cmake --build --preset win32 -j"$qor_jobs" --target qor_package_stage qor_tools_package
(cd build/win32 && cpack --config CPackConfig.cmake > /dev/null)

zip=$(ls build/win32/package/QorHookPlatformLog-[0-9]*-win32.zip)
tools=$(ls build/win32/package/QorHookPlatformLog-tools-*-win32.zip)
debug=build/win32/package/QorHookPlatformLog.dll.debug
qor_log "$zip ($(stat -c %s "$zip") bytes; the DLL in it" \
  "$(stat -c %s build/win32/package-stage/QorHookPlatformLog.dll) bytes, stripped)"
qor_log "$debug ($(stat -c %s "$debug") bytes; put it beside the DLL for crash analysis)"
qor_log "$tools ($(stat -c %s "$tools") bytes; qorhost.exe and the stand-ins, never for a host's folder)"
