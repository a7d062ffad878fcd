#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the file readers under the fuzzer for a fixed number
# of inputs from a fixed seed, then every CTest test, then the Windows bundle's tests under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh" -DVELMAR_WINDOWS_BUILD_DIR="${VELMAR_WINDOWS_BUILD_DIR:-$root/build-win}"
# The Windows bundle is built before the Linux tests run: they compare its renders with their own.
"$root/scripts/build-windows.sh"
"$root/scripts/fuzz.sh" --runs 20000
(cd "$build" && ctest --output-on-failure -j"${VELMAR_JOBS:-$(nproc)}")
"$root/scripts/test-windows.sh"
