#!/usr/bin/env bash
# Cross-builds the Windows x86-64 bundle (build-win/Velmar.ofx.bundle/Contents/Win64/: Velmar.ofx and
# the HDF5 screening program abcread-screen.exe), our host's tool (build-win/host/tool/velmar.exe)
# and the tests that run under Wine, with MinGW-w64.
# Usage: scripts/build-windows.sh [extra cmake options]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_WINDOWS_BUILD_DIR:-$root/build-win}"
"$root/scripts/install-deps.sh" all
# HDF5 for Windows, built once per machine (its first build takes a few minutes).
hdf5="$("$root/scripts/build-hdf5-mingw.sh")"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  --toolchain "$root/cmake/mingw-w64-x86_64.cmake" -DVELMAR_HDF5_MINGW_DIR="$hdf5" "$@"
cmake --build "$build" -j"${VELMAR_JOBS:-$(nproc)}"
