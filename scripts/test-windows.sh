#!/usr/bin/env bash
# Runs the Windows build's tests under Wine (scripts/build-windows.sh builds them), each test bounded
# in time. One Wine server is kept up for the whole run, so each test does not start its own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_WINDOWS_BUILD_DIR:-$root/build-win}"
export WINEPREFIX="$build/wineprefix" WINEDEBUG=-all
# First use creates the prefix (once per build tree).
"$root/scripts/wine-run.sh" "$WINEPREFIX" cmd /c exit >/dev/null 2>&1 || true
wineserver -p 600 || true # already up: keep using it
trap 'WINEPREFIX="$build/wineprefix" wineserver -k >/dev/null 2>&1 || true' EXIT
cd "$build"
ctest --output-on-failure --timeout 300 -j"${VELMAR_JOBS:-$(nproc)}" "$@"
