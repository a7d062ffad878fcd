#!/usr/bin/env bash
# Builds everything and runs the whole test suite: the file readers under the fuzzer for a fixed number
# of inputs from a fixed seed, then every CTest test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${VELMAR_BUILD_DIR:-$root/build}"
"$root/scripts/build.sh"
"$root/scripts/fuzz.sh" --runs 20000
cd "$build"
ctest --output-on-failure -j"$(nproc)"
