#!/usr/bin/env bash
# Configures and builds everything (plug-in bundle, host, tool, tests, benchmarks) into build/.
# VELMAR_JOBS sets how many jobs run at once (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" all
hdf5="$("$root/scripts/build-hdf5.sh")"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMAR_TESTS=ON -DVELMAR_BENCH=ON -DVELMAR_HDF5_DIR="$hdf5" "$@"
cmake --build "$build" -j"${VELMAR_JOBS:-$(nproc)}"
