#!/usr/bin/env bash
# Runs a Windows program under Wine in the given prefix, bounded in time, with Wine's own chatter off.
# Usage: wine-run.sh PREFIX PROGRAM.exe [ARGS...]
#   VELMAR_WINE_TIMEOUT   seconds before the run is stopped (default 600)
#   WINEDEBUG             Wine's debug channels (default -all; +debugstr shows the debug output)
set -euo pipefail
prefix="$(realpath -m "${1:?wine-run.sh needs a Wine prefix}")"; shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# No Mono or Gecko install prompts, no display needed: the programs are console programs.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$prefix"
if [ ! -f "$prefix/system.reg" ]; then
  # Concurrent first runs (parallel tests) share one initialisation.
  exec 9>"$prefix.lock"
  flock 9
  [ -f "$prefix/system.reg" ] || timeout 300 wineboot -i >/dev/null 2>&1 || true
  flock -u 9
fi
exec timeout --kill-after=10 "${VELMAR_WINE_TIMEOUT:-600}" wine "$@"
