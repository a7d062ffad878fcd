#!/usr/bin/env bash
# The main job: set up the machine, build the plug-in bundle and our host, and render the shipped demo
# scene through the plug-in (Wireframe over a generated plate) into out/demo/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
mkdir -p "$root/out/demo"
# The plug-in logs every render in detail; that goes to a file, the terminal shows one line per frame.
"$build/host/tool/velmar" render --bundle "$build/Velmar.ofx.bundle" --out "$root/out/demo" \
  --log "$root/out/demo/velmar.log" "$@"
