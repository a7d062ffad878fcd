#!/usr/bin/env bash
# Configures and builds everything (plug-in bundle, host, tool, tests, benchmarks) into build/.
# VELMAR_JOBS sets how many jobs run at once (default: one per core).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/install-deps.sh" all
hdf5="$("$root/scripts/build-hdf5.sh")"
hdf5_asan="$("$root/scripts/build-hdf5.sh" asan)" # the screening program's
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVELMAR_TESTS=ON -DVELMAR_BENCH=ON -DVELMAR_HDF5_DIR="$hdf5" -DVELMAR_HDF5_ASAN_DIR="$hdf5_asan" "$@"
cmake --build "$build" -j"${VELMAR_JOBS:-$(nproc)}"
